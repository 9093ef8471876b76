// A frameless line edit bound to one GenICam node, kept apart from the feature tree (whose
// string features use the delegate's default editor). It shows the node's text, follows
// changes of the node from any thread, and writes the text back when editing finishes; it
// is read-only unless the node is writable. A refused write is reported to the user.
#pragma once

#include "ControlHelper.h"
#include "SafePointer.h"

#include <GenApi/Interfaces.h>

#include <QLineEdit>

class StringControl : public QLineEdit {
    Q_OBJECT

public:
    explicit StringControl(GenApi::INode* pNode, QWidget* parent = nullptr);

protected slots:
    void updateWidget();
    void updateNode();

private:
    ControlHelper helper_;
    CSafePointer<GenApi::INode> node_;
};
