// The value editors' keys, wheel, focus and popups in an active window: what steps write to
// a float node, how page keys step, that what the user types survives node changes until
// Return, focus loss or a step, and that an open enumeration list is not rebuilt.
#include "EditorHarness.h"
#include "EnumEditor.h"
#include "FloatEditor.h"
#include "QStringPrinter.h"
#include "VeldoQtDoubleSpinBox.h"

#include "support/QtWait.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>
#include <optional>

namespace {

using namespace GenApi;
using testing_support::processEventsUntil;

// Reads the node's write counter through its concrete node class, so a test can tell a step or
// commit that reached the node from a refresh that only redrew the editor.
uint64_t writes(INode* node)
{
    return dynamic_cast<CNodeBase*>(node)->WriteCount();
}

// A window holding one float editor and a line edit to move the focus to.
struct FloatWindow {
    // Builds a one-float node map from the arguments, then the window, then the harness, which
    // needs both editor and node; std::nullopt as inc leaves the node without an increment.
    FloatWindow(double min, double max, std::optional<double> inc, double value, ERepresentation representation)
    {
        // The C locale fixes the decimal point, so expected texts such as "50.5" hold whatever the
        // system locale is.
        QLocale::setDefault(QLocale::c());
        CNodeMapBuilder b;
        CFloatNode& gain = b.Float("Gain", value);
        gain.SetLimits(min, max, inc);
        gain.SetRepresentation(representation);
        gain.SetDisplayPrecision(2);
        map = b.Build();
        node = map->GetNode("Gain");
        floatNode = dynamic_cast<CFloatNode*>(node);
        auto* layout = new QVBoxLayout(&window);
        editor = new FloatEditor(&window, representation);
        other = new QLineEdit(&window);
        layout->addWidget(editor);
        layout->addWidget(other);
        // The editor is both the QObject the queued refreshes are posted to and the editor they
        // refresh, so deleting it stops them.
        harness = std::make_unique<EditorHarness>(*editor, *editor, node);
        // Each boxValueChanged writes the editor's value to the node at once, as the delegate's
        // commit slot would; the handle is kept so the destructor can cut it.
        commits = QObject::connect(editor, &FloatEditor::boxValueChanged, [this] { harness->commit(); });
    }
    // The harness goes before the window, whose teardown moves the focus out of the spin box
    // when the window is still active: that editing end must not reach the harness.
    ~FloatWindow() { QObject::disconnect(commits); }
    FloatWindow(const FloatWindow&) = delete;
    FloatWindow& operator=(const FloatWindow&) = delete;

    // Returns false if the window never turns active or the spin box never gets the focus, so
    // tests stop there instead of clicking keys into an unfocused widget.
    bool showAndFocusSpinBox()
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) {
            return false;
        }
        editor->spinBox()->setFocus();
        return processEventsUntil([this] { return editor->spinBoxHasFocus(); });
    }

    void wheel(int notches)
    {
        // One notch is 120 units of vertical angle delta, so wheel(-2) sends -240; sendEvent
        // delivers it synchronously, so any step has reached the node when this returns.
        QWheelEvent event(QPointF(5, 5), editor->spinBox()->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor->spinBox(), &event);
    }

    QString text() const { return editor->spinBox()->text(); }

    std::unique_ptr<CNodeMapImpl> map;
    INode* node;
    CFloatNode* floatNode;
    QWidget window;
    FloatEditor* editor;
    QLineEdit* other;
    std::unique_ptr<EditorHarness> harness;
    QMetaObject::Connection commits;
};

TEST(FloatEditorKeys, WithoutIncrementKeysAndWheelDoNothing)
{
    // No increment: the spin box has no buttons, and neither keys nor wheel may write the node or
    // change its text.
    FloatWindow w(0.0, 100.0, std::nullopt, 50.0, Linear);
    ASSERT_TRUE(w.showAndFocusSpinBox());
    EXPECT_EQ(w.editor->spinBox()->buttonSymbols(), QAbstractSpinBox::NoButtons);
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(w.editor->spinBox(), key);
    }
    w.wheel(1);
    w.wheel(-2);
    w.harness->settle();
    EXPECT_EQ(writes(w.node), 0u);
    EXPECT_EQ(w.floatNode->GetValue(), 50.0);
    EXPECT_EQ(w.text(), QStringLiteral("50.0"));
}

TEST(FloatEditorKeys, APureNumberHasNoButtonsButKeysAndWheelStillStepTheNode)
{
    // With increment 0.5 each key or wheel notch moves the value by 0.5 and writes the node before
    // settle() runs: 50 → 50.5 → 50.0 → 49.5, three writes.
    FloatWindow w(0.0, 100.0, 0.5, 50.0, PureNumber);
    ASSERT_TRUE(w.showAndFocusSpinBox());
    EXPECT_EQ(w.editor->spinBox()->buttonSymbols(), QAbstractSpinBox::NoButtons);
    QTest::keyClick(w.editor->spinBox(), Qt::Key_Up);
    EXPECT_EQ(w.floatNode->GetValue(), 50.5);
    w.harness->settle();
    EXPECT_EQ(w.text(), QStringLiteral("50.5")) << "the step's refresh passes while the focus stays";
    w.wheel(-1);
    EXPECT_EQ(w.floatNode->GetValue(), 50.0);
    QTest::keyClick(w.editor->spinBox(), Qt::Key_Down);
    EXPECT_EQ(w.floatNode->GetValue(), 49.5);
    EXPECT_EQ(writes(w.node), 3u);
}

TEST(FloatEditorKeys, PageKeysStepByFivePercentOfTheRangeOrTwiceTheIncrement)
{
    // Range 0..1000: with increment 0.5 the page is 5% of the range, 50, larger than 2 × 0.5; with
    // increment 40 the page is 2 × 40 = 80, larger than 50. Both agree with taking the larger of
    // the two.
    const struct {
        double inc;
        double page;
    } cases[] = {{0.5, 50.0}, {40.0, 80.0}};
    for (const auto& c : cases) {
        FloatWindow w(0.0, 1000.0, c.inc, 120.0, Linear);
        ASSERT_TRUE(w.showAndFocusSpinBox());
        QTest::keyClick(w.editor->spinBox(), Qt::Key_PageUp);
        EXPECT_EQ(w.floatNode->GetValue(), 120.0 + c.page) << c.inc;
        // Lets the refresh from PageUp land before stepping down, so two PageDowns go from 120 +
        // page to 120 − page.
        w.harness->settle();
        QTest::keyClick(w.editor->spinBox(), Qt::Key_PageDown);
        QTest::keyClick(w.editor->spinBox(), Qt::Key_PageDown);
        EXPECT_EQ(w.floatNode->GetValue(), 120.0 - c.page) << c.inc;
    }
}

TEST(FloatEditorKeys, TypedTextSurvivesNodeChangesUntilReturnFocusLossOrAStep)
{
    FloatWindow w(0.0, 100.0, 0.5, 10.0, Linear);
    ASSERT_TRUE(w.showAndFocusSpinBox());

    // Return commits what was typed.
    w.editor->spinBox()->selectAll();
    QTest::keyClicks(w.editor->spinBox(), QStringLiteral("42"));
    w.floatNode->SetValue(20.0);  // the camera
    w.harness->settle();
    // The queued refresh from the node change must leave the typed text alone while the spin box
    // has the focus.
    EXPECT_EQ(w.text(), QStringLiteral("42"));
    QTest::keyClick(w.editor->spinBox(), Qt::Key_Return);
    EXPECT_EQ(w.floatNode->GetValue(), 42.0);
    w.harness->settle();
    // After Return the refresh shows the node's value in the editor's own format.
    EXPECT_EQ(w.text(), QStringLiteral("42.0"));
    EXPECT_TRUE(w.editor->spinBoxHasFocus());

    // A step starts from the node's value and drops the typed text.
    w.editor->spinBox()->selectAll();
    QTest::keyClicks(w.editor->spinBox(), QStringLiteral("66"));
    w.floatNode->SetValue(30.0);
    w.harness->settle();
    EXPECT_EQ(w.text(), QStringLiteral("66"));
    // The step starts from the node's 30.0, not from the typed 66, and the typed text is dropped.
    QTest::keyClick(w.editor->spinBox(), Qt::Key_Up);
    EXPECT_EQ(w.floatNode->GetValue(), 30.5);
    w.harness->settle();
    EXPECT_EQ(w.text(), QStringLiteral("30.5"));

    // Leaving the spin box commits what was typed as well.
    w.editor->spinBox()->selectAll();
    QTest::keyClicks(w.editor->spinBox(), QStringLiteral("55"));
    w.floatNode->SetValue(12.0);
    w.harness->settle();
    EXPECT_EQ(w.text(), QStringLiteral("55"));
    w.other->setFocus();
    ASSERT_TRUE(processEventsUntil([&w] { return !w.editor->spinBoxHasFocus(); }));
    // Losing the focus commits the typed 55 over the node's 12.0.
    EXPECT_EQ(w.floatNode->GetValue(), 55.0);
    w.harness->settle();
    EXPECT_EQ(w.text(), QStringLiteral("55.0"));

    // Without the focus every change shows at once.
    w.floatNode->SetValue(7.5);
    w.harness->settle();
    EXPECT_EQ(w.text(), QStringLiteral("7.5"));
}

TEST(EnumEditorPopup, AnOpenListIsKeptAndTheNextRefreshAfterItClosesRebuildsIt)
{
    CNodeMapBuilder b;
    b.Enumeration("Mode", {{"Off", 0, RW}, {"Single", 1, RW}, {"Continuous", 2, RW}});
    std::unique_ptr<CNodeMapImpl> map = b.Build();
    INode* node = map->GetNode("Mode");

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    int level = Beginner;
    auto* editor = new EnumEditor(&window, &level);
    layout->addWidget(editor);
    EditorHarness harness(*editor, *editor, node);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(editor->count(), 3);

    editor->showPopup();
    ASSERT_TRUE(processEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    // While the list is open, hiding Single and choosing Continuous queue refreshes that must keep
    // all three entries and the shown index.
    map->FindNode("EnumEntry_Mode_Single")->SetAccessMode(NA);
    dynamic_cast<IEnumeration*>(node)->FromString("Continuous");
    harness.settle();
    EXPECT_GE(harness.refreshes(), 1);
    EXPECT_EQ(editor->count(), 3) << "the entries under the user's pointer stay";
    EXPECT_EQ(editor->currentIndex(), 0);

    editor->hidePopup();
    ASSERT_TRUE(processEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(editor->count(), 3) << "closing alone rebuilds nothing";
    // Called directly: only this next refresh rebuilds the list, dropping the unavailable Single.
    editor->setEditorData(node);
    EXPECT_EQ(editor->count(), 2);
    EXPECT_EQ(editor->currentText(), QStringLiteral("Continuous"));

    // Opening and closing again, and destroying the editor with its list open.
    editor->showPopup();
    ASSERT_TRUE(processEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    // Deleting the editor with its list open must work; the harness lives on, and its later
    // refreshes see a null QPointer and skip the deleted editor.
    delete editor;
    QCoreApplication::processEvents();
}

}  // namespace
