// What every value editor of the feature tree is besides its Qt widget: the delegate feeds
// it a node and takes back the value to write.
//
// An editor derives first from its widget class and second from this interface. It owns no
// node (the node map does) and is refreshed through setEditorData for as long as its row's
// editor is open. Rules every editor keeps:
// - setEditorData loads value, range, increment, enabled state and tooltip from the node;
//   a node of the wrong interface, or none, gives a warning and leaves the widget as it is.
// - "Readable" means RO or RW, "writable" WO or RW (GenApi::IsReadable, IsWritable). An
//   editor is enabled exactly when its node is writable, and calls setEnabled only when
//   that state changes.
// - A refresh never emits the editor's commit signal; only the user's changes do.
// - The editor writes no committed value itself: editorData() goes to the model, which
//   writes it and reports a failed write. It goes only when the user changed the value
//   (takeUserChange): the view also commits an editor that merely loses the focus or is
//   torn down, as when the camera goes away, and that must write nothing.
// - A value that cannot be read shows as none (no entry, an empty field), never as a
//   value the node does not hold.
// - Failures are warnings (ExceptionReport.h), never dialogs; no exception leaves an editor.
#pragma once

#include <QVariant>

namespace GenApi {
class INode;
}

class AbstractItemEditor {
public:
    virtual void setEditorData(GenApi::INode* pNode) = 0;
    // The value the delegate hands to the model for writing; an invalid QVariant writes
    // nothing.
    virtual QVariant editorData() = 0;
    virtual ~AbstractItemEditor() = default;

    // Whether the user changed the value since the editor last handed one over; the change
    // counts as handed over with this call.
    bool takeUserChange()
    {
        const bool changed = userChanged_;
        userChanged_ = false;
        return changed;
    }

protected:
    AbstractItemEditor() = default;
    AbstractItemEditor(const AbstractItemEditor&) = default;
    AbstractItemEditor& operator=(const AbstractItemEditor&) = default;

    // Called by the editor when the user changed its value, before its commit signal.
    void noteUserChange() { userChanged_ = true; }

private:
    bool userChanged_ = false;
};
