/*
 * Edits a command node as a checkable button. setEditorData binds the command and shows the button
 * checked while the command is not done. A click is reported through noteUserChange. editorData
 * reports whether the click left the button checked, then resets the button to the command's
 * state.
 */
#include "ToolButtonEditor.h"

#include "ExceptionReport.h"

#include <GenApi/AccessMode.h>

ToolButtonEditor::ToolButtonEditor(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(false);
    setText(tr("Execute"));
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setContentsMargins(0, 0, 0, 0);
    connect(this, &QToolButton::clicked, this, [this] { noteUserChange(); });
}

void ToolButtonEditor::setEditorData(GenApi::INode* pNode)
{
    auto* command = dynamic_cast<GenApi::ICommand*>(pNode);
    if (!command) {
        return;
    }
    warnOnException(
        "setEditorData",
        [&] {
            // The pointer is reassigned only when a different command arrives.
            if (command_.get() != command) {
                command_ = command;
            }
            setChecked(!command->IsDone(true));
            const bool writable = GenApi::IsWritable(pNode);
            if (isEnabled() != writable) {
                setEnabled(writable);
            }
        },
        [&] {
            return QString::asprintf("!! Failed to initialize button data for node %s", pNode->GetName().c_str());
        });
}

QVariant ToolButtonEditor::editorData()
{
    // This must be read before the reset below, which overwrites the state the click left.
    const bool wasChecked = isChecked();
    if (command_) {
        warnOnException(
            "editorData", [&] { setChecked(!command_->IsDone(true)); },
            [] { return QStringLiteral("!! Failed to set button state"); });
    }
    // A click on a released button leaves it checked and gives "1". A click while it is pressed
    // unchecks it and gives an invalid value.
    return wasChecked ? QVariant(QStringLiteral("1")) : QVariant();
}
