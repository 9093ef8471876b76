// A floating-point spin box beside an integer slider, for a float node and its integer
// alias. The two parts are not coupled here; a subclass decides how they relate. Spin-box
// steps move the slider: ±1 by the integer increment, page keys by the slider's page step.
//
// The update flag gates refreshes from outside: it is cleared while the spin box has the
// keyboard focus and set again by focus out or by a step, so that a subclass refreshes
// without overwriting what the user types.
#pragma once

#include <QWidget>

class QSlider;
class SpinBoxEventCatcher;
class VeldoQtDoubleSpinBox;

class DoubleComboSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int intValue READ intValue WRITE setIntValue)
    Q_PROPERTY(int intMinimum READ intMinimum WRITE setIntMinimum)
    Q_PROPERTY(int intMaximum READ intMaximum WRITE setIntMaximum)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(int intIncrement READ intIncrement WRITE setIntIncrement)
    Q_PROPERTY(int editBoxWidth READ editBoxWidth WRITE setEditBoxWidth)

public:
    explicit DoubleComboSlider(QWidget* parent = nullptr);

    // The slider's.
    int intValue() const;
    int intMinimum() const;
    int intMaximum() const;
    // The spin box's.
    double minimum() const;
    double maximum() const;
    double value() const;
    int decimals() const;

    int intIncrement() const { return intIncrement_; }
    int editBoxWidth() const { return editBoxWidth_; }
    // The range last given through setRange, setMinimum or setMaximum.
    double minRangeLimit() const { return minRangeLimit_; }
    double maxRangeLimit() const { return maxRangeLimit_; }
    bool spinBoxHasFocus() const { return spinBoxHasFocus_; }
    bool isUpdateEnabled() const { return updateEnabled_; }

    // Rebuilds the range tooltip from the current state.
    virtual void updateToolTip();

    QSlider* slider() const { return slider_; }
    VeldoQtDoubleSpinBox* spinBox() const { return spinBox_; }

signals:
    void rangeChanged(int min, int max);

public slots:
    virtual void setValue(double value);
    virtual void setIntValue(int value);
    virtual void setMinimum(double min);
    virtual void setIntMinimum(int min);
    virtual void setMaximum(double max);
    virtual void setIntMaximum(int max);
    virtual void setDecimals(int decimals);
    virtual void setRange(double min, double max);
    virtual void setIntRange(int min, int max);
    // Stored only: the slider's step on spin-box steps and the grid of the page step.
    virtual void setIntIncrement(int intIncrement);
    // max(2 × integer increment, |slider range| / 20), aligned down to the increment grid
    // from the slider's minimum.
    virtual void setPageStep();
    virtual void setRangeStepAndIncrement(double minRangeLimit, double maxRangeLimit, int intIncrement);
    virtual void setRangeStepAndIncrement(int minIntRangeLimit, int maxIntRangeLimit, int intIncrement);
    // The value goes to the slider before its range: the slider's initial full range keeps
    // it intact on first use.
    virtual void initControls(double minRangeLimit, double maxRangeLimit, int value, int minIntRangeLimit,
                              int maxIntRangeLimit, int intIncrement);
    void onSpinBoxStepTriggered(int steps);
    void onSpinBoxFocusEventTriggered(bool hasFocus);
    void setEditBoxWidth(int width);
    void enableUpdate(bool enable);

private:
    QSlider* slider_;
    VeldoQtDoubleSpinBox* spinBox_;
    SpinBoxEventCatcher* eventCatcher_;
    int editBoxWidth_;
    int intIncrement_ = 0;
    double minRangeLimit_ = 0.0;
    double maxRangeLimit_ = 0.0;
    bool spinBoxHasFocus_ = false;
    bool updateEnabled_ = false;
};
