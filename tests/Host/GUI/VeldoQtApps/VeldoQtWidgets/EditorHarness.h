// Stands in for the feature tree's model and delegate around one value editor: every
// change of the node refreshes the editor through a queued call, as the model's
// dataChanged reaches it, and commit() writes editorData() the way a feature row does
// (IFloat::SetValue for floats, FromString otherwise; an invalid value writes nothing).
#pragma once

#include "AbstractItemEditor.h"

#include <GenApi/Interfaces.h>
#include <GenApi/NodeCallback.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>

class EditorHarness {
public:
    EditorHarness(QObject& editorObject, AbstractItemEditor& editor, GenApi::INode* node)
        : editorObject_(&editorObject), editor_(editor), node_(node)
    {
        callback_ = GenApi::Register(node, [this](GenApi::INode*) {
            QPointer<QObject> target = editorObject_;
            QMetaObject::invokeMethod(
                editorObject_.data(),
                [this, target] {
                    if (target) {
                        ++refreshes_;
                        editor_.setEditorData(node_);
                    }
                },
                Qt::QueuedConnection);
        });
        editor_.setEditorData(node_);
    }
    ~EditorHarness() { GenApi::Deregister(callback_); }
    EditorHarness(const EditorHarness&) = delete;
    EditorHarness& operator=(const EditorHarness&) = delete;

    // What the delegate's commit slot leads to. Failures stay with the caller.
    void commit()
    {
        const QVariant value = editor_.editorData();
        if (!value.isValid()) {
            return;
        }
        if (auto* floatNode = dynamic_cast<GenApi::IFloat*>(node_)) {
            floatNode->SetValue(value.toDouble(), true);
        } else if (auto* valueNode = dynamic_cast<GenApi::IValue*>(node_)) {
            valueNode->FromString(GenICam::gcstring(value.toString().toStdString()), true);
        }
    }

    // Runs the refreshes queued so far.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    int refreshes() const { return refreshes_; }

private:
    QPointer<QObject> editorObject_;
    AbstractItemEditor& editor_;
    GenApi::INode* node_;
    GenApi::CallbackHandleType callback_ = 0;
    int refreshes_ = 0;
};
