// The value editor of command nodes: a checkable "Execute" button that shows pressed while
// the command has not completed. Clicking the released button emits clicked(bool) and the
// delegate commits "1", which executes the command; clicking it while the command still
// runs commits nothing.
#pragma once

#include "AbstractItemEditor.h"
#include "SafePointer.h"

#include <GenApi/Interfaces.h>

#include <QToolButton>

class ToolButtonEditor : public QToolButton, public AbstractItemEditor {
    Q_OBJECT

public:
    explicit ToolButtonEditor(QWidget* parent = nullptr);

    // Pressed while the command is not done; enabled exactly when it is writable. A node
    // that is not a command is ignored.
    void setEditorData(GenApi::INode* pNode) override;
    // "1" when the button was checked by the click being committed, else an invalid
    // QVariant; afterwards the button shows the command's state again.
    QVariant editorData() override;

private:
    CSafePointer<GenApi::ICommand> command_;
};
