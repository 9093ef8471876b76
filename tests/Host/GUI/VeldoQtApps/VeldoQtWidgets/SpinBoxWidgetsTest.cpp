// The spin-box and slider widgets without keyboard focus: grid alignment, ranges and page
// steps, tooltips, the text of floating-point values, and steps from wheel and buttons.
#include "ComboSlider.h"
#include "DoubleComboSlider.h"
#include "DoubleSpinBox.h"
#include "QStringPrinter.h"
#include "VeldoQtDoubleSpinBox.h"
#include "VeldoQtSpinBox.h"

#include <GenApi/Types.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <limits>

namespace {

// The two ends of the int range, used by cases whose distances or sums do not fit an int.
const int intMin = std::numeric_limits<int>::min();
const int intMax = std::numeric_limits<int>::max();

// Builds a wheel event at the widget's centre with a vertical angle delta (120 is one notch) and
// no pixel delta or buttons, and delivers it at once with sendEvent, so the result can be checked
// on the next line.
void sendWheel(QWidget& widget, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF centre(widget.width() / 2.0, widget.height() / 2.0);
    QWheelEvent wheel(centre, widget.mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

// Values are clamped to the range, then aligned down to the grid minimum + k × step. Examples: 50
// with step 7 gives 49 (7 × 7); 42 with minimum 5 and step 10 gives 5 + 30 = 35; −3 with minimum
// −20 and step 6 is 17 above the minimum, two whole steps, so −8. Over the full int range, 0 lies
// 2147483648 above the minimum, which is 2147483 steps of 1000, so intMin + 2147483000 = −648.
TEST(ComboSlider, AlignsValuesToTheGridFromTheMinimumWithoutEmitting)
{
    struct Case {
        int min, max, step, set, expected;
    };
    const Case cases[] = {
        {0, 100, 7, 50, 49},
        {0, 100, 7, 100, 98},
        {0, 100, 7, 500, 98},   // clamped first, then aligned
        {0, 100, 7, -3, 0},
        {5, 100, 10, 42, 35},   // the grid starts at the minimum
        {-20, 20, 6, -3, -8},   // a grid from a negative minimum
        {0, 100, 1, 63, 63},
        {intMin, intMax, 1000, 0, -648},  // a distance beyond an int
        {intMin, intMax, 1, intMax, intMax},
    };
    for (const Case& c : cases) {
        ComboSlider combo;
        combo.setRangeAndStep(c.min, c.max, c.step);
        // The spy starts after setRangeAndStep, so it sees only what setValue emits.
        QSignalSpy values(&combo, &ComboSlider::valueChanged);
        combo.setValue(c.set);
        EXPECT_EQ(combo.value(), c.expected) << c.min << ".." << c.max << " step " << c.step << " set " << c.set;
        EXPECT_EQ(combo.spinBox()->value(), c.expected);
        EXPECT_TRUE(values.isEmpty()) << "setValue is no user change";
        EXPECT_TRUE(combo.isUpdateEnabled()) << "the gate is restored";
    }
}

TEST(ComboSlider, UserChangesEmitOneAlignedValue)
{
    ComboSlider combo;
    combo.setRangeAndStep(0, 100, 7);
    QSignalSpy values(&combo, &ComboSlider::valueChanged);

    // A slider position off the grid moves to the grid and is reported once.
    combo.slider()->setValue(30);
    // A slider moved to 30 lands on 28 (4 × 7), and the change is reported exactly once.
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toInt(), 28);
    EXPECT_EQ(combo.spinBox()->value(), 28);

    // A typed value is reported when its editing finishes, in both parts.
    values.clear();
    // The text is set in the line edit and editingFinished is emitted by hand, so no window or
    // focus is needed; 100 is aligned to 98.
    combo.spinBox()->findChild<QLineEdit*>()->setText(QStringLiteral("100"));
    emit combo.spinBox()->editingFinished();
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toInt(), 98);
    EXPECT_EQ(combo.slider()->value(), 98);
    EXPECT_EQ(combo.spinBox()->value(), 98);

    // Finishing again without a change reports nothing.
    values.clear();
    // The value is already 98, so finishing again emits nothing.
    emit combo.spinBox()->editingFinished();
    EXPECT_TRUE(values.isEmpty());

    // With updates disabled, user changes are not reported.
    combo.enableUpdate(false);
    // With updates disabled nothing is emitted, but the spin box still follows the slider to 7.
    combo.slider()->setValue(7);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_EQ(combo.spinBox()->value(), 7);
}

// Each of the four range calls emits rangeChanged once. The value 150 is cut to 120 by setMaximum
// and then to 60 by setRange(0, 60); the single step of 5 is kept through all of them.
TEST(ComboSlider, RangeSlotsReportTheRangeAndKeepBothPartsTogether)
{
    ComboSlider combo;
    QSignalSpy ranges(&combo, &ComboSlider::rangeChanged);
    QSignalSpy values(&combo, &ComboSlider::valueChanged);
    combo.setRangeAndStep(10, 200, 5);
    combo.setValue(150);
    combo.setMaximum(120);  // clamps the value in both parts
    combo.setMinimum(-50);
    combo.setRange(0, 60);
    ASSERT_EQ(ranges.count(), 4);
    EXPECT_EQ(ranges.at(0), (QList<QVariant>{10, 200}));
    EXPECT_EQ(ranges.at(1), (QList<QVariant>{10, 120}));
    EXPECT_EQ(ranges.at(2), (QList<QVariant>{-50, 120}));
    EXPECT_EQ(ranges.at(3), (QList<QVariant>{0, 60}));
    EXPECT_EQ(combo.value(), 60);
    EXPECT_EQ(combo.spinBox()->value(), 60);
    EXPECT_EQ(combo.spinBox()->minimum(), 0);
    EXPECT_EQ(combo.singleStep(), 5);
    EXPECT_TRUE(values.isEmpty()) << "range changes are no user changes";

    // The page step is passed on to the spin box as well.
    combo.setPageStep(25);
    EXPECT_EQ(combo.pageStep(), 25);
    EXPECT_EQ(combo.spinBox()->pageStep(), 25);
    EXPECT_EQ(combo.value(), 60) << "the page step does not move the value";
}

TEST(ComboSlider, ToolTipShowsTheIncrementOnlyWhenItIsNotOne)
{
    ComboSlider combo;
    combo.setRangeAndStep(0, 100, 1);
    EXPECT_EQ(combo.toolTip(), QStringLiteral("Range: 0..100"));
    combo.setSingleStep(7);
    EXPECT_EQ(combo.toolTip(), QStringLiteral("Range: 0..100 (Increment: 7)"));
    // The upper limit is printed in full, digit for digit.
    combo.setRange(-5, 2147483647);
    EXPECT_EQ(combo.toolTip(), QStringLiteral("Range: -5..2147483647 (Increment: 7)"));
}

// A wheel notch on the spin box is committed at once: +120 gives 400 + 40 = 440 in one signal, and
// −240 gives 440 − 2 × 40 = 360, again as a single signal.
TEST(ComboSlider, SpinBoxStepsFromWheelAreCommittedAtOnce)
{
    ComboSlider combo;
    combo.setRangeAndStep(0, 1000, 40);
    combo.setPageStep(80);
    combo.setValue(400);
    combo.resize(300, 30);
    QSignalSpy values(&combo, &ComboSlider::valueChanged);
    sendWheel(*combo.spinBox(), 120);
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toInt(), 440);
    sendWheel(*combo.spinBox(), -240);
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values.at(1).at(0).toInt(), 360);
    EXPECT_EQ(combo.slider()->value(), 360);
}

// The edit box keeps a fixed width equal to editBoxWidth while the slider takes the stretch, and
// setEditBoxWidth moves the spin box's minimum width with it.
TEST(ComboSlider, LaysOutAFixedEditBoxBesideAStretchingSlider)
{
    ComboSlider combo;
    EXPECT_GT(combo.editBoxWidth(), 0);
    EXPECT_EQ(combo.spinBox()->minimumWidth(), combo.editBoxWidth());
    EXPECT_EQ(combo.spinBox()->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(combo.slider()->sizePolicy().horizontalStretch(), 10);
    EXPECT_EQ(combo.slider()->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(combo.contentsMargins(), QMargins(0, 1, 0, 1));
    combo.setEditBoxWidth(60);
    EXPECT_EQ(combo.editBoxWidth(), 60);
    EXPECT_EQ(combo.spinBox()->minimumWidth(), 60);
}

// The expected page steps fit the larger of twice the increment and a twentieth of the span
// aligned down to the increment's grid. For 0..1000: increment 30 gives 60 against 50; increment 7
// gives 14 against 50 aligned to 49. The full int range has span 4294967295, and a twentieth is
// 214748364. Twice 1500000000 overflows and saturates at intMax. An increment of 0 leaves 200 / 20
// = 10 unaligned.
TEST(DoubleComboSlider, PageStepIsTwoIncrementsOrATwentiethAlignedToTheGrid)
{
    struct Case {
        int min, max, increment, expected;
    };
    const Case cases[] = {
        {0, 1000, 30, 60},                   // twice the increment beats a twentieth
        {0, 1000, 7, 49},                    // 50 aligned down to the grid of 7
        {0, 1000, 1, 50},
        {intMin, intMax, 1, 214748364},      // the full range's span does not fit an int
        {0, 10, 1500000000, intMax},         // twice the increment saturates
        {-100, 100, 0, 10},                  // no increment: no alignment
    };
    for (const Case& c : cases) {
        DoubleComboSlider combo;
        // Double range 0..1, integer value 0, then the case's integer range and increment.
        combo.initControls(0.0, 1.0, 0, c.min, c.max, c.increment);
        EXPECT_EQ(combo.slider()->pageStep(), c.expected) << c.min << ".." << c.max << " increment " << c.increment;
        EXPECT_EQ(combo.intIncrement(), c.increment);
    }
}

// A page step here is 50, the larger of 20 and a twentieth of 1000. Steps of ±1 and 3 move by
// whole increments of 10, and ±10 moves by one page step, so 530 + 50 = 580.
TEST(DoubleComboSlider, StepsMoveTheSliderByIncrementOrPageAndOpenTheGate)
{
    DoubleComboSlider combo;
    combo.initControls(0.0, 100.0, 500, 0, 1000, 10);
    ASSERT_EQ(combo.intValue(), 500);
    ASSERT_EQ(combo.slider()->pageStep(), 50);
    // Right after initControls the gate is closed.
    EXPECT_FALSE(combo.isUpdateEnabled());

    struct Step {
        int steps, expected;
    };
    const Step steps[] = {{1, 510}, {-1, 500}, {3, 530}, {10, 580}, {-10, 530}};
    for (const Step& step : steps) {
        // The gate is closed before each step, so the check after it shows that the step itself
        // opened it.
        combo.enableUpdate(false);
        emit combo.spinBox()->stepTriggered(step.steps);
        EXPECT_EQ(combo.intValue(), step.expected) << step.steps;
        EXPECT_TRUE(combo.isUpdateEnabled());
    }

    // At the end of the int range a step saturates instead of wrapping round.
    DoubleComboSlider wide;
    // From intMax − 5, a step of +10 goes past the top and stops at intMax; from intMin + 5, a
    // step of −10 stops at intMin.
    wide.initControls(0.0, 1.0, intMax - 5, intMin, intMax, 1);
    emit wide.spinBox()->stepTriggered(10);
    EXPECT_EQ(wide.intValue(), intMax);
    wide.setIntValue(intMin + 5);
    emit wide.spinBox()->stepTriggered(-10);
    EXPECT_EQ(wide.intValue(), intMin);
}

TEST(DoubleComboSlider, RangeSlotsStoreTheLimitsAndBuildTheToolTip)
{
    DoubleComboSlider combo;
    // The C locale fixes '.' as the decimal point, so the tooltip text does not depend on the
    // machine's locale.
    combo.setLocale(QLocale::c());
    EXPECT_EQ(combo.intMinimum(), intMin);
    EXPECT_EQ(combo.intMaximum(), intMax);
    QSignalSpy ranges(&combo, &DoubleComboSlider::rangeChanged);

    combo.setDecimals(3);
    combo.setRangeStepAndIncrement(-2.5, 1500.0, 4);
    EXPECT_EQ(combo.minRangeLimit(), -2.5);
    EXPECT_EQ(combo.maxRangeLimit(), 1500.0);
    EXPECT_EQ(combo.minimum(), -2.5);
    // With three decimals the limits still print as "-2.5" and "1500.0", trimmed but keeping one
    // decimal.
    EXPECT_EQ(combo.toolTip(), QStringLiteral("Range: -2.5..1500.0"));
    EXPECT_EQ(combo.spinBox()->toolTip(), combo.toolTip());
    EXPECT_EQ(combo.slider()->toolTip(), combo.toolTip());
    EXPECT_TRUE(ranges.isEmpty()) << "the double range is the spin box's";

    // Each integer range setter emits rangeChanged once; the first signal, {-10, 10}, is counted
    // but not checked.
    combo.setIntRange(-10, 10);
    combo.setIntMaximum(20);
    combo.setIntMinimum(0);
    ASSERT_EQ(ranges.count(), 3);
    EXPECT_EQ(ranges.at(1), (QList<QVariant>{-10, 20}));
    EXPECT_EQ(ranges.at(2), (QList<QVariant>{0, 20}));

    // On the combo, setMinimum and setMaximum also move the stored limits and the tooltip.
    combo.setMinimum(1.0);
    combo.setMaximum(2.0);
    EXPECT_EQ(combo.minRangeLimit(), 1.0);
    EXPECT_EQ(combo.maxRangeLimit(), 2.0);
    EXPECT_EQ(combo.toolTip(), QStringLiteral("Range: 1.0..2.0"));
}

// The expected page steps fit the larger of twice the increment and five percent of the span:
// 0..10 with 0.1 gives 0.5, and 0..1000 with 40 gives 80 against 50.
TEST(DoubleSpinBox, WithoutIncrementHasNoButtonsAndPageStepIsAFifthOfTheIncrementsOrFivePercent)
{
    DoubleSpinBox linear(nullptr, GenApi::Linear);
    EXPECT_EQ(linear.spinBox()->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    EXPECT_TRUE(linear.spinBox()->isAccelerated());
    EXPECT_EQ(linear.spinBox()->minimum(), std::numeric_limits<double>::lowest());
    linear.initControls(0.0, 10.0, 4.0, 0.1);
    EXPECT_DOUBLE_EQ(linear.spinBox()->pageStep(), 0.5);
    EXPECT_EQ(linear.spinBox()->value(), 4.0);
    EXPECT_EQ(linear.increment(), 0.1);
    EXPECT_EQ(linear.spinBox()->singleStep(), 1.0) << "the increment is stored, not the spin box's step";
    EXPECT_EQ(linear.spinBox()->buttonSymbols(), QAbstractSpinBox::UpDownArrows);

    linear.setRangeStepAndIncrement(0.0, 1000.0, 40.0);
    EXPECT_DOUBLE_EQ(linear.spinBox()->pageStep(), 80.0);

    // An increment of 0 hides the buttons, and a later non-zero increment leaves them hidden.
    linear.setRangeStepAndIncrement(0.0, 10.0, 0.0);
    EXPECT_EQ(linear.spinBox()->buttonSymbols(), QAbstractSpinBox::NoButtons);
    linear.setRangeStepAndIncrement(0.0, 10.0, 1.0);
    EXPECT_EQ(linear.spinBox()->buttonSymbols(), QAbstractSpinBox::NoButtons) << "nothing shows them again";

    // A PureNumber box has no buttons from the start and margins of one pixel left and right.
    DoubleSpinBox pureNumber(nullptr, GenApi::PureNumber);
    EXPECT_EQ(pureNumber.spinBox()->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(pureNumber.contentsMargins(), QMargins(1, 0, 1, 0));
}

// The increment is left out of the tooltip when it formats as zero at the box's decimals: 0.1 at
// no decimals reads "0". The limits print trimmed, such as "0.0" at three decimals.
TEST(DoubleSpinBox, ToolTipLeavesOutAnIncrementThatIsZeroAtTheDecimals)
{
    struct Case {
        int decimals;
        double increment;
        const char* expected;
    };
    const Case cases[] = {
        {2, 0.1, "Range: 0.0..10.0 (Increment: 0.1)"},
        {0, 0.1, "Range: 0..10"},  // "0" at no decimals
        {3, 0.0, "Range: 0.0..10.0"},
        {1, 2.5, "Range: 0.0..10.0 (Increment: 2.5)"},
    };
    for (const Case& c : cases) {
        DoubleSpinBox box(nullptr, GenApi::Linear);
        box.setLocale(QLocale::c());
        box.setDecimals(c.decimals);
        box.initControls(0.0, 10.0, 1.0, c.increment);
        // The tooltip is rebuilt explicitly after the decimals and controls are set.
        box.updateToolTip();
        EXPECT_EQ(box.toolTip(), QString::fromLatin1(c.expected)) << c.decimals << " " << c.increment;
        EXPECT_EQ(box.spinBox()->toolTip(), box.toolTip());
    }

    // setMinimum and setMaximum leave the stored limits and the page step alone.
    DoubleSpinBox box(nullptr, GenApi::Linear);
    box.setLocale(QLocale::c());
    box.initControls(0.0, 10.0, 1.0, 0.1);
    box.setMaximum(20.0);
    EXPECT_EQ(box.maxRangeLimit(), 10.0);
    EXPECT_EQ(box.maximum(), 20.0);
    EXPECT_DOUBLE_EQ(box.spinBox()->pageStep(), 0.5);
}

// Values are printed in fixed notation with the set number of decimals, rounded (0.126 at two
// decimals is "0.13"), trailing zeros trimmed down to one decimal, the locale's decimal mark and
// no group separators, so German gives "1234567,125" and not "1.234.567,125".
TEST(VeldoQtDoubleSpinBox, TextFromValueIsFixedTrimmedAndWithoutGroupSeparators)
{
    struct Case {
        double value;
        int decimals;
        const char* c;
        const char* german;
    };
    const Case cases[] = {
        {1.5, 3, "1.5", "1,5"},
        {2.0, 2, "2.0", "2,0"},
        {1234567.125, 3, "1234567.125", "1234567,125"},
        {-0.25, 4, "-0.25", "-0,25"},
        {7.0, 0, "7", "7"},
        {0.126, 2, "0.13", "0,13"},
    };
    VeldoQtDoubleSpinBox box;
    // The range is wide enough that no case value is clamped.
    box.setRange(-1e9, 1e9);
    for (const Case& c : cases) {
        box.setDecimals(c.decimals);
        box.setLocale(QLocale::c());
        EXPECT_EQ(box.textFromValue(c.value), QString::fromLatin1(c.c));
        box.setLocale(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(box.textFromValue(c.value), QString::fromLatin1(c.german));
    }
}

// Exposes the button rectangles of the style.
class ButtonSpinBox : public VeldoQtDoubleSpinBox {
public:
    // Fills a style option from the box's current state and asks the style for the sub-control's
    // rectangle, so the click lands on the up or down button wherever the active style draws it.
    QPoint centreOf(QStyle::SubControl button)
    {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, button, this).center();
    }
};

// A wheel notch reports 1 or −1, a notch with Ctrl held reports 10, and clicks on the up and down
// buttons report 1 and −1, while the value stays at 50.
TEST(VeldoQtDoubleSpinBox, StepsFromWheelAndButtonsAreOnlyReported)
{
    ButtonSpinBox box;
    box.setRange(0.0, 100.0);
    box.setValue(50.0);
    box.resize(120, 30);
    box.show();
    QSignalSpy steps(&box, &VeldoQtDoubleSpinBox::stepTriggered);

    sendWheel(box, 120);
    sendWheel(box, -120);
    sendWheel(box, 120, Qt::ControlModifier);
    for (QStyle::SubControl button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, box.centreOf(button));
        QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, box.centreOf(button));
    }
    QList<int> reported;
    for (const QList<QVariant>& arguments : steps) {
        reported << arguments.at(0).toInt();
    }
    EXPECT_EQ(reported, (QList<int>{1, -1, 10, 1, -1}));
    EXPECT_EQ(box.value(), 50.0) << "the spin box never steps its own value";
}

}  // namespace
