/*
 * Tests a message box that offers a "don't show again" check box and stores the chosen answer
 * under DoNotShowAgain/<name> in the viewer's settings file. The first case's table shows which
 * combinations of remembered buttons, check box and result lead done() to store an answer. A later
 * box with the same name returns the stored answer from exec() without being shown. ModalBoxCloser
 * answers the boxes that are really shown and records them, so an unchanged record proves a box
 * was skipped. Reset and resetAll remove stored answers.
 */
#include "MessageBoxCheckable.h"

#include "QStringPrinter.h"
#include "SettingsFile.h"
#include "support/ModalBoxCloser.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

const QString key = QStringLiteral("SomeQuestion");

QString stored(const QString& name = key)
{
    // "(none)" marks a missing key, so it cannot be confused with a stored 0.
    return settingsfile::values().value(QStringLiteral("DoNotShowAgain/") + name, QStringLiteral("(none)"));
}

class MessageBoxCheckableTest : public testing::Test {
protected:
    void SetUp() override { settingsfile::useViewerIdentity(); }
};

TEST_F(MessageBoxCheckableTest, DoneStoresOnlyTickedAnswersAmongTheRememberedButtons)
{
    struct Case {
        const char* name;
        int remembered;
        bool createCheckBox;
        bool ticked;
        int result;
        const char* expected;
    };
    // Yes is 16384 and No is 65536, so both together make 81920, as the expected strings show.
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    const std::vector<Case> cases = {
        {"yes remembered, ticked", yes | no, true, true, yes, "16384"},
        {"yes remembered, not ticked", yes | no, true, false, yes, "(none)"},
        {"no check box", yes | no, false, false, yes, "(none)"},
        {"no not remembered", yes, true, true, no, "(none)"},
        {"both bits remembered", yes | no, true, true, yes | no, "81920"},
        {"a bit beyond the remembered", yes, true, true, yes | no, "(none)"},
        {"0 while buttons are remembered", yes | no, true, true, 0, "(none)"},
        {"0 with nothing remembered", 0, true, true, 0, "0"},
        {"yes with nothing remembered", 0, true, true, yes, "(none)"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // A distinct name per case keeps one case's stored answer from affecting the next.
        const QString name = QStringLiteral("Case%1").arg(i);
        MessageBoxCheckable box(name, QMessageBox::Question, QStringLiteral("Title"), QStringLiteral("Text"),
                                QMessageBox::Yes | QMessageBox::No);
        box.setRememberedButtons(c.remembered);
        if (c.createCheckBox) {
            ASSERT_TRUE(box.addCheckBox());
            box.checkBox()->setChecked(c.ticked);
        }
        box.done(c.result);
        EXPECT_EQ(stored(name), QString::fromLatin1(c.expected)) << c.name;
        // result() always gives back the value passed to done(), whether or not it was stored.
        EXPECT_EQ(box.result(), c.result) << c.name;
    }
}

TEST_F(MessageBoxCheckableTest, AClickedButtonIsStoredWhenTickedAndReturnedNextTimeUnseen)
{
    // The closer ticks the check box and presses No on each box it sees.
    ModalBoxCloser closer(ModalBoxCloser::press(QMessageBox::No, /*tick=*/true));
    {
        MessageBoxCheckable box(key, QMessageBox::Question, QStringLiteral("Title"), QStringLiteral("Save it?"),
                                QMessageBox::Yes | QMessageBox::No);
        box.setRememberedButtons(QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.exec(), QMessageBox::No);
    }
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].text, QStringLiteral("Save it?"));
    // exec() added the check box itself, since the test never called addCheckBox.
    EXPECT_TRUE(closer.seen()[0].hadCheckBox);
    EXPECT_EQ(stored(), QStringLiteral("65536"));

    MessageBoxCheckable again(key, QMessageBox::Question, QStringLiteral("Title"), QStringLiteral("Save it?"),
                              QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(again.storedAnswer(), QMessageBox::No);
    // The stored No comes back without the box being shown, so the closer still has one entry.
    EXPECT_EQ(again.exec(), QMessageBox::No);
    EXPECT_EQ(closer.seen().size(), 1u);
}

TEST_F(MessageBoxCheckableTest, ARememberedCustomButtonIsStoredWithItsResult)
{
    MessageBoxCheckable box(key);
    box.setText(QStringLiteral("Later?"));
    QPushButton* later = box.addButton(QStringLiteral("Later"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel);
    box.addRememberedButton(later);
    ModalBoxCloser closer([later](QMessageBox& shown) {
        shown.checkBox()->setChecked(true);
        later->click();
    });

    const int result = box.exec();

    EXPECT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(box.clickedButton(), later);
    // A custom button is stored as the integer that exec() returned for it.
    EXPECT_EQ(stored(), QString::number(result));
}

TEST_F(MessageBoxCheckableTest, ResetForgetsTheStoredAnswerButNotTheOneLoaded)
{
    settingsfile::write(QStringLiteral("[DoNotShowAgain]\nSomeQuestion=16384\nOther=65536\n[Else]\nKept=1\n"));
    ModalBoxCloser closer;

    MessageBoxCheckable first(key, QMessageBox::Question, QStringLiteral("Title"), QStringLiteral("Text"),
                              QMessageBox::Yes | QMessageBox::No);
    // The answer is removed from the file, but the box built before the reset still uses the one
    // it loaded, so exec() returns Yes unseen.
    EXPECT_TRUE(first.reset());
    EXPECT_EQ(stored(), QStringLiteral("(none)"));
    EXPECT_EQ(stored(QStringLiteral("Other")), QStringLiteral("65536"));
    EXPECT_EQ(first.exec(), QMessageBox::Yes);
    EXPECT_TRUE(closer.seen().empty());
    // reset() also returns true when there is nothing left to remove.
    EXPECT_TRUE(first.reset());  // nothing stored any more: still true

    MessageBoxCheckable second(key, QMessageBox::Question, QStringLiteral("Title"), QStringLiteral("Text"),
                               QMessageBox::Yes | QMessageBox::No);
    second.setEscapeButton(QMessageBox::No);
    // Built after the reset, this box is shown, and the closer's default handling ends it with the
    // escape button, No.
    EXPECT_EQ(second.exec(), QMessageBox::No);
    EXPECT_EQ(closer.seen().size(), 1u);

    // A box with an empty name cannot reset.
    EXPECT_FALSE(MessageBoxCheckable(QString()).reset());

    EXPECT_TRUE(MessageBoxCheckable::resetAll());
    EXPECT_TRUE(settingsfile::keysOf(QStringLiteral("DoNotShowAgain")).isEmpty());
    // resetAll empties only the DoNotShowAgain group; other groups survive.
    EXPECT_EQ(settingsfile::values().value(QStringLiteral("Else/Kept")), QStringLiteral("1"));
}

TEST_F(MessageBoxCheckableTest, AStoredValueThatIsNoNumberIsNoAnswer)
{
    settingsfile::write(QStringLiteral("[DoNotShowAgain]\nSomeQuestion=yes\n"));
    // A stored value that does not parse as a number reads as -1.
    EXPECT_EQ(MessageBoxCheckable(key).storedAnswer(), -1);
}

TEST_F(MessageBoxCheckableTest, TheCheckBoxIsCreatedOnceWithTheCurrentText)
{
    MessageBoxCheckable box(key);
    EXPECT_EQ(box.checkBoxText(), QStringLiteral("&Don't show this dialog again"));
    box.setCheckBoxText(QStringLiteral("&Remember"));
    ASSERT_TRUE(box.addCheckBox());
    // A second call returns false because the check box already exists.
    EXPECT_FALSE(box.addCheckBox());
    EXPECT_EQ(box.checkBox()->text(), QStringLiteral("&Remember"));
    box.setCheckBoxText(QString());
    // Clearing the text restores the default label on the existing check box.
    EXPECT_EQ(box.checkBox()->text(), QStringLiteral("&Don't show this dialog again"));
    EXPECT_EQ(box.checkBox()->parent(), &box);
}

}  // namespace
