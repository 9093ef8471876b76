/*
 * Registers a GenApi callback on the node at construction, forwards each call for that node as
 * nodeUpdated(), and deregisters in the destructor; callback_ stays 0 when there was no node or
 * registration failed.
 */
#include "ControlHelper.h"

#include "ExceptionReport.h"
#include "ViewerLogCategories.h"

#include <GenApi/NodeCallback.h>

#include <log4cpp/Category.hh>

#include <cinttypes>
#include <cstdint>

ControlHelper::ControlHelper(GenApi::INode* pNode, QObject* parent) : QObject(parent)
{
    if (!pNode) {
        writeCritical("ControlHelper",
                      QStringLiteral("ControlHelper:ControlHelper: Got NULL pointer as pNode argument????"));
        return;
    }
    node_ = pNode;
    warnOnException(
        "ControlHelper",
        [&] {
            // The lambda captures this, so the callback must be deregistered before the object
            // goes; a failed registration is reported as a warning and leaves callback_ at 0.
            callback_ = GenApi::Register(
                pNode,
                [this](GenApi::INode* node) {
                    try {
                        onNodeCallback(node);
                    } catch (...) {
                        // Nothing may leave a GenApi callback.
                    }
                },
                GenApi::cbPostInsideLock);
        },
        [] { return QStringLiteral("Failed to register callback"); });
}

ControlHelper::~ControlHelper()
{
    GenApi::INode* node = node_.get();
    // Nothing to undo when registration never happened or the node pointer reads as null.
    if (!node || callback_ == 0) {
        return;
    }
    warnOnException(
        "~ControlHelper",
        [&] {
            GenApi::Deregister(callback_);
            viewerLogCategories().sequence->debug("ControlHelper::~ControlHelper() DeRegisterCallback %" PRIxPTR,
                                                  reinterpret_cast<uintptr_t>(node));
        },
        [] { return QStringLiteral("Failed to deregister the callback:"); });
}

void ControlHelper::onNodeCallback(GenApi::INode* node)
{
    // Calls for any other node are ignored.
    if (node && node == node_.get()) {
        emit nodeUpdated();
    }
}
