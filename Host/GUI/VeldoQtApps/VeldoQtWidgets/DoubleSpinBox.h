// A floating-point spin box alone, for a float node. It does not step its own value: its
// owner reads the increment and the spin box's page step and writes the node on each
// stepTriggered of the spin box. A float without increment gets no step buttons, and a
// PureNumber float none from the start.
//
// The update flag gates refreshes from outside as in DoubleComboSlider: cleared while the
// spin box has the keyboard focus, set again on focus out.
#pragma once

#include <QWidget>

class SpinBoxEventCatcher;
class VeldoQtDoubleSpinBox;

class DoubleSpinBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(double increment READ increment WRITE setIncrement)
    Q_PROPERTY(int editBoxWidth READ editBoxWidth WRITE setEditBoxWidth)

public:
    // `representation` is the node's GenApi::ERepresentation.
    DoubleSpinBox(QWidget* parent, int representation);

    // The spin box's.
    double minimum() const;
    double maximum() const;
    int decimals() const;

    double increment() const { return increment_; }
    int editBoxWidth() const { return editBoxWidth_; }
    // The range last given through setRange.
    double minRangeLimit() const { return minRangeLimit_; }
    double maxRangeLimit() const { return maxRangeLimit_; }
    bool spinBoxHasFocus() const { return spinBoxHasFocus_; }
    bool isUpdateEnabled() const { return updateEnabled_; }

    // Rebuilds the range tooltip from the current state.
    virtual void updateToolTip();

    VeldoQtDoubleSpinBox* spinBox() const { return spinBox_; }

public slots:
    virtual void setValue(double value);
    // These three leave the stored range limits as they are.
    virtual void setMinimum(double min);
    virtual void setMaximum(double max);
    virtual void setDecimals(int decimals);
    // Stored only: the spin box's own single step stays.
    virtual void setIncrement(double increment);
    virtual void setRange(double min, double max);
    // The spin box's page step: max(2 × increment, 5 % of the stored range).
    virtual void setPageStep();
    // An increment of 0 removes the step buttons; nothing here shows them again. The
    // tooltip is rebuilt by setRange, before the increment is stored: the owner calls
    // updateToolTip afterwards.
    virtual void setRangeStepAndIncrement(double minRangeLimit, double maxRangeLimit, double increment);
    virtual void initControls(double minRangeLimit, double maxRangeLimit, double value, double increment);
    void onSpinBoxFocusEventTriggered(bool hasFocus);
    void setEditBoxWidth(int width);
    void enableUpdate(bool enable);

private:
    VeldoQtDoubleSpinBox* spinBox_;
    SpinBoxEventCatcher* eventCatcher_;
    double increment_ = 0.0;
    double minRangeLimit_;
    double maxRangeLimit_;
    int editBoxWidth_ = 0;
    bool updateEnabled_ = false;
    bool spinBoxHasFocus_ = false;
};
