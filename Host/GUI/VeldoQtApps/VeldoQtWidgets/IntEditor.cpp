/*
 * Loads an integer node into a line edit: the node's own text form from ToString, and a range
 * tooltip whose form depends on the representation. Failures while reading the node are logged
 * through warnOnException and leave the text empty. editorData hands back the raw text, so the
 * node does the parsing.
 */
#include "IntEditor.h"

#include "ExceptionReport.h"
#include "SaturateToInt32.h"
#include "ViewerLogCategories.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Interfaces.h>

#include <log4cpp/Category.hh>

namespace {

// Names the representation for the debug log only; values not listed print as
// "_UndefinedRepresentation".
const char* representationName(GenApi::ERepresentation representation)
{
    switch (representation) {
    case GenApi::Linear:
        return "Linear";
    case GenApi::Logarithmic:
        return "Logarithmic";
    case GenApi::Boolean:
        return "Boolean";
    case GenApi::PureNumber:
        return "PureNumber";
    case GenApi::HexNumber:
        return "HexNumber";
    case GenApi::IPV4Address:
        return "IPV4Address";
    case GenApi::MACAddress:
        return "MACAddress";
    default:
        return "_UndefinedRepresentation";
    }
}

}  // namespace

IntEditor::IntEditor(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setContentsMargins(1, 0, 1, 0);
    // textEdited fires for typing only, not for setText, so loading a node never counts as the
    // user's change.
    connect(this, &QLineEdit::textEdited, this, [this] { noteUserChange(); });
}

void IntEditor::setEditorData(GenApi::INode* pNode)
{
    auto* integer = dynamic_cast<GenApi::IInteger*>(pNode);
    if (!integer) {
        // A wrong node kind leaves the text and tooltip untouched.
        writeWarning("setEditorData", QStringLiteral("setEditorData is called with non-integer node????"));
        return;
    }
    if (!GenApi::IsReadable(pNode)) {
        setText(tr("<not readable>"));
        setToolTip(QString());
        return;
    }
    bool read = false;
    warnOnException(
        "setEditorData",
        [&] {
            const int32_t min = saturateToInt32(integer->GetMin());
            const int32_t max = saturateToInt32(integer->GetMax());
            viewerLogCategories().misc->debug("IntEditor::setEditorData(%s)",
                                              representationName(integer->GetRepresentation()));
            switch (integer->GetRepresentation()) {
            case GenApi::Boolean:
            case GenApi::IPV4Address:
            case GenApi::MACAddress:
                // These forms are not plain numbers, so any validator set on this editor is
                // removed and the text is shown as the node formats it.
                setValidator(nullptr);
                setText(QString::fromUtf8(integer->ToString().c_str()));
                setToolTip(QString());
                break;
            case GenApi::HexNumber:
                setText(QString::fromUtf8(integer->ToString().c_str()));
                // The limits print in hex after saturation to 32 bits; for example, min 0 and max
                // 255 give "Range: 0x0..0xff".
                setToolTip(tr("Range: 0x%1..0x%2").arg(min, 0, 16).arg(max, 0, 16));
                break;
            case GenApi::Linear:
            case GenApi::Logarithmic:
            case GenApi::PureNumber:
                setText(QString::fromUtf8(integer->ToString().c_str()));
                setToolTip(tr("Range: %1..%2").arg(min).arg(max));
                break;
            // Other representations keep the previous text and tooltip but still count as read.
            default:
                break;
            }
            read = true;
        },
        [&] {
            return QString::asprintf("Failed to update the integer value editor for node %s",
                                     pNode->GetName().c_str());
        });
    if (!read) {
        // No value rather than the last one shown.
        setText(QString());
    }
}

QVariant IntEditor::editorData()
{
    return QVariant(text());
}
