#include "CheckBoxEditor.h"

#include "ExceptionReport.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Interfaces.h>

CheckBoxEditor::CheckBoxEditor(QWidget* parent) : QCheckBox(parent)
{
    connect(this, &QCheckBox::clicked, this, [this] { noteUserChange(); });
}

void CheckBoxEditor::setEditorData(GenApi::INode* pNode)
{
    auto* boolean = dynamic_cast<GenApi::IBoolean*>(pNode);
    if (!boolean) {
        return;
    }
    bool read = false;
    warnOnException(
        "setEditorData",
        [&] {
            // No readability test first: a node that cannot be read throws, and that is
            // reported below.
            const bool checked = boolean->GetValue(false, false);
            read = true;
            const bool writable = GenApi::IsWritable(pNode);
            setTristate(false);
            setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            if (isEnabled() != writable) {
                setEnabled(writable);
            }
        },
        [&] {
            return QString::asprintf("!! Failed to initialize checkbox data for node %s", pNode->GetName().c_str());
        });
    if (!read) {
        setCheckState(Qt::PartiallyChecked);
    }
}

void CheckBoxEditor::nextCheckState()
{
    // The partly checked state only says that there is no value; the user picks one of two.
    if (checkState() == Qt::PartiallyChecked) {
        setTristate(false);
        setCheckState(Qt::Checked);
        return;
    }
    QCheckBox::nextCheckState();
}

QVariant CheckBoxEditor::editorData()
{
    return QVariant(isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}
