// The value editor of integer nodes shown as text (every representation but Linear and
// Logarithmic): a frameless line edit holding the node's own text form, with the node's
// range as tooltip. It neither validates nor aligns: the text goes to the node unchanged
// (FromString with verification) when the view ends editing, so parsing, range and
// increment checks are the node's. It never changes its enabled state.
#pragma once

#include "AbstractItemEditor.h"

#include <QLineEdit>

class IntEditor : public QLineEdit, public AbstractItemEditor {
    Q_OBJECT

public:
    explicit IntEditor(QWidget* parent = nullptr);

    // A node that is not readable shows "<not readable>". The tooltip is the range,
    // "Range: 0x<min>..0x<max>" for HexNumber and "Range: <min>..<max>" otherwise, with the
    // limits saturated to 32 bits; Boolean, IPV4Address and MACAddress nodes get none.
    void setEditorData(GenApi::INode* pNode) override;
    // The text, as a QString.
    QVariant editorData() override;
};
