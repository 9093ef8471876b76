#include "CheckBoxEditor.h"

#include "ExceptionReport.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Interfaces.h>

CheckBoxEditor::CheckBoxEditor(QWidget* parent) : QCheckBox(parent) {}

void CheckBoxEditor::setEditorData(GenApi::INode* pNode)
{
    auto* boolean = dynamic_cast<GenApi::IBoolean*>(pNode);
    if (!boolean) {
        return;
    }
    warnOnException(
        "setEditorData",
        [&] {
            // No readability test first: a node that cannot be read throws, and that is
            // reported below with the box left as it was.
            const bool checked = boolean->GetValue(false, false);
            const bool writable = GenApi::IsWritable(pNode);
            setChecked(checked);
            if (isEnabled() != writable) {
                setEnabled(writable);
            }
        },
        [&] {
            return QString::asprintf("!! Failed to initialize checkbox data for node %s", pNode->GetName().c_str());
        });
}

QVariant CheckBoxEditor::editorData()
{
    return QVariant(isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}
