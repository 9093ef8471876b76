// An integer spin box beside a slider, both over one range and one grid: values lie on
// minimum, minimum + step, minimum + 2 step, and so on. A change by the user in either part
// ends in one valueChanged(int) of the aligned value: every slider position while dragging,
// every spin-box step, and a typed value when its editing finishes. The slots that set
// value or range emit no valueChanged, so refreshing from a node never commits it back.
#pragma once

#include <QWidget>

class QSlider;
class VeldoQtSpinBox;

class ComboSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(int pageStep READ pageStep WRITE setPageStep)
    Q_PROPERTY(int editBoxWidth READ editBoxWidth WRITE setEditBoxWidth)

public:
    explicit ComboSlider(QWidget* parent = nullptr);

    // Read from the slider.
    int value() const;
    int minimum() const;
    int maximum() const;
    int singleStep() const;
    int pageStep() const;
    int editBoxWidth() const { return editBoxWidth_; }
    bool isUpdateEnabled() const { return updateEnabled_; }

    // Rebuilds the range tooltip from the current state.
    virtual void updateToolTip();

    QSlider* slider() const { return slider_; }
    VeldoQtSpinBox* spinBox() const { return spinBox_; }

signals:
    void valueChanged(int value);
    void rangeChanged(int min, int max);

public slots:
    virtual void setValue(int value);
    virtual void setMinimum(int min);
    virtual void setMaximum(int max);
    virtual void setRange(int min, int max);
    virtual void setRangeAndStep(int min, int max, int singleStep);
    virtual void setSingleStep(int singleStep);
    // In value units for the slider; the spin box's page keys move it times the single step.
    virtual void setPageStep(int pageStep);
    void setEditBoxWidth(int width);
    // While disabled, valueChanged is not emitted.
    void enableUpdate(bool enable);

protected slots:
    void onComboBoxEditingFinished();
    void onSliderValueChanged(int val);

private:
    // `value` clamped to the slider's range and moved down onto the spin box's grid.
    int alignedValue(int value) const;

    QSlider* slider_;
    VeldoQtSpinBox* spinBox_;
    int editBoxWidth_;
    bool updateEnabled_ = true;
};
