// The float value editors over node maps of the GenApi stand-in: what they show of a node
// (range, decimals, increment, tooltip, enabled state), which writes their steps and slider
// make (counted by the stand-in), that refreshing never writes or commits, and how they
// warn. Keys, wheel and focus are in EditorKeysTest.cpp, other threads in
// EditorThreadsTest.cpp.
#include "AliasedExposure.h"
#include "EditorHarness.h"
#include "FloatEditor.h"
#include "FloatSliderEditor.h"
#include "QStringPrinter.h"
#include "VeldoQtDoubleSpinBox.h"
#include "WarningCapture.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>
#include <QSlider>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace GenApi;

// Largest value an int slider can hold; the saturation checks compare against it.
const int intMax = std::numeric_limits<int>::max();

uint64_t writes(INode* node)
{
    return dynamic_cast<CNodeBase*>(node)->WriteCount();
}

// A float of the given range; without `inc` it has no increment.
struct FloatMap {
    // A map with one float "Gain". node and floatNode point into map, which the struct owns.
    FloatMap(double min, double max, std::optional<double> inc, double value = 0.0,
             ERepresentation representation = Linear, int64_t precision = 2)
    {
        CNodeMapBuilder b;
        CFloatNode& gain = b.Float("Gain", value);
        gain.SetLimits(min, max, inc);
        gain.SetRepresentation(representation);
        gain.SetDisplayPrecision(precision);
        map = b.Build();
        node = map->GetNode("Gain");
        floatNode = dynamic_cast<CFloatNode*>(node);
    }
    std::unique_ptr<CNodeMapImpl> map;
    INode* node;
    CFloatNode* floatNode;
};

// ExposureTime = 10 × ExposureTimeRaw, the raw integer being its alias.
struct AliasedMap {
    // ExposureTime over the integer ExposureTimeRaw, shown with one decimal. node is the float,
    // while alias and rawNode are the raw integer.
    explicit AliasedMap(int64_t rawMin = 0, int64_t rawMax = 1000, int64_t rawInc = 1, int64_t rawValue = 200)
    {
        CNodeMapBuilder b;
        CFloatNode& exposure = addAliasedExposure(b, rawValue, rawMin, rawMax, rawInc);
        exposure.SetDisplayPrecision(1);
        exposure.SetRepresentation(Linear);
        b.DependsOn("ExposureTime", "ExposureTimeRaw");
        map = b.Build();
        node = map->GetNode("ExposureTime");
        alias = map->GetNode("ExposureTimeRaw");
        rawNode = dynamic_cast<CIntegerNode*>(alias);
    }
    std::unique_ptr<CNodeMapImpl> map;
    INode* node;
    INode* alias;
    CIntegerNode* rawNode;
};

class FloatEditorTest : public ::testing::Test {
protected:
    // The C locale fixes the decimal point, so values and tooltips format the same on every
    // machine.
    FloatEditorTest() { QLocale::setDefault(QLocale::c()); }
};

TEST_F(FloatEditorTest, ShowsRangeDecimalsValueAndIncrementOfTheNode)
{
    FloatMap gain(0.0, 24.0, 0.25, 1.5, Linear, 2);
    FloatEditor editor(nullptr, Linear);
    QSignalSpy commits(&editor, &FloatEditor::boxValueChanged);
    editor.setEditorData(gain.node);

    EXPECT_EQ(editor.minimum(), 0.0);
    EXPECT_EQ(editor.maximum(), 24.0);
    EXPECT_EQ(editor.decimals(), 2);
    EXPECT_EQ(editor.increment(), 0.25);
    EXPECT_EQ(editor.spinBox()->value(), 1.5);
    EXPECT_EQ(editor.spinBox()->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    EXPECT_EQ(editor.toolTip(), QStringLiteral("Range: 0.0..24.0 (Increment: 0.25)"));
    EXPECT_EQ(editor.spinBox()->toolTip(), editor.toolTip());
    EXPECT_EQ(editor.editorData(), QVariant(1.5));
    EXPECT_TRUE(editor.isEnabled());

    // The camera changes value, limits and precision: each refresh follows, none writes or
    // commits.
    gain.floatNode->SetLimits(-6.0, 12.0, 0.5);
    gain.floatNode->SetDisplayPrecision(3);
    gain.floatNode->SetValue(-2.5);
    const uint64_t writesBefore = writes(gain.node);
    // The refresh is run twice so that a repeat is also shown to write nothing and emit nothing.
    editor.setEditorData(gain.node);
    editor.setEditorData(gain.node);
    EXPECT_EQ(editor.minimum(), -6.0);
    EXPECT_EQ(editor.maximum(), 12.0);
    EXPECT_EQ(editor.decimals(), 3);
    EXPECT_EQ(editor.spinBox()->value(), -2.5);
    EXPECT_EQ(editor.toolTip(), QStringLiteral("Range: -6.0..12.0 (Increment: 0.5)"));
    EXPECT_EQ(writes(gain.node), writesBefore);
    EXPECT_EQ(commits.count(), 0);
}

TEST_F(FloatEditorTest, WithoutIncrementHasNoStepButtonsAndTheShortTooltip)
{
    FloatMap free(0.0, 100.0, std::nullopt, 50.0);
    FloatEditor editor(nullptr, Linear);
    editor.setEditorData(free.node);
    EXPECT_EQ(editor.spinBox()->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(editor.toolTip(), QStringLiteral("Range: 0.0..100.0"));

    // Steps from anywhere write nothing.
    for (int steps : {1, -1, 10, -10}) {
        editor.spinBox()->stepBy(steps);
    }
    EXPECT_EQ(writes(free.node), 0u);
    EXPECT_EQ(free.floatNode->GetValue(), 50.0);

    // A PureNumber float has no step buttons even with an increment, yet its tooltip still names
    // the increment.
    FloatMap pure(0.0, 100.0, 0.5, 50.0, PureNumber);
    FloatEditor pureEditor(nullptr, PureNumber);
    pureEditor.setEditorData(pure.node);
    EXPECT_EQ(pureEditor.spinBox()->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(pureEditor.toolTip(), QStringLiteral("Range: 0.0..100.0 (Increment: 0.5)"));
}

TEST_F(FloatEditorTest, StepsWriteTheNodeFromItsValueByIncrementOrPageWithinTheLimits)
{
    const struct {
        double inc;
        double page;
    } pages[] = {{0.5, 50.0}, {40.0, 80.0}};  // max(2 × increment, 5 % of 0..1000)
    for (const auto& p : pages) {
        FloatMap gain(0.0, 1000.0, p.inc, 120.0);
        FloatEditor editor(nullptr, Linear);
        editor.setEditorData(gain.node);
        EXPECT_EQ(editor.spinBox()->pageStep(), p.page) << p.inc;

        // The spin box shows something else: steps start from the node's value.
        editor.setValue(333.0);
        editor.spinBox()->stepBy(1);
        EXPECT_EQ(gain.floatNode->GetValue(), 120.0 + p.inc);
        editor.spinBox()->stepBy(-1);
        EXPECT_EQ(gain.floatNode->GetValue(), 120.0);
        editor.spinBox()->stepBy(10);
        EXPECT_EQ(gain.floatNode->GetValue(), 120.0 + p.page);
        // Four page steps down from 170 with increment 0.5: 120, 70, 20, then clamped to 0. Each
        // step writes, including the one clamped at 0, so three earlier steps plus four give 7
        // writes.
        for (int i = 0; i < 4; ++i) {
            editor.spinBox()->stepBy(-10);
        }
        EXPECT_EQ(gain.floatNode->GetValue(), 0.0) << "held at the minimum";
        EXPECT_EQ(writes(gain.node), 7u);
    }
}

TEST_F(FloatEditorTest, LimitsBeyondABillionShowInGeneralNotation)
{
    const struct {
        double min, max;
        const char* toolTip;
    } cases[] = {
        {0.0, 1e12, "Range: 0..1e+12 (Increment: 1)"},
        {-2e9, 0.0, "Range: -2e+09..0 (Increment: 1)"},
        {0.0, 1e9, "Range: 0.0..1000000000.0 (Increment: 1.0)"},  // not beyond
    };
    for (const auto& c : cases) {
        FloatMap big(c.min, c.max, 1.0, 0.0, Linear, 6);
        FloatEditor editor(nullptr, Linear);
        editor.setEditorData(big.node);
        EXPECT_EQ(editor.toolTip(), QString::fromLatin1(c.toolTip)) << c.max;
    }
}

TEST_F(FloatEditorTest, AValueOutsideTheRangeWarnsAndLeavesTheEditorAsItWas)
{
    FloatMap gain(0.0, 10.0, 0.5, 4.0);
    FloatEditor editor(nullptr, Linear);
    editor.setEditorData(gain.node);
    const QString toolTip = editor.toolTip();

    // InitValue puts the value outside the limits without counting as a write, which is why the
    // final count is still 0.
    gain.floatNode->InitValue(15.0);  // the camera reports a value beyond its own limits
    gain.floatNode->SetLimits(0.0, 10.0, 1.0);
    WarningCapture warnings;
    editor.setEditorData(gain.node);
    ASSERT_EQ(warnings.texts().size(), 2);
    EXPECT_EQ(warnings.texts().at(0), QStringLiteral("Gain: Failed to update the float value editor comboBox!"));
    EXPECT_TRUE(warnings.texts().at(1).startsWith(QStringLiteral("setEditorData :  Exception occurred:\n The minimum "
                                                                 "value is larger than the to be set node value")))
        << warnings.texts().at(1).toStdString();
    EXPECT_EQ(warnings.warnings().at(0).function, QStringLiteral("setEditorData"));
    // The failed refresh applies nothing: value, increment (0.5, not the new 1.0) and tooltip stay
    // as before.
    EXPECT_EQ(editor.spinBox()->value(), 4.0);
    EXPECT_EQ(editor.increment(), 0.5);
    EXPECT_EQ(editor.toolTip(), toolTip);
    EXPECT_EQ(writes(gain.node), 0u);
}

TEST_F(FloatEditorTest, WarnsForOtherNodesAndFollowsAccess)
{
    CNodeMapBuilder b;
    b.Integer("Width", 640);
    CFloatNode& locked = b.Float("Locked", 2.0);
    locked.SetLimits(0.0, 4.0, 1.0);
    locked.SetAccessMode(RO);
    CFloatNode& writeOnly = b.Float("WriteOnly", 2.0);
    writeOnly.SetAccessMode(WO);
    std::unique_ptr<CNodeMapImpl> map = b.Build();

    FloatEditor editor(nullptr, Linear);
    FloatSliderEditor slider;
    WarningCapture warnings;
    editor.setEditorData(map->GetNode("Width"));
    editor.setEditorData(nullptr);
    editor.setEditorData(map->GetNode("WriteOnly"));
    slider.setEditorData(map->GetNode("Width"));
    slider.setEditorData(map->GetNode("WriteOnly"));
    // The list has two blocks in call order. First come the float editor's three warnings: Width
    // is not a float, null counts as a non-float, and WriteOnly cannot be read. Then come the
    // slider editor's two for Width and WriteOnly.
    EXPECT_EQ(warnings.texts(), (QStringList{QStringLiteral("setEditorData is called with non-float node"),
                                             QStringLiteral("setEditorData is called with non-float node"),
                                             QStringLiteral("Non-readable comboBox: WriteOnly"),
                                             QStringLiteral("setEditorData is called with non-float node????"),
                                             QStringLiteral("Non-readable comboBox: WriteOnly??????")}));

    warnings.clear();
    // A read-only float binds without a warning, shows its value and disables the editor.
    editor.setEditorData(map->GetNode("Locked"));
    EXPECT_TRUE(warnings.texts().isEmpty()) << warnings.texts().join('\n').toStdString();
    EXPECT_FALSE(editor.isEnabled());
    EXPECT_EQ(editor.spinBox()->value(), 2.0);
}

TEST_F(FloatEditorTest, TypedValuesAreCommittedWithinTheLimits)
{
    FloatMap gain(0.0, 10.0, 0.5, 4.0);
    FloatEditor editor(nullptr, Linear);
    EditorHarness harness(editor, editor, gain.node);
    // Each commit request writes the editor's value to the node through the harness.
    QObject::connect(&editor, &FloatEditor::boxValueChanged, [&harness] { harness.commit(); });

    editor.setValue(7.0);
    emit editor.spinBox()->editingFinished();
    EXPECT_EQ(gain.floatNode->GetValue(), 7.0);
    harness.settle();

    // The limits shrink without a refresh yet: what is committed stays within them.
    gain.floatNode->SetLimits(0.0, 5.0, 0.5);
    editor.setValue(6.5);
    // The limits are read when the value is taken, so 6.5 is clamped to the new maximum 5.0 before
    // any refresh.
    EXPECT_EQ(editor.editorData(), QVariant(5.0));
    emit editor.spinBox()->editingFinished();
    EXPECT_EQ(gain.floatNode->GetValue(), 5.0);
    // settle lets the refresh after the commit reach the editor, which then shows the new maximum.
    harness.settle();
    EXPECT_EQ(editor.spinBox()->value(), 5.0);
    EXPECT_EQ(editor.maximum(), 5.0);
}

TEST_F(FloatEditorTest, LinearWithoutIntegerAliasGetsTheSpinBoxEditor)
{
    CNodeMapBuilder b;
    b.Integer("Raw", 1).SetLimits(0, 10);
    b.Float("Shadow", 1.0);
    b.Float("LinearAliased").SetRepresentation(Linear);
    b.Float("LogarithmicAliased").SetRepresentation(Logarithmic);
    b.Float("LinearAlone").SetRepresentation(Linear);
    b.Float("LinearFloatAlias").SetRepresentation(Linear);
    b.Float("PureAliased").SetRepresentation(PureNumber);
    b.Alias("LinearAliased", "Raw");
    b.Alias("LogarithmicAliased", "Raw");
    b.Alias("LinearFloatAlias", "Shadow");
    b.Alias("PureAliased", "Raw");
    std::unique_ptr<CNodeMapImpl> map = b.Build();

    // Suited only to a Linear or Logarithmic float aliased to an integer node. A float alias, a
    // PureNumber float, the integer itself and null are all refused.
    EXPECT_TRUE(FloatSliderEditor::suits(map->GetNode("LinearAliased")));
    EXPECT_TRUE(FloatSliderEditor::suits(map->GetNode("LogarithmicAliased")));
    EXPECT_FALSE(FloatSliderEditor::suits(map->GetNode("LinearAlone")));
    EXPECT_FALSE(FloatSliderEditor::suits(map->GetNode("LinearFloatAlias")));
    EXPECT_FALSE(FloatSliderEditor::suits(map->GetNode("PureAliased")));
    EXPECT_FALSE(FloatSliderEditor::suits(map->GetNode("Raw")));
    EXPECT_FALSE(FloatSliderEditor::suits(nullptr));

    // Given one anyway, the slider editor refuses to bind and says why, every time.
    FloatSliderEditor slider;
    WarningCapture warnings;
    slider.setEditorData(map->GetNode("LinearAlone"));
    slider.setEditorData(map->GetNode("LinearAlone"));
    // Each refused bind emits two warnings, so two calls give four, with the third repeating the
    // first.
    ASSERT_EQ(warnings.texts().size(), 4);
    EXPECT_EQ(warnings.texts().at(0), QStringLiteral("LinearAlone: Failed to update the float value editor comboBox!"));
    EXPECT_TRUE(warnings.texts().at(1).contains(QStringLiteral("Could not retrieve an alias node on pNode")));
    EXPECT_EQ(warnings.texts().at(2), warnings.texts().at(0));
}

class FloatSliderEditorTest : public FloatEditorTest {};

TEST_F(FloatSliderEditorTest, BindsTheSliderToTheAliasAndTheSpinBoxToTheFloat)
{
    AliasedMap exposure(10, 1000, 5, 200);
    FloatSliderEditor editor;
    QSignalSpy commits(&editor, &FloatSliderEditor::boxValueChanged);
    editor.setEditorData(exposure.node);

    EXPECT_EQ(editor.intMinimum(), 10);
    EXPECT_EQ(editor.intMaximum(), 1000);
    EXPECT_EQ(editor.intValue(), 200);
    EXPECT_EQ(editor.intIncrement(), 5);
    // The raw range is 990 and 5 % of it is 49.5, so 49. On the grid of 5 counted from 10 that
    // becomes 45.
    EXPECT_EQ(editor.slider()->pageStep(), 45) << "49 aligned down to the grid of 5 from 10";
    EXPECT_EQ(editor.minimum(), 100.0);
    EXPECT_EQ(editor.maximum(), 10000.0);
    EXPECT_EQ(editor.value(), 2000.0);
    EXPECT_EQ(editor.decimals(), 1);
    // The float's range is ten times the raw one, and the tooltip has no increment part although
    // the raw node has one.
    EXPECT_EQ(editor.toolTip(), QStringLiteral("Range: 100.0..10000.0"));
    EXPECT_EQ(editor.slider()->toolTip(), editor.toolTip());
    EXPECT_EQ(writes(exposure.alias), 0u);
    EXPECT_EQ(commits.count(), 0);
}

TEST_F(FloatSliderEditorTest, DraggingWritesTheAliasAtEveryPositionAndItsEchoWritesNothing)
{
    AliasedMap exposure(0, 1000, 7, 210);
    FloatSliderEditor editor;
    EditorHarness harness(editor, editor, exposure.node);
    QSlider& slider = *editor.slider();

    // With the slider held down, every position set counts as a drag step.
    slider.setSliderDown(true);
    for (int position : {217, 224, 231, 300}) {
        slider.setSliderPosition(position);
    }
    slider.setSliderDown(false);
    EXPECT_EQ(writes(exposure.alias), 4u) << "one write per position";
    // The grid counts from 0 in steps of 7: 217, 224 and 231 are on it, and 300 falls to 42 × 7 =
    // 294.
    EXPECT_EQ(exposure.rawNode->GetValue(), 294) << "300 aligned to the grid of 7";
    EXPECT_EQ(slider.value(), 294) << "the alias's callback moved the slider onto the grid";
    harness.settle();
    EXPECT_EQ(editor.value(), 2940.0) << "the float followed through the refresh";

    // The camera changes the alias: the slider follows, and following writes nothing.
    exposure.rawNode->SetValue(700);
    EXPECT_EQ(slider.value(), 700);
    // The camera's SetValue is write 5. Moving the slider to 700 in response adds none.
    EXPECT_EQ(writes(exposure.alias), 5u) << "only the camera's own write";

    // A spin-box step moves the slider, which writes the alias.
    editor.spinBox()->stepBy(1);
    // A spin-box step moves the raw value by one raw increment, 700 + 7. A page step adds the
    // slider's page step, and each step is one write, giving 7.
    EXPECT_EQ(exposure.rawNode->GetValue(), 707);
    editor.spinBox()->stepBy(10);
    EXPECT_EQ(exposure.rawNode->GetValue(), 707 + slider.pageStep());
    EXPECT_EQ(writes(exposure.alias), 7u);
}

TEST_F(FloatSliderEditorTest, AnAliasBeyondThirtyTwoBitsSaturatesInsteadOfWrapping)
{
    AliasedMap huge(0, int64_t{1} << 40, 1, int64_t{1} << 35);
    FloatSliderEditor editor;
    editor.setEditorData(huge.node);
    EXPECT_EQ(editor.intMinimum(), 0);
    // 2^40 and 2^35 do not fit in an int, so minimum 0 stays while maximum and value are held at
    // the int maximum.
    EXPECT_EQ(editor.intMaximum(), intMax);
    EXPECT_EQ(editor.intValue(), intMax);

    // A change of the alias keeps the slider saturated, and echoes nothing back.
    huge.rawNode->SetValue(int64_t{1} << 36);
    EXPECT_EQ(editor.intMaximum(), intMax);
    EXPECT_EQ(editor.intValue(), intMax);
    huge.rawNode->SetValue(1000);
    EXPECT_EQ(editor.intValue(), 1000);
    // Only the two SetValue calls count; updating the saturated slider writes nothing back.
    EXPECT_EQ(writes(huge.alias), 2u);

    AliasedMap negative(-(int64_t{1} << 40), 0, 1, -5);
    FloatSliderEditor negativeEditor;
    negativeEditor.setEditorData(negative.node);
    // The negative side saturates the same way to the int minimum, while −5 fits and is shown
    // unchanged.
    EXPECT_EQ(negativeEditor.intMinimum(), std::numeric_limits<int>::min());
    EXPECT_EQ(negativeEditor.intMaximum(), 0);
    EXPECT_EQ(negativeEditor.intValue(), -5);
}

TEST_F(FloatSliderEditorTest, ANarrowerAliasRangeMovesTheSliderWithoutWritingTheClampedPositions)
{
    AliasedMap exposure(0, 1000, 1, 900);
    FloatSliderEditor editor;
    editor.setEditorData(exposure.node);
    ASSERT_EQ(editor.intValue(), 900);

    // The camera narrows the range and moves the value (another feature's write did it).
    exposure.rawNode->SetLimits(0, 500, 1);
    // InitValue does not count as a write. InvalidateNode is what tells the editor about the
    // change.
    exposure.rawNode->InitValue(100);
    exposure.alias->InvalidateNode();
    EXPECT_EQ(editor.intMaximum(), 500);
    EXPECT_EQ(editor.intValue(), 100);
    // The slider is clamped from 900 to 500 before moving to 100, and neither position is written
    // to the alias.
    EXPECT_EQ(writes(exposure.alias), 0u) << "the slider passed 500 on its way; the camera must not get it";
    EXPECT_EQ(exposure.rawNode->GetValue(), 100);
}

TEST_F(FloatSliderEditorTest, TypedValuesAreClampedAndCommitted)
{
    AliasedMap exposure(0, 1000, 1, 200);
    FloatSliderEditor editor;
    EditorHarness harness(editor, editor, exposure.node);
    QObject::connect(&editor, &FloatSliderEditor::boxValueChanged, [&harness] { harness.commit(); });

    // The camera narrows the range before the refresh arrives.
    editor.setValue(9000.0);
    exposure.rawNode->SetLimits(0, 500, 1);
    emit editor.spinBox()->editingFinished();
    // 9000 means raw 900, but the limits shrank to 500 before editing finished. So raw 500 is
    // committed and shown as 5000.0.
    EXPECT_EQ(editor.value(), 5000.0) << "the spin box shows what is committed";
    EXPECT_EQ(exposure.rawNode->GetValue(), 500);
    harness.settle();
    EXPECT_EQ(editor.intValue(), 500);
    EXPECT_EQ(editor.maximum(), 5000.0);
}

TEST_F(FloatSliderEditorTest, AReadOnlyFloatDisablesTheEditor)
{
    AliasedMap exposure(0, 1000, 1, 200);
    dynamic_cast<CNodeBase*>(exposure.node)->SetAccessMode(RO);
    FloatSliderEditor editor;
    editor.setEditorData(exposure.node);
    EXPECT_FALSE(editor.isEnabled());
    // The float is read-only, so the editor is disabled but still shows raw 200 × 10.
    EXPECT_EQ(editor.value(), 2000.0);
}

}  // namespace
