// What the editors of a shown feature tree write: only a value the user changed, once. The
// view also commits an editor that loses the focus (an error box opening) or goes (the rows
// cleared), as when the camera is lost; that must reach the camera with nothing. Writes are
// counted by the node map, failed ones included.
#include "AsyncErrorQueue.h"
#include "CheckBoxEditor.h"
#include "FeatureTreeViewFixture.h"
#include "FloatEditor.h"
#include "VeldoQtDoubleSpinBox.h"
#include "support/QtWait.h"

#include <GenICam/GCException.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest/QTest>

namespace feature_tree_test {
namespace {

using testing_support::processEventsUntil;

class EditorCommits : public ViewTest {
protected:
    // "Enable" and "ExposureTime" read and write a camera that can be lost.
    EditorCommits()
    {
        node<CBooleanNode>("Enable").SetSource({[this] { return camera().enable; },
                                                [this](bool value) { camera().enable = value; }});
        node<CFloatNode>("ExposureTime")
            .SetSource({[this] { return camera().exposure; }, [this](double value) { camera().exposure = value; }});
        fill();
        expand({"Device*Root", "Device*Acquisition"});
        view->show();
        view->activateWindow();
    }

    struct Camera {
        bool enable = false;
        double exposure = 1000.0;
    };
    Camera& camera()
    {
        if (lost) {
            GENICAM_THROW(RuntimeException, "Unable to write 4 bytes to address 1000458");
        }
        return state;
    }
    uint64_t writes(const char* name) { return node(name).WriteCount(); }
    template <class Editor>
    Editor* editorOf(const char* name)
    {
        return qobject_cast<Editor*>(view->indexWidget(feature(name, 1)));
    }
    // What the viewer does when the camera goes: an error box takes the focus, then the
    // tree's rows go.
    void loseTheCamera()
    {
        lost = true;
        QMessageBox box(QMessageBox::Critical, QStringLiteral("nivraViewer"), QStringLiteral("The camera was lost."));
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        model->clear();
        QCoreApplication::processEvents();
    }
    // The headlines (first paragraphs) of the reports.
    QStringList reportedErrors()
    {
        EXPECT_TRUE(processEventsUntil([] { return AsyncErrorQueue::instance()->pendingCount() == 0; }));
        QStringList headlines;
        for (const QList<QVariant>& report : errors) {
            headlines << report.at(1).toString().section(QStringLiteral("\n\n"), 0, 0);
        }
        return headlines;
    }

    bool lost = false;
    Camera state;
    QSignalSpy errors{AsyncErrorQueue::instance(), &AsyncErrorQueue::displayError};
};

TEST_F(EditorCommits, ATickedCheckBoxWritesOnceAndNothingWhenTheCameraIsLost)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* box = editorOf<CheckBoxEditor>("Enable");
    ASSERT_NE(box, nullptr);
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
    ASSERT_TRUE(state.enable);
    ASSERT_TRUE(box->hasFocus()) << "as after a click by hand";
    EXPECT_EQ(writes("Enable"), 1u);

    loseTheCamera();
    EXPECT_EQ(writes("Enable"), 1u) << "no write after the loss";
    EXPECT_FALSE(reportedErrors().contains(QStringLiteral("Failed to set a feature value.")));
}

TEST_F(EditorCommits, ATypedFloatWritesOnceAndNothingWhenItsEditorLosesTheFocus)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* exposure = editorOf<FloatEditor>("ExposureTime");
    ASSERT_NE(exposure, nullptr);
    VeldoQtDoubleSpinBox* spin = exposure->spinBox();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("2000"));
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(state.exposure, 2000.0);
    EXPECT_EQ(writes("ExposureTime"), 1u);

    // The focus passes on without another change: nothing more is written.
    view->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(writes("ExposureTime"), 1u);

    spin->setFocus();
    loseTheCamera();
    EXPECT_EQ(writes("ExposureTime"), 1u) << "no write after the loss";
    EXPECT_FALSE(reportedErrors().contains(QStringLiteral("Failed to set a feature value.")));
}

// Once the camera is gone, the focus passing through editors the user leaves alone writes
// nothing, whatever their kind: the model can no longer tell their values from the camera's.
TEST_F(EditorCommits, EditorsTheUserLeavesAloneWriteNothing)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const char* const features[] = {"Width", "ExposureTime", "AliasFloat", "PixelFormat", "Enable", "Start"};
    std::vector<uint64_t> before;
    for (const char* name : features) {
        before.push_back(writes(name));
        node(name).SetFailing(true);
    }
    for (const char* name : features) {
        QWidget* editor = view->indexWidget(feature(name, 1));
        ASSERT_NE(editor, nullptr) << name;
        // A slider's or a float's focus is its spin box's.
        QWidget* target = editor->focusPolicy() != Qt::NoFocus ? editor : editor->findChild<QAbstractSpinBox*>();
        ASSERT_NE(target, nullptr) << name;
        target->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(target->hasFocus()) << name;
    }
    view->setFocus();
    loseTheCamera();
    for (size_t i = 0; i < std::size(features); ++i) {
        EXPECT_EQ(writes(features[i]), before[i]) << features[i];
    }
    EXPECT_FALSE(reportedErrors().contains(QStringLiteral("Failed to set a feature value.")));
}

}  // namespace
}  // namespace feature_tree_test
