// The value editor of boolean nodes: a check box without text. A click toggles it and
// emits clicked(bool), which the delegate commits at once as "1" or "0". A value that
// cannot be read shows as the partly checked state; a click from there checks the box.
#pragma once

#include "AbstractItemEditor.h"

#include <QCheckBox>

class CheckBoxEditor : public QCheckBox, public AbstractItemEditor {
    Q_OBJECT

public:
    explicit CheckBoxEditor(QWidget* parent = nullptr);

    // The node's value and enabled state. A node that is not a boolean is ignored; one
    // that cannot be read shows no value (partly checked), with a warning.
    void setEditorData(GenApi::INode* pNode) override;
    // "1" when checked, "0" when not.
    QVariant editorData() override;

protected:
    void nextCheckState() override;
};
