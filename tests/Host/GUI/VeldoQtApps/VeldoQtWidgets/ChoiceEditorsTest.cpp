// The enumeration, boolean and command editors over node maps of the GenApi stand-in: which
// entries the combo offers at a user level, what each editor hands to the model and what
// that writes (counted by the stand-in), and how they warn. The open list is in
// EditorKeysTest.cpp, which needs an active window.
#include "CheckBoxEditor.h"
#include "EditorHarness.h"
#include "EnumEditor.h"
#include "QStringPrinter.h"
#include "ToolButtonEditor.h"
#include "WarningCapture.h"

#include "support/QtMessageCapture.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace {

using namespace GenApi;

// Reads how many writes the node has taken so far through its CNodeBase; the tests compare the
// count before and after an action to tell whether the editor wrote to the node at all.
uint64_t writes(INode* node)
{
    return dynamic_cast<CNodeBase*>(node)->WriteCount();
}

// Turns the combo into "text=data" strings, pairing each shown item with the symbolic name kept in
// its UserRole data. One comparison then checks both the display names and the values a commit
// would hand on.
QStringList itemTexts(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) {
        texts << combo.itemText(i) + QLatin1Char('=') + combo.itemData(i, Qt::UserRole).toString();
    }
    return texts;
}

// Every entry's display name is its symbolic with " mode" added; µ shows that display names
// are read as UTF-8.
class EnumEditorTest : public ::testing::Test {
protected:
    // Mode's seven entries cover each access mode (RO, RW, NA, NI, WO) and raise the visibility
    // for Expert, Guru and Hidden. Locked is a read-only enumeration whose value is entry B. Width
    // is an integer that the editors must refuse. Display names are set after Build, on the entry
    // nodes the map names "EnumEntry_Mode_<symbolic>".
    EnumEditorTest()
    {
        CNodeMapBuilder b;
        b.Enumeration("Mode", {{"Off", 0, RO},
                               {"Single", 1, RW},
                               {"Unplugged", 2, NA},
                               {"Missing", 3, NI},
                               {"Expert", 4, RO, GenApi::Expert},
                               {"Guru", 5, WO, GenApi::Guru},
                               {"Hidden", 6, RO, Invisible}});
        CEnumerationNode& locked = b.Enumeration("Locked", {{"A", 0}, {"B", 1}});
        locked.SetAccessMode(RO);
        locked.InitValue(1);
        b.Integer("Width", 640);
        map_ = b.Build();
        for (const char* symbolic : {"Off", "Single", "Unplugged", "Missing", "Expert", "Guru", "Hidden"}) {
            map_->FindNode(GenICam::gcstring("EnumEntry_Mode_") + symbolic)
                ->SetDisplayName(GenICam::gcstring(symbolic) + " mode");
        }
        // This name replaces the one the loop gave Single, so every expected list below has to
        // build it with fromUtf8.
        map_->FindNode("EnumEntry_Mode_Single")->SetDisplayName("Single \xC2\xB5s mode");
    }

    INode* node(const char* name) const { return map_->GetNode(name); }
    // Gives typed access to Mode so a test can read or set its integer value directly, without
    // going through the editor.
    CEnumerationNode* mode() const { return dynamic_cast<CEnumerationNode*>(node("Mode")); }

    std::unique_ptr<CNodeMapImpl> map_;
};

// The lists bear out the rule. Unplugged (NA) and Missing (NI) appear at no level. Off, Single
// (RW) and Guru (WO) are offered once their visibility is reached. Expert, Guru and Hidden join
// only at their own levels. Each list keeps the enumeration's order.
TEST_F(EnumEditorTest, OffersTheAvailableEntriesUpToTheUserLevel)
{
    const struct {
        int level;
        QStringList items;
    } cases[] = {
        {Beginner, {"Off mode=Off", QString::fromUtf8("Single \xC2\xB5s mode=Single")}},
        {GenApi::Expert, {"Off mode=Off", QString::fromUtf8("Single \xC2\xB5s mode=Single"), "Expert mode=Expert"}},
        {GenApi::Guru,
         {"Off mode=Off", QString::fromUtf8("Single \xC2\xB5s mode=Single"), "Expert mode=Expert", "Guru mode=Guru"}},
        {Invisible,
         {"Off mode=Off", QString::fromUtf8("Single \xC2\xB5s mode=Single"), "Expert mode=Expert", "Guru mode=Guru",
          "Hidden mode=Hidden"}},
    };
    // Each case builds a fresh editor with its own level. Mode's value is Off, the first entry, so
    // index 0 and data "Off" hold at every level, and the combo is never editable.
    for (const auto& c : cases) {
        int level = c.level;
        EnumEditor editor(nullptr, &level);
        editor.setEditorData(node("Mode"));
        EXPECT_EQ(itemTexts(editor), c.items) << "level " << c.level;
        EXPECT_EQ(editor.currentIndex(), 0);
        EXPECT_EQ(editor.editorData(), QVariant(QStringLiteral("Off")));
        EXPECT_TRUE(editor.isEnabled());
        EXPECT_FALSE(editor.isEditable());
    }

    // The level is the view's, read at each refresh.
    int level = Beginner;
    EnumEditor editor(nullptr, &level);
    editor.setEditorData(node("Mode"));
    // Raising the level between two refreshes adds Expert, which gives 3 items. The editor
    // therefore reads the level through the pointer and does not copy it when it is built.
    level = GenApi::Expert;
    editor.setEditorData(node("Mode"));
    EXPECT_EQ(editor.count(), 3);
}

TEST_F(EnumEditorTest, ACurrentEntryAboveTheLevelShowsNoneWarnsAndAnotherCanStillBeChosen)
{
    int level = Beginner;
    EnumEditor editor(nullptr, &level);
    EditorHarness harness(editor, editor, node("Mode"));
    // Connecting activated to commit makes a user's pick travel through the harness to the node,
    // as it would in the view.
    QObject::connect(&editor, QOverload<int>::of(&QComboBox::activated), [&harness](int) { harness.commit(); });

    // Value 4 is Expert, which a Beginner combo does not list, so the refresh can select nothing.
    mode()->SetIntValue(4);  // Expert, set by someone at a higher level
    WarningCapture warnings;
    harness.settle();
    // Index -1 means no entry is selected, so editorData gives an invalid QVariant rather than
    // another entry's name. The warning names both the node and the unmatched entry.
    EXPECT_EQ(editor.currentIndex(), -1);
    EXPECT_EQ(editor.currentText(), QString());
    EXPECT_FALSE(editor.editorData().isValid());
    EXPECT_EQ(warnings.texts(),
              QStringList{QStringLiteral("setEditorData :  Mode . No entry in the combo box matches the current value  "
                                         "Expert")});

    // The user picks Single: it is written, and the refresh selects it.
    const uint64_t before = writes(node("Mode"));
    // In the Beginner list (Off, Single), index 1 is Single. Setting the index and emitting
    // activated by hand plays a user's choice, and exactly one write reaches the node.
    editor.setCurrentIndex(1);
    emit editor.activated(1);
    EXPECT_EQ(mode()->GetIntValue(), 1);
    EXPECT_EQ(writes(node("Mode")), before + 1);
    harness.settle();
    EXPECT_EQ(editor.currentIndex(), 1);
    EXPECT_EQ(editor.editorData(), QVariant(QStringLiteral("Single")));

    // A current entry that is not available shows none as well.
    mode()->InitValue(2);
    warnings.clear();
    // Value 2 is Unplugged, which is NA and never listed, so this refresh again selects nothing
    // and warns once.
    editor.setEditorData(node("Mode"));
    EXPECT_EQ(editor.currentIndex(), -1);
    EXPECT_EQ(warnings.texts().size(), 1);
}

TEST_F(EnumEditorTest, AReadOnlyEnumerationIsDisabledShowingItsEntry)
{
    // Up to Guru, Mode lists Off, Single, Expert and Guru, which is the count of 4 checked below;
    // Hidden stays out.
    EnumEditor editor(nullptr, nullptr);  // no level given: up to Guru
    // Locked is RO, so the editor is disabled but still shows entry B at index 1. Loading the
    // writable Mode into the same editor enables it again.
    editor.setEditorData(node("Locked"));
    EXPECT_FALSE(editor.isEnabled());
    EXPECT_EQ(editor.currentText(), QStringLiteral("B"));
    EXPECT_EQ(editor.currentIndex(), 1);
    EXPECT_EQ(editor.editorData(), QVariant(QStringLiteral("B")));

    editor.setEditorData(node("Mode"));
    EXPECT_TRUE(editor.isEnabled());
    EXPECT_EQ(editor.count(), 4);
}

TEST_F(EnumEditorTest, OtherNodesAreRefusedWithAWarningOrACriticalMessage)
{
    int level = Beginner;
    EnumEditor editor(nullptr, &level);
    editor.setEditorData(node("Mode"));
    testing_support::QtMessageCapture messages;
    // The list is emptied before the node is refused, so Mode's entries do not linger. Three
    // messages follow in all: a warning from setEditorData, then one for each addItem call. Only
    // the first addItem message is checked: it is critical, comes from addItem and uses the
    // default category.
    editor.setEditorData(node("Width"));
    EXPECT_EQ(editor.count(), 0) << "the list is emptied before the node is looked at";
    editor.addItem(node("Width"));
    editor.addItem(static_cast<INode*>(nullptr));
    EXPECT_EQ(editor.count(), 0);
    const auto lines = messages.messages();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].type, QtWarningMsg);
    EXPECT_EQ(lines[0].text, QStringLiteral("setEditorData is called with non-enumeration node????"));
    EXPECT_EQ(lines[1].type, QtCriticalMsg);
    EXPECT_EQ(lines[1].text, QStringLiteral("addItem: Tried to add item which is not an IEnumEntry"));
    EXPECT_EQ(lines[1].function, QStringLiteral("addItem"));
    EXPECT_EQ(lines[1].category, QStringLiteral("default"));
}

TEST_F(EnumEditorTest, AFailingEnumerationWarnsWithTheExceptionReport)
{
    // SetFailing makes reads of Mode fail. The editor reports this as a summary warning followed
    // by the exception's report, and the report is matched only by substring.
    mode()->SetFailing(true);
    int level = Beginner;
    EnumEditor editor(nullptr, &level);
    WarningCapture warnings;
    editor.setEditorData(node("Mode"));
    ASSERT_EQ(warnings.texts().size(), 2);
    EXPECT_EQ(warnings.texts().at(0), QStringLiteral("!! Failed to retrieve entries for enumeration Mode"));
    EXPECT_TRUE(warnings.texts().at(1).contains(QStringLiteral("Reading node 'Mode' failed.")));
}

class CheckBoxEditorTest : public ::testing::Test {
protected:
    CheckBoxEditorTest()
    {
        // Each node drives one branch of the check box's refresh: ReverseX can be read and
        // written, Locked is read-only, WriteOnly cannot be read, and Width is not a boolean.
        CNodeMapBuilder b;
        b.Boolean("ReverseX", true);
        b.Boolean("Locked", true).SetAccessMode(RO);
        b.Boolean("WriteOnly", false).SetAccessMode(WO);
        b.Integer("Width", 640);
        map_ = b.Build();
    }
    INode* node(const char* name) const { return map_->GetNode(name); }

    std::unique_ptr<CNodeMapImpl> map_;
};

TEST_F(CheckBoxEditorTest, ShowsTheValueAndAClickWritesTheNewState)
{
    CheckBoxEditor editor;
    EditorHarness harness(editor, editor, node("ReverseX"));
    QObject::connect(&editor, &QCheckBox::clicked, [&harness](bool) { harness.commit(); });
    EXPECT_TRUE(editor.isChecked());
    EXPECT_EQ(editor.text(), QString());
    // editorData gives the state as the string "1" or "0", not as a bool QVariant.
    EXPECT_EQ(editor.editorData(), QVariant(QStringLiteral("1")));

    // Each click toggles the box and writes once. Two clicks bring ReverseX back to true and leave
    // a write count of 2.
    editor.click();
    EXPECT_FALSE(dynamic_cast<IBoolean*>(node("ReverseX"))->GetValue());
    EXPECT_EQ(editor.editorData(), QVariant(QStringLiteral("0")));
    editor.click();
    EXPECT_TRUE(dynamic_cast<IBoolean*>(node("ReverseX"))->GetValue());
    EXPECT_EQ(writes(node("ReverseX")), 2u);

    // A change made directly on the node shows in the box only after settle refreshes the editor.
    dynamic_cast<IBoolean*>(node("ReverseX"))->SetValue(false);
    harness.settle();
    EXPECT_FALSE(editor.isChecked());
}

TEST_F(CheckBoxEditorTest, ANodeThatCannotBeReadShowsNoValueAndWarns)
{
    CheckBoxEditor editor;
    // A read-only node still shows its value as checked, but the box is disabled.
    editor.setEditorData(node("Locked"));
    EXPECT_EQ(editor.checkState(), Qt::Checked);
    EXPECT_FALSE(editor.isEnabled());

    WarningCapture warnings;
    editor.setEditorData(node("WriteOnly"));
    // WriteOnly cannot be read, so the box goes partly checked instead of keeping Locked's checked
    // state, and two warnings follow: a summary and the exception's report.
    EXPECT_EQ(editor.checkState(), Qt::PartiallyChecked) << "not the value of the node before";
    EXPECT_FALSE(editor.isEnabled());
    ASSERT_EQ(warnings.texts().size(), 2);
    EXPECT_EQ(warnings.texts().at(0), QStringLiteral("!! Failed to initialize checkbox data for node WriteOnly"));
    EXPECT_TRUE(warnings.texts().at(1).contains(QStringLiteral("Node 'WriteOnly' is not readable.")));

    // Other nodes are ignored without a word.
    warnings.clear();
    // A non-boolean node and a null node both leave the state from the node before and produce no
    // warning.
    editor.setEditorData(node("Width"));
    editor.setEditorData(nullptr);
    EXPECT_TRUE(warnings.texts().isEmpty());
    EXPECT_EQ(editor.checkState(), Qt::PartiallyChecked);
}

TEST(ToolButtonEditorTest, AClickExecutesAndASecondWhileRunningWritesNothing)
{
    CNodeMapBuilder b;
    bool running = false;
    CCommandNode& start = b.Command("AcquisitionStart");
    // The action sets running, and the done source reports done only while running is false. After
    // one execute the command therefore counts as still running until the test clears the flag.
    start.SetAction([&running] { running = true; });
    start.SetDoneSource([&running] { return !running; });
    CCommandNode& locked = b.Command("Locked");
    locked.SetAccessMode(RO);
    b.Integer("Width", 640);
    std::unique_ptr<CNodeMapImpl> map = b.Build();
    INode* node = map->GetNode("AcquisitionStart");

    ToolButtonEditor editor;
    EXPECT_EQ(editor.text(), QStringLiteral("Execute"));
    EXPECT_TRUE(editor.isCheckable());
    EXPECT_EQ(editor.focusPolicy(), Qt::StrongFocus);
    EditorHarness harness(editor, editor, node);
    QObject::connect(&editor, &QToolButton::clicked, [&harness](bool) { harness.commit(); });
    EXPECT_FALSE(editor.isChecked());
    EXPECT_TRUE(editor.isEnabled());

    editor.click();
    EXPECT_EQ(start.ExecuteCount(), 1u);
    // The refresh reads the command as not done and shows it as a checked button.
    harness.settle();
    EXPECT_TRUE(editor.isChecked()) << "pressed while the command runs";

    editor.click();
    EXPECT_EQ(start.ExecuteCount(), 1u) << "a click on the pressed button writes nothing";
    EXPECT_TRUE(editor.isChecked());

    // Clearing the flag and invalidating the node makes the next refresh read done again. That
    // unchecks the button, and the next click executes a second time.
    running = false;
    node->InvalidateNode();
    harness.settle();
    EXPECT_FALSE(editor.isChecked());
    editor.click();
    EXPECT_EQ(start.ExecuteCount(), 2u);

    ToolButtonEditor lockedEditor;
    // A read-only command disables its editor. A node that is not a command leaves the editor data
    // invalid.
    lockedEditor.setEditorData(map->GetNode("Locked"));
    EXPECT_FALSE(lockedEditor.isEnabled());
    lockedEditor.setEditorData(map->GetNode("Width"));  // ignored
    EXPECT_FALSE(lockedEditor.editorData().isValid());
}

}  // namespace
