// Turns a node's GenApi callback into the Qt signal nodeUpdated(). The callback runs on
// whichever thread changed the node, inside its node map's lock, so the signal may come
// from any thread; receivers on the GUI thread get it queued.
#pragma once

#include "SafePointer.h"

#include <GenApi/Interfaces.h>

#include <QObject>

class ControlHelper : public QObject {
    Q_OBJECT

public:
    // A null node gives a critical message and no registration.
    explicit ControlHelper(GenApi::INode* pNode, QObject* parent = nullptr);
    ~ControlHelper() override;
    ControlHelper(const ControlHelper&) = delete;
    ControlHelper& operator=(const ControlHelper&) = delete;

signals:
    void nodeUpdated();

protected:
    // GenApi's callback: emits nodeUpdated() when `node` is the watched one.
    virtual void onNodeCallback(GenApi::INode* node);

private:
    CSafePointer<GenApi::INode> node_;
    GenApi::CallbackHandleType callback_ = 0;
};
