// The value editor of float nodes: a DoubleSpinBox over the node's range, with the node's
// display precision as decimals and its increment as step.
//
// It writes in two ways. A step (arrow keys, page keys, wheel, buttons) writes the node at
// once: the node's value plus the increment, or plus the page step for page keys, within
// the node's limits; a node without increment cannot be stepped. A typed value is handed to
// the delegate when editing finishes (boxValueChanged), which writes editorData() through
// the model. While the user types, refreshes from the node wait (see FloatEditorSupport.h).
#pragma once

#include "DoubleSpinBox.h"
#include "FloatNodeEditor.h"

#include <GenApi/Interfaces.h>

class FloatEditor : public DoubleSpinBox, public float_editor::FloatNodeEditor<FloatEditor> {
    Q_OBJECT

public:
    // `representation` is the node's GenApi::ERepresentation: a PureNumber float has no
    // step buttons.
    FloatEditor(QWidget* parent, int representation);

    // "Range: <min>..<max>", with " (Increment: <inc>)" when there is one; in general
    // notation when a limit's magnitude exceeds 1e9.
    void updateToolTip() override;
    // The first call with a readable float binds the editor to it. Each call loads range,
    // increment, decimals, value and enabled state; a node whose limits are inverted or
    // whose value lies outside them leaves the editor as it was, with a warning. A node
    // that is not readable, or whose reads fail, leaves the field empty. The editor steps
    // whatever float it was given last.
    void setEditorData(GenApi::INode* pNode) override;

signals:
    // Editing finished (Return, Enter, the focus leaving): the delegate commits editorData()
    // when the user typed another value.
    void boxValueChanged();

public slots:
    void onSpinBoxEditingFinished();
    // Writes the node: ±increment per step, ±page step for ±10 (page keys).
    void onSpinBoxStepTriggered(int steps);

private:
    // The steps of a load that are this editor's own (FloatNodeEditor.h): the increment is
    // the float's, 0 without one.
    friend class float_editor::FloatNodeEditor<FloatEditor>;
    static float_editor::RefreshTexts refreshTexts();
    void bind(GenApi::INode* pNode);
    void initControlsFromNode();
    double readIncrement() const;
    double shownIncrement() const { return increment(); }
};
