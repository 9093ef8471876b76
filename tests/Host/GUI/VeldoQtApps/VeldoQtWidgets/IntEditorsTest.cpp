// The integer value editors over node maps of the GenApi stand-in: what they show of a
// node (text, range, tooltip, page step, enabled state), that refreshing never commits or
// writes, and how they warn. Also the 64-to-32-bit clamp and the hexadecimal validator.
#include "HexValidator.h"
#include "IntEditor.h"
#include "IntSliderEditor.h"
#include "QStringPrinter.h"
#include "SaturateToInt32.h"
#include "VeldoQtSpinBox.h"
#include "ViewerLogCategories.h"
#include "WarningCapture.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <QEvent>
#include <QIntValidator>
#include <QSignalSpy>
#include <QSlider>

#include <limits>
#include <memory>
#include <string>

namespace {

using namespace GenApi;

const int intMax = std::numeric_limits<int>::max();

class IntEditors : public ::testing::Test {
protected:
    IntEditors()
    {
        CNodeMapBuilder b;
        // Each node exercises one behaviour. Huge's maximum exceeds 32 bits, Fine and Coarse
        // differ only in their increment (1 and 40), Outside holds a value above its maximum, and
        // Inverted has its minimum above its maximum. Locked is read-only, WriteOnly cannot be
        // read, Broken fails on access, and Gain is not an integer.
        b.Integer("Huge", 5).SetLimits(0, 10000000000LL);
        b.Integer("Fine", 500).SetLimits(0, 1000, 1);
        b.Integer("Coarse", 400).SetLimits(0, 1000, 40);
        b.Integer("Outside", 150).SetLimits(0, 100);
        b.Integer("Inverted", 7).SetLimits(10, 5);
        CIntegerNode& locked = b.Integer("Locked", 3);
        locked.SetLimits(0, 10);
        locked.SetAccessMode(RO);
        CIntegerNode& writeOnly = b.Integer("WriteOnly", 3);
        writeOnly.SetLimits(0, 10);
        writeOnly.SetAccessMode(WO);
        CIntegerNode& broken = b.Integer("Broken", 1);
        broken.SetLimits(0, 10);
        broken.SetFailing(true);
        b.Float("Gain", 1.5);
        const struct {
            const char* name;
            ERepresentation representation;
            int64_t value;
        } represented[] = {
            {"Linear", Linear, 12},           {"Logarithmic", Logarithmic, 12}, {"PureNumber", PureNumber, 12},
            {"HexNumber", HexNumber, 0x1f},   {"Boolean", Boolean, 1},          {"IPV4Address", IPV4Address, 0},
            {"MACAddress", MACAddress, 0},    {"Undefined", _UndefinedRepresentation, 12},
        };
        // One node per representation. HexNumber is capped at 255 so that its tooltip reads
        // 0x0..0xff.
        for (const auto& r : represented) {
            CIntegerNode& node = b.Integer(r.name, r.value);
            node.SetLimits(0, r.representation == HexNumber ? 255 : 1000);
            node.SetRepresentation(r.representation);
        }
        map_ = b.Build();
    }

    INode* node(const char* name) const { return map_->GetNode(name); }
    IInteger* integer(const char* name) const { return dynamic_cast<IInteger*>(node(name)); }
    // The per-node write counter lets tests prove that refreshing an editor never writes to the
    // node.
    uint64_t writes(const char* name) const { return dynamic_cast<CNodeBase*>(node(name))->WriteCount(); }

    // Owns every node; the raw pointers from node() stay valid for the fixture's lifetime.
    std::unique_ptr<CNodeMapImpl> map_;
};

TEST(SaturateToInt32, ClampsToTheThirtyTwoBitRange)
{
    const struct {
        int64_t in;
        int32_t out;
    } cases[] = {
        {0, 0},
        {-1, -1},
        {2147483647LL, 2147483647},
        {2147483648LL, 2147483647},
        {10000000000LL, 2147483647},
        {std::numeric_limits<int64_t>::max(), 2147483647},
        {-2147483648LL, std::numeric_limits<int32_t>::min()},
        {-2147483649LL, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<int64_t>::min(), std::numeric_limits<int32_t>::min()},
    };
    // Streaming c.in names the failing input in the report.
    for (const auto& c : cases) {
        EXPECT_EQ(saturateToInt32(c.in), c.out) << c.in;
    }
}

TEST_F(IntEditors, LimitsBeyondThirtyTwoBitsAreSaturatedInSliderSpinBoxAndTooltip)
{
    IntSliderEditor slider;
    slider.setEditorData(node("Huge"));
    // 10000000000 exceeds the 32-bit range, so the slider and its spin box both top out at intMax.
    EXPECT_EQ(slider.maximum(), intMax);
    EXPECT_EQ(slider.spinBox()->maximum(), intMax);
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.value(), 5);
    // 2147483647 / 20 = 107374182.35, truncated to 107374182.
    EXPECT_EQ(slider.pageStep(), 107374182) << "a twentieth of the saturated range";

    IntEditor text;
    text.setEditorData(node("Huge"));
    EXPECT_EQ(text.text(), QStringLiteral("5"));
    // The tooltip shows the saturated maximum, not the node's real one.
    EXPECT_EQ(text.toolTip(), QStringLiteral("Range: 0..2147483647"));
}

TEST_F(IntEditors, TextEditorShowsTheNodesTextAndItsRangeByRepresentation)
{
    const struct {
        const char* node;
        const char* text;
        const char* toolTip;
    } cases[] = {
        {"Linear", "12", "Range: 0..1000"},
        {"Logarithmic", "12", "Range: 0..1000"},
        {"PureNumber", "12", "Range: 0..1000"},
        {"HexNumber", "0x1f", "Range: 0x0..0xff"},
        {"Boolean", "1", ""},
        {"IPV4Address", "0", ""},
        {"MACAddress", "0", ""},
        {"Undefined", "before", "tooltip before"},  // left as it was
    };
    // The misc category is raised to DEBUG and given a queue appender, so each setEditorData call
    // leaves one trace line to check. Both changes are undone at the end of the test.
    log4cpp::Category& misc = *viewerLogCategories().misc;
    const log4cpp::Priority::Value savedPriority = misc.getPriority();
    misc.setPriority(log4cpp::Priority::DEBUG);
    log4cpp::StringQueueAppender trace("trace");
    misc.addAppender(trace);

    for (const auto& c : cases) {
        IntEditor editor;
        // Presetting the text, tooltip and validator shows what each representation replaces or
        // removes. The undefined one keeps all three, and editorData() then returns the old text.
        editor.setText(QStringLiteral("before"));
        editor.setToolTip(QStringLiteral("tooltip before"));
        editor.setValidator(new QIntValidator(&editor));
        editor.setEditorData(node(c.node));
        EXPECT_EQ(editor.text(), QString::fromLatin1(c.text)) << c.node;
        EXPECT_EQ(editor.toolTip(), QString::fromLatin1(c.toolTip)) << c.node;
        EXPECT_EQ(editor.editorData(), QVariant(QString::fromLatin1(c.text))) << c.node;
        // The trace names the representation by its enum name, which for the undefined case
        // carries a leading underscore.
        const std::string representation = c.node == std::string("Undefined") ? "_UndefinedRepresentation" : c.node;
        ASSERT_EQ(trace.queueSize(), 1u) << c.node;
        EXPECT_NE(trace.popMessage().find("IntEditor::setEditorData(" + representation + ")"), std::string::npos);
        // An empty expected tooltip marks Boolean, IPV4Address and MACAddress, the only
        // representations that drop the validator.
        const bool textual = c.toolTip[0] == '\0';
        EXPECT_EQ(editor.validator() == nullptr, textual) << c.node << ": only these lose the validator";
        EXPECT_TRUE(editor.isEnabled());
    }
    misc.removeAppender(&trace);
    misc.setPriority(savedPriority);
}

TEST_F(IntEditors, WriteOnlyNodeShowsNotReadableInTheTextAndLeavesTheSliderWithOneWarning)
{
    IntEditor text;
    text.setEditorData(node("Fine"));
    // A readable node shown first proves that an unreadable one replaces the text and clears the
    // tooltip.
    text.setEditorData(node("WriteOnly"));
    EXPECT_EQ(text.text(), QStringLiteral("<not readable>"));
    EXPECT_EQ(text.toolTip(), QString());

    IntSliderEditor slider;
    slider.setEditorData(node("Coarse"));
    WarningCapture warnings;
    // The slider keeps everything from Coarse: value 400, maximum 1000, step 40 and page step 80,
    // and it stays enabled. The only effect is one warning, raised from setEditorData in the
    // default category.
    slider.setEditorData(node("WriteOnly"));
    EXPECT_EQ(warnings.texts(), QStringList{QStringLiteral("Non-readable slider: WriteOnly??????")});
    EXPECT_EQ(warnings.warnings().value(0).category, QStringLiteral("default"));
    EXPECT_EQ(warnings.warnings().value(0).function, QStringLiteral("setEditorData"));
    EXPECT_EQ(slider.value(), 400);
    EXPECT_EQ(slider.maximum(), 1000);
    EXPECT_EQ(slider.singleStep(), 40);
    EXPECT_EQ(slider.pageStep(), 80);
    EXPECT_TRUE(slider.isEnabled());
}

TEST_F(IntEditors, SliderPageStepIsTwoIncrementsOrATwentiethOfTheRange)
{
    const struct {
        const char* node;
        int singleStep, pageStep;
    } cases[] = {{"Fine", 1, 50}, {"Coarse", 40, 80}};
    for (const auto& c : cases) {
        IntSliderEditor slider;
        slider.setEditorData(node(c.node));
        EXPECT_EQ(slider.singleStep(), c.singleStep) << c.node;
        EXPECT_EQ(slider.pageStep(), c.pageStep) << c.node;
        EXPECT_EQ(slider.spinBox()->pageStep(), c.pageStep) << c.node;
        // The increment appears in the tooltip only when it is not 1.
        EXPECT_EQ(slider.toolTip(), c.singleStep == 1 ? QStringLiteral("Range: 0..1000")
                                                      : QStringLiteral("Range: 0..1000 (Increment: 40)"));
    }
}

TEST_F(IntEditors, ValueOutsideTheRangeIsShownClampedWithAWarningAtEachRefreshAndNothingWritten)
{
    IntSliderEditor slider;
    // The spy counts commits; a refresh must never emit valueChanged.
    QSignalSpy committed(&slider, &ComboSlider::valueChanged);
    WarningCapture warnings;
    slider.setEditorData(node("Outside"));
    // Refreshing twice shows that the warning repeats on every refresh rather than once.
    slider.setEditorData(node("Outside"));
    const QString warning = QStringLiteral("setEditorData: Feature Outside: value 150 out of range??? min = 0, max = 100");
    EXPECT_EQ(warnings.texts(), (QStringList{warning, warning}));
    // 150 is shown clamped to the maximum of 100, while the node keeps 150 and records no write.
    EXPECT_EQ(slider.value(), 100);
    EXPECT_EQ(slider.spinBox()->value(), 100);
    EXPECT_EQ(slider.editorData(), QVariant(100));
    EXPECT_TRUE(committed.isEmpty());
    EXPECT_EQ(writes("Outside"), 0u);
    EXPECT_EQ(integer("Outside")->GetValue(), 150);

    // Limits the wrong way round are reported too, and the editor carries on.
    warnings.clear();
    // The warning is checked, but the editor still takes the node.
    slider.setEditorData(node("Inverted"));
    ASSERT_FALSE(warnings.texts().isEmpty());
    EXPECT_EQ(warnings.texts().first(), QStringLiteral("setEditorData: Feature Inverted: min value  10 > max value 5???"));
    EXPECT_TRUE(committed.isEmpty());
}

TEST_F(IntEditors, RefreshesNeverCommitButUserChangesDo)
{
    IntSliderEditor slider;
    QSignalSpy committed(&slider, &ComboSlider::valueChanged);
    slider.setEditorData(node("Coarse"));
    // The value changes on the node itself; the next refresh shows 840 without committing.
    integer("Coarse")->SetValue(840);
    slider.setEditorData(node("Coarse"));
    EXPECT_EQ(slider.value(), 840);
    // Switching nodes applies Fine's range and step along with its value of 500.
    slider.setEditorData(node("Fine"));  // new range and step
    EXPECT_EQ(slider.value(), 500);
    slider.setEditorData(node("Coarse"));
    slider.setEditorData(node("Huge"));
    EXPECT_TRUE(committed.isEmpty());
    // Snapshot taken so that the user change below can be shown not to write.
    const uint64_t writesBefore = writes("Coarse");

    slider.setEditorData(node("Coarse"));
    // 130 is off Coarse's grid of 40 from 0, so the committed value is 120.
    slider.slider()->setValue(130);  // as a drag would, off the grid
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed.at(0).at(0).toInt(), 120);
    EXPECT_EQ(slider.editorData(), QVariant(120));
    // The editor commits through the signal but leaves writing to the node to the model.
    EXPECT_EQ(writes("Coarse"), writesBefore) << "the model writes committed values, not the editor";
}

// Counts the changes of a widget's enabled state.
class EnabledChanges : public QObject {
public:
    int count = 0;

protected:
    // Counts only EnabledChange events. Returning false lets every event still reach the widget.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            ++count;
        }
        return false;
    }
};

TEST_F(IntEditors, SliderIsEnabledExactlyWhenTheNodeIsWritableAndTheTextEditorAlways)
{
    IntSliderEditor slider;
    EnabledChanges changes;
    slider.installEventFilter(&changes);
    slider.setEditorData(node("Locked"));
    EXPECT_FALSE(slider.isEnabled());
    slider.setEditorData(node("Locked"));
    // Refreshing with the same read-only node sends no second EnabledChange.
    EXPECT_EQ(changes.count, 1) << "enabled state set only when it changes";
    slider.setEditorData(node("Fine"));
    EXPECT_TRUE(slider.isEnabled());
    EXPECT_EQ(changes.count, 2);

    IntEditor text;
    // The text editor stays enabled for a read-only node and still shows its value.
    text.setEditorData(node("Locked"));
    EXPECT_TRUE(text.isEnabled());
    EXPECT_EQ(text.text(), QStringLiteral("3"));
}

TEST_F(IntEditors, WrongNodesAndFailingReadsEndInWarnings)
{
    IntSliderEditor slider;
    slider.setEditorData(node("Coarse"));
    IntEditor text;
    text.setEditorData(node("Coarse"));

    WarningCapture warnings;
    // Both a float node and a null node give each editor the same warning, making four in total.
    for (INode* wrong : {node("Gain"), static_cast<INode*>(nullptr)}) {
        slider.setEditorData(wrong);
        text.setEditorData(wrong);
    }
    const QString nonInteger = QStringLiteral("setEditorData is called with non-integer node????");
    EXPECT_EQ(warnings.texts(), (QStringList{nonInteger, nonInteger, nonInteger, nonInteger}));

    warnings.clear();
    // A failing read gives two warnings: a summary naming the node, then the exception text, which
    // carries the node name and a source location.
    text.setEditorData(node("Broken"));
    ASSERT_EQ(warnings.texts().size(), 2);
    EXPECT_EQ(warnings.texts().at(0), QStringLiteral("Failed to update the integer value editor for node Broken"));
    EXPECT_TRUE(warnings.texts().at(1).startsWith(QStringLiteral("setEditorData :  Exception occurred:\n")))
        << warnings.texts().at(1).toStdString();
    EXPECT_TRUE(warnings.texts().at(1).contains(QStringLiteral("Broken")));
    EXPECT_TRUE(warnings.texts().at(1).contains(QStringLiteral(".cpp : ")));

    warnings.clear();
    // The slider's summary does not name the node.
    slider.setEditorData(node("Broken"));
    ASSERT_EQ(warnings.texts().size(), 2);
    EXPECT_EQ(warnings.texts().at(0), QStringLiteral("Failed to update the integer value editor"));
    EXPECT_TRUE(warnings.texts().at(1).startsWith(QStringLiteral("setEditorData :  Exception occurred:\n")));

    // After the failures the slider keeps Coarse's state, while the text editor clears its value
    // but keeps Coarse's range in the tooltip.
    EXPECT_EQ(slider.value(), 400);
    EXPECT_EQ(slider.singleStep(), 40);
    EXPECT_EQ(text.text(), QString()) << "no value rather than the one the node held before";
    EXPECT_EQ(text.toolTip(), QStringLiteral("Range: 0..1000"));
}

TEST(HexValidator, TakesDecimalAndLowerCasePrefixedHexadecimalWithinTheRange)
{
    const struct {
        const char* input;
        QValidator::State state;
    } cases[] = {
        {"", QValidator::Intermediate},
        {"0x", QValidator::Intermediate},
        {" 0x ", QValidator::Intermediate},
        {"0xg", QValidator::Invalid},     // a letter beyond f
        {"0X1", QValidator::Invalid},     // upper-case X: decimal, and no number
        {"0x1F", QValidator::Acceptable},
        {"0xff", QValidator::Acceptable},
        {"0x3e8", QValidator::Invalid},   // 1000: more digits than the top
        {"0x100", QValidator::Intermediate},  // 256: QIntValidator's "may still be edited"
        {"200", QValidator::Acceptable},
        {"1000", QValidator::Invalid},
        {"-1", QValidator::Invalid},
        {"0x5", QValidator::Intermediate},  // below the bottom, may grow into the range
        {"1a", QValidator::Invalid},
    };
    // The range is 16..255, that is 0x10..0xff.
    HexValidator validator(16, 255, nullptr);
    for (const auto& c : cases) {
        QString input = QString::fromLatin1(c.input);
        // Any cursor position works; validate must leave both the input and the position
        // unchanged.
        int position = 3;
        EXPECT_EQ(validator.validate(input, position), c.state) << '"' << c.input << '"';
        EXPECT_EQ(input, QString::fromLatin1(c.input)) << "the input is left as it is";
        EXPECT_EQ(position, 3);
    }
}

}  // namespace
