/*
 * Implements the lone floating-point spin box. The constructor places it in a margin-free layout
 * and opens it to every finite double. It also watches the spin box's focus through the event
 * catcher. Range and precision setters forward to the spin box and rebuild the tooltip.
 * setIncrement and setPageStep only touch the stored increment and the spin box's page step, which
 * the owner reads when it steps the node itself.
 */
#include "DoubleSpinBox.h"

#include "ExceptionReport.h"
#include "NumberFormatting.h"
#include "SpinBoxEventCatcher.h"
#include "VeldoQtDoubleSpinBox.h"

#include <GenApi/Types.h>

#include <QHBoxLayout>

#include <algorithm>
#include <exception>
#include <limits>

DoubleSpinBox::DoubleSpinBox(QWidget* parent, int representation)
    : QWidget(parent),
      spinBox_(new VeldoQtDoubleSpinBox(this)),
      eventCatcher_(new SpinBoxEventCatcher(this)),
      minRangeLimit_(std::numeric_limits<double>::lowest()),
      maxRangeLimit_(std::numeric_limits<double>::max())
{
    // One pixel on each side; the inner layout adds none.
    setContentsMargins(1, 0, 1, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spinBox_);
    // Until setRange is called, the stored limits and the spin box both span lowest() to max().
    spinBox_->setRange(minRangeLimit_, maxRangeLimit_);
    spinBox_->setAccelerated(true);
    // A PureNumber float is meant to be typed, so it gets no buttons whatever its increment.
    if (representation == GenApi::PureNumber) {
        spinBox_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    spinBox_->installEventFilter(eventCatcher_);
    connect(eventCatcher_, &SpinBoxEventCatcher::focusEvent, this, &DoubleSpinBox::onSpinBoxFocusEventTriggered);
}

double DoubleSpinBox::minimum() const { return spinBox_->minimum(); }
double DoubleSpinBox::maximum() const { return spinBox_->maximum(); }
int DoubleSpinBox::decimals() const { return spinBox_->decimals(); }

void DoubleSpinBox::setValue(double value)
{
    spinBox_->showValue(value);
}

void DoubleSpinBox::setMinimum(double min)
{
    spinBox_->setMinimum(min);
    updateToolTip();
}

void DoubleSpinBox::setMaximum(double max)
{
    spinBox_->setMaximum(max);
    updateToolTip();
}

void DoubleSpinBox::setDecimals(int decimals)
{
    spinBox_->setDecimals(decimals);
    updateToolTip();
}

void DoubleSpinBox::setIncrement(double increment)
{
    increment_ = increment;
}

void DoubleSpinBox::setRange(double min, double max)
{
    minRangeLimit_ = min;
    maxRangeLimit_ = max;
    spinBox_->setRange(min, max);
    updateToolTip();
}

void DoubleSpinBox::setPageStep()
{
    // Example: range 0..10 with increment 0.1 gives max(0.2, 0.5) = 0.5. With increment 1 it gives
    // 2.
    spinBox_->setPageStep(std::max(2 * increment_, 0.05 * (maxRangeLimit_ - minRangeLimit_)));
}

void DoubleSpinBox::setRangeStepAndIncrement(double minRangeLimit, double maxRangeLimit, double increment)
{
    setRange(minRangeLimit, maxRangeLimit);
    setIncrement(increment);
    setPageStep();
    // The comparison is exact: only an increment of exactly zero removes the buttons.
    if (increment == 0.0) {
        spinBox_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
}

void DoubleSpinBox::initControls(double minRangeLimit, double maxRangeLimit, double value, double increment)
{
    setValue(value);
    setRangeStepAndIncrement(minRangeLimit, maxRangeLimit, increment);
}

void DoubleSpinBox::onSpinBoxFocusEventTriggered(bool hasFocus)
{
    spinBoxHasFocus_ = hasFocus;
    // Focus in stops refreshes from outside; focus out allows them again.
    updateEnabled_ = !hasFocus;
}

void DoubleSpinBox::setEditBoxWidth(int width)
{
    editBoxWidth_ = width;
    spinBox_->setMinimumWidth(width);
}

void DoubleSpinBox::enableUpdate(bool enable)
{
    updateEnabled_ = enable;
}

void DoubleSpinBox::updateToolTip()
{
    try {
        const int precision = spinBox_->decimals();
        const QLocale widgetLocale = locale();
        const QString minimumText = formatDouble(spinBox_->minimum(), precision, ffTrimZeros, widgetLocale);
        const QString maximumText = formatDouble(spinBox_->maximum(), precision, ffTrimZeros, widgetLocale);
        const QString incrementText = formatDouble(increment_, precision, ffTrimZeros, widgetLocale);
        // The increment is tested after formatting at the shown precision. An increment of 0.001
        // at 2 decimals formats to zero, so the tooltip leaves the increment out.
        const QString text = widgetLocale.toDouble(incrementText) != 0.0
                                 ? tr("Range: %1..%2 (Increment: %3)").arg(minimumText, maximumText, incrementText)
                                 : tr("Range: %1..%2").arg(minimumText, maximumText);
        spinBox_->setToolTip(text);
        setToolTip(text);
    } catch (const std::exception& exception) {
        writeWarning("updateToolTip", QString::asprintf("Error creating tooltip text! Err='%s'", exception.what()));
    }
}
