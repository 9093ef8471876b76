/*
 * Keeps a spin box and a slider on one value. The slider holds it, and each slider change passes
 * through onSliderValueChanged, which aligns the value, copies it to the spin box and emits
 * valueChanged. A finished spin-box edit is pushed into the slider and takes that same path. The
 * setters run under UpdateSuspension, which clears updateEnabled_ while the slider reacts, so a
 * refresh emits no valueChanged; rangeChanged and the tooltip follow each range change.
 */
#include "ComboSlider.h"

#include "ExceptionReport.h"
#include "SpinBoxLayout.h"
#include "VeldoQtSpinBox.h"

#include <QSlider>

#include <cstdint>
#include <exception>

namespace {

// Clears a widget's update flag for one call and restores what it was.
class UpdateSuspension {
public:
    // Restores the saved value instead of setting true, so a nested suspension, or an update
    // disabled through enableUpdate, stays as it was.
    explicit UpdateSuspension(bool& flag) : flag_(flag), saved_(flag) { flag_ = false; }
    ~UpdateSuspension() { flag_ = saved_; }
    UpdateSuspension(const UpdateSuspension&) = delete;
    UpdateSuspension& operator=(const UpdateSuspension&) = delete;

private:
    bool& flag_;
    bool saved_;
};

}  // namespace

ComboSlider::ComboSlider(QWidget* parent)
    : QWidget(parent), slider_(new QSlider(Qt::Horizontal, this)), spinBox_(new VeldoQtSpinBox(this))
{
    editBoxWidth_ = defaultEditBoxWidth(*spinBox_);
    layOutSpinBoxAndSlider(*this, *spinBox_, *slider_, editBoxWidth_);
    connect(slider_, &QSlider::valueChanged, this, &ComboSlider::onSliderValueChanged);
    connect(spinBox_, &QAbstractSpinBox::editingFinished, this, &ComboSlider::onComboBoxEditingFinished);
    updateToolTip();
}

int ComboSlider::value() const { return slider_->value(); }
int ComboSlider::minimum() const { return slider_->minimum(); }
int ComboSlider::maximum() const { return slider_->maximum(); }
int ComboSlider::singleStep() const { return slider_->singleStep(); }
int ComboSlider::pageStep() const { return slider_->pageStep(); }

int ComboSlider::alignedValue(int value) const
{
    const int clamped = qBound(slider_->minimum(), value, slider_->maximum());
    const int step = spinBox_->singleStep();
    if (step == 0) {
        return clamped;
    }
    // 64 bits: the distance between two ints does not fit in one.
    const int64_t offset = static_cast<int64_t>(clamped) - spinBox_->minimum();
    // Moves down onto the grid: with minimum 10 and step 4, value 23 gives offset 13, and 13 % 4 =
    // 1, so the result is 22.
    return static_cast<int>(clamped - offset % step);
}

void ComboSlider::setValue(int value)
{
    UpdateSuspension suspension(updateEnabled_);
    // The slider's valueChanged reaches onSliderValueChanged at once while the flag is clear, so
    // the spin box follows but nothing is emitted; an unchanged value sends no signal at all.
    slider_->setValue(alignedValue(value));
}

void ComboSlider::setMinimum(int min)
{
    {
        UpdateSuspension suspension(updateEnabled_);
        // A new minimum may clamp the slider's value, and that valueChanged is suppressed too;
        // rangeChanged below is emitted after the flag is restored.
        slider_->setMinimum(min);
        spinBox_->setMinimum(min);
    }
    emit rangeChanged(min, spinBox_->maximum());
    updateToolTip();
}

void ComboSlider::setMaximum(int max)
{
    {
        UpdateSuspension suspension(updateEnabled_);
        slider_->setMaximum(max);
        spinBox_->setMaximum(max);
    }
    emit rangeChanged(spinBox_->minimum(), max);
    updateToolTip();
}

void ComboSlider::setRange(int min, int max)
{
    {
        UpdateSuspension suspension(updateEnabled_);
        slider_->setRange(min, max);
        spinBox_->setRange(min, max);
    }
    emit rangeChanged(min, max);
    updateToolTip();
}

void ComboSlider::setRangeAndStep(int min, int max, int singleStep)
{
    {
        UpdateSuspension suspension(updateEnabled_);
        // The spin box gets its grid first because alignedValue reads step and minimum from it, so
        // any clamping the slider does below is aligned on the new grid.
        spinBox_->setSingleStep(singleStep);
        spinBox_->setMinimum(min);
        spinBox_->setMaximum(max);
        slider_->setSingleStep(singleStep);
        slider_->setMinimum(min);
        slider_->setMaximum(max);
    }
    emit rangeChanged(min, max);
    updateToolTip();
}

void ComboSlider::setSingleStep(int singleStep)
{
    slider_->setSingleStep(singleStep);
    spinBox_->setSingleStep(singleStep);
    updateToolTip();
}

void ComboSlider::setPageStep(int pageStep)
{
    slider_->setPageStep(pageStep);
    spinBox_->setPageStep(pageStep);
    updateToolTip();
}

void ComboSlider::setEditBoxWidth(int width)
{
    editBoxWidth_ = width;
    spinBox_->setMinimumWidth(width);
}

void ComboSlider::enableUpdate(bool enable)
{
    updateEnabled_ = enable;
}

void ComboSlider::onSliderValueChanged(int val)
{
    const int aligned = alignedValue(val);
    if (spinBox_->value() != aligned) {
        spinBox_->setValue(aligned);
    }
    // Example: minimum 0, step 5, dragged to 7 gives aligned 5; the slider is set to 5 and the
    // nested call emits valueChanged(5), so one value is emitted, not two.
    if (aligned != val) {
        // The slider's next valueChanged comes back here with the aligned value.
        slider_->setValue(aligned);
        return;
    }
    if (updateEnabled_) {
        emit valueChanged(val);
    }
}

void ComboSlider::onComboBoxEditingFinished()
{
    const int value = spinBox_->value();
    const int aligned = alignedValue(value);
    // A typed value off the grid is corrected in the spin box; the slider then carries the change,
    // and it emits nothing when it already stood on that value.
    if (aligned != value) {
        spinBox_->setValue(aligned);
    }
    slider_->setValue(aligned);
}

void ComboSlider::updateToolTip()
{
    try {
        const int step = spinBox_->singleStep();
        // Step 1 shows only the range; for example 0..100 with step 5 shows "Range: 0..100
        // (Increment: 5)".
        const QString text = step == 1 ? tr("Range: %1..%2").arg(spinBox_->minimum()).arg(spinBox_->maximum())
                                       : tr("Range: %1..%2 (Increment: %3)")
                                             .arg(spinBox_->minimum())
                                             .arg(spinBox_->maximum())
                                             .arg(step);
        setToolTip(text);
    } catch (const std::exception& exception) {
        writeWarning("updateToolTip", QString::asprintf("Error creating tooltip text! Err='%s'", exception.what()));
    }
}
