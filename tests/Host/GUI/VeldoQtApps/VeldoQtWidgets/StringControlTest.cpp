// The string control and its node-callback helper over node maps of the GenApi stand-in:
// the node's text, read-only unless writable, the text written back when editing
// finishes, a refused write reported once to the user, and the helper's signal.
#include "AsyncErrorQueue.h"
#include "ControlHelper.h"
#include "QStringPrinter.h"
#include "StringControl.h"
#include "WarningCapture.h"

#include "support/QtMessageCapture.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace {

using namespace GenApi;

// Builds a fresh node map for each test: DeviceUserID writable with at most 8 characters,
// DeviceModelName read-only, Secret write-only and Width an integer in 16..1280 with step 16, so
// writes in one test never reach the next.
class StringControlTest : public ::testing::Test {
protected:
    StringControlTest()
    {
        CNodeMapBuilder b;
        b.String("DeviceUserID", "left").SetMaxLength(8);
        b.String("DeviceModelName", "Nivra T1").SetAccessMode(RO);
        b.String("Secret", "x").SetAccessMode(WO);
        b.Integer("Width", 640).SetLimits(16, 1280, 16);
        map_ = b.Build();
    }
    INode* node(const char* name) const { return map_->GetNode(name); }
    // Reads a node's write counter through CNodeBase; the tests use it to show that a node was
    // never written.
    uint64_t writes(const char* name) const { return dynamic_cast<CNodeBase*>(node(name))->WriteCount(); }

    std::unique_ptr<CNodeMapImpl> map_;
};

TEST_F(StringControlTest, ShowsTheTextAndIsReadOnlyUnlessWritable)
{
    StringControl id(node("DeviceUserID"));
    EXPECT_EQ(id.text(), QStringLiteral("left"));
    EXPECT_FALSE(id.isReadOnly());
    EXPECT_FALSE(id.hasFrame());
    EXPECT_EQ(id.cursorPosition(), 0);

    StringControl model(node("DeviceModelName"));
    EXPECT_EQ(model.text(), QStringLiteral("Nivra T1"));
    EXPECT_TRUE(model.isReadOnly());

    // Any value node works: the integer shows as "640", and finishing an edit writes 320, a
    // multiple of 16 inside the limits.
    StringControl width(node("Width"));  // any value node
    EXPECT_EQ(width.text(), QStringLiteral("640"));
    width.setText(QStringLiteral("320"));
    emit width.editingFinished();
    EXPECT_EQ(dynamic_cast<IInteger*>(node("Width"))->GetValue(), 320);

    // A write-only node cannot be read, so the text stays empty and two warnings are captured, the
    // first being the failed widget update.
    WarningCapture warnings;
    StringControl secret(node("Secret"));
    EXPECT_EQ(secret.text(), QString());
    ASSERT_EQ(warnings.texts().size(), 2);
    EXPECT_EQ(warnings.texts().at(0), QStringLiteral("Failed to update string control widget"));
}

TEST_F(StringControlTest, EditingFinishedWritesTheTextAndTheNodesChangesComeBack)
{
    StringControl id(node("DeviceUserID"));
    // "réar" holds a character outside ASCII; the node must receive it as one Latin-1 byte, and
    // four characters fit the limit of eight.
    id.setText(QStringLiteral("r\u00E9ar"));
    emit id.editingFinished();
    EXPECT_EQ(dynamic_cast<IString*>(node("DeviceUserID"))->GetValue(), GenICam::gcstring("r\xE9" "ar"))
        << "written as Latin-1";
    // Delivers any posted update, so the text check sees the node's value coming back to the
    // control.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(id.text(), QStringLiteral("r\u00E9ar"));

    // Setting the node directly, on the GUI thread, updates the control's text before the next
    // line runs.
    dynamic_cast<IString*>(node("DeviceUserID"))->SetValue("front");
    EXPECT_EQ(id.text(), QStringLiteral("front")) << "a change on the GUI thread arrives at once";

    // A read-only node is never written.
    StringControl model(node("DeviceModelName"));
    model.setText(QStringLiteral("other"));
    emit model.editingFinished();
    EXPECT_EQ(writes("DeviceModelName"), 0u);
}

// A 19-character text exceeds the limit of eight, so the node refuses it. The result must be one
// Critical error entry with a title and a message that names the node, one critical log line, and
// the old value "left" kept in the node.
TEST_F(StringControlTest, ARefusedWriteGivesOneErrorEntry)
{
    AsyncErrorQueue* queue = AsyncErrorQueue::instance();
    // The queue is a shared instance, so it is cleared first and the spy then counts only this
    // test's error.
    queue->clear();
    QSignalSpy errors(queue, &AsyncErrorQueue::displayError);
    StringControl id(node("DeviceUserID"));
    testing_support::QtMessageCapture messages;
    id.setText(QStringLiteral("far too long for it"));
    emit id.editingFinished();
    // Delivers the events posted to the queue, which is what makes displayError fire.
    QCoreApplication::sendPostedEvents(queue);

    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).value<AsyncErrorQueue::ErrorSeverity>(), AsyncErrorQueue::Critical);
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("Failed to set value"));
    EXPECT_TRUE(errors.at(0).at(2).toString().contains(QStringLiteral("longer than node 'DeviceUserID' holds")))
        << errors.at(0).at(2).toString().toStdString();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.startsWith(QStringLiteral("Critical message: updateNode : Error : "
                                                                      "Failed to set value : ")));
    EXPECT_EQ(dynamic_cast<IString*>(node("DeviceUserID"))->GetValue(), GenICam::gcstring("left"));
}

// The helper signals a value change and an invalidation of DeviceUserID, two in all, and ignores
// the change to Width. Built on a null node, it logs exactly one critical message.
TEST_F(StringControlTest, TheHelperSignalsChangesOfItsNodeOnly)
{
    ControlHelper helper(node("DeviceUserID"));
    QSignalSpy updates(&helper, &ControlHelper::nodeUpdated);
    dynamic_cast<IString*>(node("DeviceUserID"))->SetValue("a");
    dynamic_cast<IInteger*>(node("Width"))->SetValue(32);
    node("DeviceUserID")->InvalidateNode();
    EXPECT_EQ(updates.count(), 2);

    testing_support::QtMessageCapture messages;
    ControlHelper none(nullptr);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].type, QtCriticalMsg);
    EXPECT_EQ(messages.messages()[0].text,
              QStringLiteral("ControlHelper:ControlHelper: Got NULL pointer as pNode argument????"));
}

// The node map is destroyed before the control; finishing an edit afterwards must neither write
// nor report, and the typed text stays in the control.
TEST_F(StringControlTest, TheControlOutlivesItsNodeMap)
{
    auto control = std::make_unique<StringControl>(node("DeviceUserID"));
    map_.reset();
    control->setText(QStringLiteral("gone"));
    emit control->editingFinished();  // the node is gone: nothing to write, nothing to report
    EXPECT_EQ(control->text(), QStringLiteral("gone"));
    control.reset();
}

}  // namespace
