// The value editor of Linear and Logarithmic integer nodes: a ComboSlider over the node's
// range and increment, saturated to 32 bits (a Logarithmic node's slider is linear too).
// Every change by the user emits valueChanged(int), which the delegate commits at once;
// refreshing from the node never does.
#pragma once

#include "AbstractItemEditor.h"
#include "ComboSlider.h"

class IntSliderEditor : public ComboSlider, public AbstractItemEditor {
    Q_OBJECT

public:
    explicit IntSliderEditor(QWidget* parent = nullptr);

    // Range, increment, value and enabled state from the node; the page step is
    // max(2 × increment, |range| / 20). A value outside the node's range is shown clamped,
    // with a warning at each refresh. A node that is not readable leaves the editor as it
    // was, with a warning.
    void setEditorData(GenApi::INode* pNode) override;
    // The slider's value, as an int.
    QVariant editorData() override;
};
