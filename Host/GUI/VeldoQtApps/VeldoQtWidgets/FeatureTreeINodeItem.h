// A feature tree row that wraps one GenApi node: its name and value texts, its tool tip,
// its editor kind, its flags and visibility from the node's access mode and visibility, the
// write of an edited value, and its children, which the model creates the first time they
// are counted.
//
// Unless it repeats a node shown elsewhere, a row made from a node watches it through a
// node callback. The callback runs on whichever thread changed the node, inside the node
// map's lock: it pulls a value outside the node's limits back to the nearest limit, and
// otherwise announces the change with nodeUpdated, which reaches the model's GUI thread
// queued when it comes from another thread.
//
// The node is held by safe pointers: when its node map is destroyed under the row, the row
// behaves as one without node. Asked for its column-0 display text or a node role, such a
// row throws LogicalErrorException "NULL pointer dereferenced"; everything else takes its
// no-node answer.
#pragma once

#include "FeatureTreeItem.h"
#include "SafePointer.h"

#include <GenApi/Interfaces.h>

class SearchHighlighter;

class FeatureTreeINodeItem : public FeatureTreeItem {
    Q_OBJECT

public:
    // A feature row: its text is the node's display name.
    FeatureTreeINodeItem(GenApi::INode* node, IFeatureTreeModelExtension* model, bool prefixed, const QString& prefix,
                         const QString& name, FeatureTreeItem* parent, bool elsewhere, bool utf8);
    // A row with a text of its own and no node callback (a node map's root row).
    FeatureTreeINodeItem(GenApi::INode* node, const QString& text, IFeatureTreeModelExtension* model, bool prefixed,
                         const QString& prefix, const QString& name, FeatureTreeItem* parent, bool elsewhere,
                         bool utf8);
    ~FeatureTreeINodeItem() override;

    // Null when the row has no node or its node map is gone.
    GenApi::INode* node() const { return node_.get(); }
    // Marks search matches in the tool tip; not owned.
    void setHighlighter(SearchHighlighter* highlighter) { highlighter_ = highlighter; }
    SearchHighlighter* highlighter() const { return highlighter_; }
    // The translation context of the node's texts, from the node map's kind; empty when
    // the map names none.
    const QString& nodeMapKind() const { return nodeMapKind_; }
    bool writesUtf8() const { return utf8_; }

    // The editor kind of a node (EditorKind); Failed for null or when reading it fails.
    static int editorType(GenApi::INode* node);
    // The node callback.
    void onUpdateNode(GenApi::INode* changed);

    int childCount() override;
    QVariant data(int column, int role) const override;
    // Writes column 1's edited value to the node. Lets GenApi's exceptions through.
    void setData(int column, const QVariant& value, int role) override;
    bool hasChildren() const override;
    bool ShowMe(int level) const override;
    GenApi::EAccessMode accessMode() const override;
    int visibility() const override;
    Qt::ItemFlags flags(int column) const override;
    QVariant foreground() const override;
    bool valueUnreadable() const override { return valueUnreadable_; }

signals:
    // The node changed. The row is -1 when the change came from another thread, where the
    // tree may be changing: the receiver looks the row up.
    void nodeUpdated(int row, FeatureTreeINodeItem* item);

private:
    void setUpNode();
    void registerCallback();
    GenApi::INode& requireNode() const { return *node_; }
    bool isCategory() const;
    QString displayText() const;
    QString valueText() const;
    QVariant editText() const;
    QVariant toolTipHtml() const;
    // Runs a read of the value and notes whether it failed. A failure is written to the log
    // once, when the value becomes unreadable, not at every paint while it stays so.
    template <class Read>
    void readValue(Read read) const;

    CSafePointer<GenApi::INode> node_;
    CSafePointer<GenApi::IValue> value_;
    GenApi::CallbackHandleType callbackHandle_ = 0;
    bool utf8_;
    // Set only while the callback corrects the value; the map's lock serialises it.
    bool adjusting_ = false;
    QString nodeMapKind_;
    SearchHighlighter* highlighter_ = nullptr;
    // GUI thread, like every read of the value texts.
    mutable bool valueUnreadable_ = false;
};
