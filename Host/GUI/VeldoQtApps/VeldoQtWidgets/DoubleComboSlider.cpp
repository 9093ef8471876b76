/*
 * Implements the pair of a floating-point spin box and an integer slider. The constructor builds
 * both children, lays them out and routes spin-box steps and focus changes into slots.
 * Floating-point setters go to the spin box and record the range limits. Integer setters go to the
 * slider and emit rangeChanged with the range the slider actually kept. Range and precision
 * changes rebuild one tooltip shared by all three widgets. setPageStep reads the stored integer
 * increment, so the compound setters store the increment before they compute the page.
 */
#include "DoubleComboSlider.h"

#include "ExceptionReport.h"
#include "NumberFormatting.h"
#include "SaturateToInt32.h"
#include "SpinBoxEventCatcher.h"
#include "SpinBoxLayout.h"
#include "VeldoQtDoubleSpinBox.h"

#include <QSlider>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

DoubleComboSlider::DoubleComboSlider(QWidget* parent)
    : QWidget(parent),
      slider_(new QSlider(Qt::Horizontal, this)),
      spinBox_(new VeldoQtDoubleSpinBox(this)),
      eventCatcher_(new SpinBoxEventCatcher(this))
{
    // With the whole int range, a value set before the real range, as initControls does, is not
    // clamped by the slider.
    slider_->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // editBoxWidth_ has no default initializer, so it must be set here before the layout call
    // reads it.
    editBoxWidth_ = defaultEditBoxWidth(*spinBox_);
    layOutSpinBoxAndSlider(*this, *spinBox_, *slider_, editBoxWidth_);
    spinBox_->setAccelerated(true);
    // The catcher reports focus in and out of the spin box, which onSpinBoxFocusEventTriggered
    // turns into the update flag.
    spinBox_->installEventFilter(eventCatcher_);
    connect(spinBox_, &VeldoQtDoubleSpinBox::stepTriggered, this, &DoubleComboSlider::onSpinBoxStepTriggered);
    connect(eventCatcher_, &SpinBoxEventCatcher::focusEvent, this, &DoubleComboSlider::onSpinBoxFocusEventTriggered);
}

int DoubleComboSlider::intValue() const { return slider_->value(); }
int DoubleComboSlider::intMinimum() const { return slider_->minimum(); }
int DoubleComboSlider::intMaximum() const { return slider_->maximum(); }
double DoubleComboSlider::minimum() const { return spinBox_->minimum(); }
double DoubleComboSlider::maximum() const { return spinBox_->maximum(); }
double DoubleComboSlider::value() const { return spinBox_->value(); }
int DoubleComboSlider::decimals() const { return spinBox_->decimals(); }

void DoubleComboSlider::setValue(double value)
{
    // Only the spin box changes; the slider is left for a subclass to move.
    spinBox_->showValue(value);
}

void DoubleComboSlider::setIntValue(int value)
{
    slider_->setValue(value);
}

void DoubleComboSlider::setMinimum(double min)
{
    // The limit is kept as given, so minRangeLimit() can differ from the spin box's minimum once
    // the spin box rounds it to its decimals.
    minRangeLimit_ = min;
    spinBox_->setMinimum(min);
    updateToolTip();
}

void DoubleComboSlider::setMaximum(double max)
{
    maxRangeLimit_ = max;
    spinBox_->setMaximum(max);
    updateToolTip();
}

void DoubleComboSlider::setRange(double min, double max)
{
    minRangeLimit_ = min;
    maxRangeLimit_ = max;
    spinBox_->setRange(min, max);
    updateToolTip();
}

void DoubleComboSlider::setDecimals(int decimals)
{
    spinBox_->setDecimals(decimals);
    updateToolTip();
}

void DoubleComboSlider::setIntMinimum(int min)
{
    slider_->setMinimum(min);
    updateToolTip();
    // The slider's maximum is sent as it is now, since setMinimum may have raised it to keep the
    // range valid.
    emit rangeChanged(slider_->minimum(), slider_->maximum());
}

void DoubleComboSlider::setIntMaximum(int max)
{
    slider_->setMaximum(max);
    updateToolTip();
    emit rangeChanged(slider_->minimum(), slider_->maximum());
}

void DoubleComboSlider::setIntRange(int min, int max)
{
    slider_->setRange(min, max);
    updateToolTip();
    emit rangeChanged(slider_->minimum(), slider_->maximum());
}

void DoubleComboSlider::setIntIncrement(int intIncrement)
{
    intIncrement_ = intIncrement;
}

void DoubleComboSlider::setPageStep()
{
    // 64 bits: the span of the full int range and twice a large increment overflow an int.
    const int64_t minimum = slider_->minimum();
    const int64_t span = static_cast<int64_t>(slider_->maximum()) - minimum;
    // Example: range -5..95 with increment 7 gives a span of 100 and max(14, 5) = 14. The next
    // line subtracts (14 + 5) % 7 = 5, which leaves a page of 9.
    int64_t page = std::max<int64_t>(2 * static_cast<int64_t>(intIncrement_), (span < 0 ? -span : span) / 20);
    // A zero increment would divide by zero, so alignment is skipped then and when the slider has
    // no single step.
    if (slider_->singleStep() != 0 && intIncrement_ != 0) {
        page -= (page - minimum) % intIncrement_;
    }
    // The 64-bit page is clamped into int before the slider takes it.
    slider_->setPageStep(saturateToInt32(page));
    updateToolTip();
}

void DoubleComboSlider::setRangeStepAndIncrement(double minRangeLimit, double maxRangeLimit, int intIncrement)
{
    setRange(minRangeLimit, maxRangeLimit);
    setIntIncrement(intIncrement);
    setPageStep();
}

void DoubleComboSlider::setRangeStepAndIncrement(int minIntRangeLimit, int maxIntRangeLimit, int intIncrement)
{
    setIntRange(minIntRangeLimit, maxIntRangeLimit);
    setIntIncrement(intIncrement);
    setPageStep();
}

void DoubleComboSlider::initControls(double minRangeLimit, double maxRangeLimit, int value, int minIntRangeLimit,
                                     int maxIntRangeLimit, int intIncrement)
{
    setRange(minRangeLimit, maxRangeLimit);
    // setRangeStepAndIncrement never sets the slider's single step, so it is given here;
    // setPageStep aligns only when it is non-zero.
    slider_->setSingleStep(intIncrement);
    setIntValue(value);
    setRangeStepAndIncrement(minIntRangeLimit, maxIntRangeLimit, intIncrement);
}

void DoubleComboSlider::onSpinBoxStepTriggered(int steps)
{
    const int64_t value = slider_->value();
    // A step turns updates back on, so the subclass shows the stepped value even while the spin
    // box keeps the focus.
    updateEnabled_ = true;
    int64_t target = 0;
    // A step of exactly ±10 stands for a page key. Example: value 100 with page step 50 goes to
    // 150. A step of 3 with increment 5 goes to 115 instead.
    if (steps == 10) {
        target = value + slider_->pageStep();
    } else if (steps == -10) {
        target = value - slider_->pageStep();
    } else {
        target = value + static_cast<int64_t>(steps) * intIncrement_;
    }
    // The sum is formed in 64 bits and clamped to int, so a step near INT_MAX stops at INT_MAX
    // instead of wrapping. The slider then clamps the value to its own range.
    slider_->setValue(saturateToInt32(target));
}

void DoubleComboSlider::onSpinBoxFocusEventTriggered(bool hasFocus)
{
    spinBoxHasFocus_ = hasFocus;
    // Focus in stops outside refreshes so they do not overwrite typing; focus out allows them
    // again.
    updateEnabled_ = !hasFocus;
}

void DoubleComboSlider::setEditBoxWidth(int width)
{
    editBoxWidth_ = width;
    spinBox_->setMinimumWidth(width);
}

void DoubleComboSlider::enableUpdate(bool enable)
{
    updateEnabled_ = enable;
}

void DoubleComboSlider::updateToolTip()
{
    // If building the text throws, a warning is written and the old tooltips stay.
    try {
        const int precision = spinBox_->decimals();
        const QLocale widgetLocale = locale();
        // The spin box's current limits are used, not the stored range limits.
        const QString text = tr("Range: %1..%2")
                                 .arg(formatDouble(spinBox_->minimum(), precision, ffTrimZeros, widgetLocale),
                                      formatDouble(spinBox_->maximum(), precision, ffTrimZeros, widgetLocale));
        slider_->setToolTip(text);
        spinBox_->setToolTip(text);
        setToolTip(text);
    } catch (const std::exception& exception) {
        writeWarning("updateToolTip", QString::asprintf("Error creating tooltip text! Err='%s'", exception.what()));
    }
}
