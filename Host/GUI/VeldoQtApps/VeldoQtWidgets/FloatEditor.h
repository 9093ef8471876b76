// The value editor of float nodes: a DoubleSpinBox over the node's range, with the node's
// display precision as decimals and its increment as step.
//
// It writes in two ways. A step (arrow keys, page keys, wheel, buttons) writes the node at
// once: the node's value plus the increment, or plus the page step for page keys, within
// the node's limits; a node without increment cannot be stepped. A typed value is handed to
// the delegate when editing finishes (boxValueChanged), which writes editorData() through
// the model. While the user types, refreshes from the node wait (see FloatEditorSupport.h).
#pragma once

#include "AbstractItemEditor.h"
#include "DoubleSpinBox.h"
#include "FloatEditorRefresh.h"
#include "FloatEditorSupport.h"
#include "SafePointer.h"

#include <GenApi/Interfaces.h>

class FloatEditor : public DoubleSpinBox, public AbstractItemEditor {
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
    // that is not readable, or whose reads fail, leaves the field empty.
    void setEditorData(GenApi::INode* pNode) override;
    // The spin box's value within the node's current limits, as a double.
    QVariant editorData() override;

    // v within the node's current limits; v unchanged, with a warning, when they cannot be
    // read.
    double adjustRangeLimits(double v);

signals:
    // Editing finished (Return, Enter, the focus leaving): the delegate commits editorData()
    // when the user typed another value.
    void boxValueChanged();

public slots:
    void onSpinBoxEditingFinished();
    // Writes the node: ±increment per step, ±page step for ±10 (page keys).
    void onSpinBoxStepTriggered(int steps);

private:
    template <class Editor>
    friend void float_editor::refresh(Editor&, GenApi::INode*, float_editor::LoadedValue&,
                                      const float_editor::RefreshTexts&);

    void bind(GenApi::INode* pNode);
    // The steps of setEditorData that are this editor's own (FloatEditorRefresh.h): the
    // increment is the float's, 0 without one.
    void initControlsFromNode();
    double readIncrement() const;
    void checkIncrement(double) const {}
    double shownIncrement() const { return increment(); }

    CSafePointer<GenApi::IFloat> floatNode_;
    CSafePointer<GenApi::INode> node_;
    bool initialised_ = false;
    float_editor::LoadedValue loaded_;
};
