// One row of the feature tree. This plain kind carries only texts and flags: the invisible
// root, the Search row, favourite placeholders and the favourites hint. Node rows
// (FeatureTreeINodeItem) and the Favorites row (FeatureTreeFavoritesItem) derive from it.
//
// A row owns its children; it is also their QObject parent. The model asks rows what their
// two columns (0 "Feature", 1 "Value") show per role (FeatureTreeRoles.h), whether they are
// visible at a user level and editable, and with which editor kind. GUI thread only.
#pragma once

#include <GenApi/Types.h>

#include <QBrush>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class IFeatureTreeModelExtension;

class FeatureTreeItem : public QObject {
    Q_OBJECT

public:
    FeatureTreeItem(const QString& text, IFeatureTreeModelExtension* model, bool prefixed, const QString& prefix,
                    const QString& name, FeatureTreeItem* parent, bool elsewhere);
    ~FeatureTreeItem() override;

    void deleteChildren();
    virtual int childCount();
    // Throws for a node row whose node is gone when a node role is asked (the model reports it).
    virtual QVariant data(int column, int role) const;
    virtual void setData(int column, const QVariant& value, int role);
    // Position in the parent's children; 0 without a parent, -1 when the parent does not list it.
    int row() const;
    FeatureTreeItem* parentItem() { return parentItem_; }
    const FeatureTreeItem* parentItem() const { return parentItem_; }
    IFeatureTreeModelExtension* model() { return model_; }
    const IFeatureTreeModelExtension* model() const { return model_; }
    virtual int editorKind() const { return editorKind_; }
    virtual bool hasChildren() const;
    // Whether the row is shown at the user level.
    virtual bool ShowMe(int level) const;
    virtual GenApi::EAccessMode accessMode() const;
    virtual int visibility() const;
    void setVisibility(int level) { ownVisibility_ = level; }
    virtual Qt::ItemFlags flags(int column) const;
    virtual QVariant foreground() const;
    // The last read of the row's value failed (its text is then "<error!>").
    virtual bool valueUnreadable() const { return false; }

    const QString& text() const { return text_; }
    void setText(const QString& text) { text_ = text; }
    const QString& name() const { return name_; }
    const QString& prefix() const { return prefix_; }
    // Longer HTML text for the widget's help pane.
    QString description() const { return description_.value_or(QString()); }
    void setDescription(const QString& description) { description_ = description; }
    bool hasDescription() const { return description_ && !description_->isEmpty(); }
    QString toolTip() const { return toolTip_.value_or(QString()); }
    void setToolTip(const QString& toolTip) { toolTip_ = toolTip; }

    // Null when i is out of range.
    FeatureTreeItem* child(int i) const;
    // The row takes the child.
    void appendChild(FeatureTreeItem* item);
    void insertChild(FeatureTreeItem* item, int position);
    // Removes the child and hands it to the caller; null when i is out of range.
    std::unique_ptr<FeatureTreeItem> takeChild(int i);
    // True for this row and every row below it that was created.
    bool contains(const FeatureTreeItem* item) const;
    // The first row, depth first from this one, with that name, or whose column 0 answers
    // the role with that value; null when none.
    FeatureTreeItem* findByName(const QString& name);
    FeatureTreeItem* findByData(int role, const QVariant& value);

    bool isPrefixed() const { return prefixed_; }
    bool isElsewhere() const { return elsewhere_; }
    bool isSpanned() const { return spanned_; }
    void setSpanned(bool spanned) { spanned_ = spanned; }
    bool isRichText() const { return richText_; }
    void setRichText(bool richText) { richText_ = richText; }
    bool isValueFeature() const { return isValueFeature_; }
    // The view keeps an editor open on the value cell of such rows.
    bool hasPersistentEditor() const;

protected:
    void setEditorKind(int kind) { editorKind_ = kind; }
    bool childrenFetched() const { return childrenFetched_; }
    void setChildrenFetched(bool fetched) { childrenFetched_ = fetched; }
    void setValueFeature(bool valueFeature) { isValueFeature_ = valueFeature; }
    int childrenCount() const { return static_cast<int>(children_.size()); }
    int ownVisibility() const { return ownVisibility_; }
    // The disabled and the normal text colour of a default palette.
    static const QBrush& greyBrush();
    static const QBrush& normalBrush();

private:
    void adopt(FeatureTreeItem* item);

    std::optional<QString> description_;
    QString text_;
    int ownVisibility_ = GenApi::_UndefinedVisibility;
    QString prefix_;
    QString name_;
    std::optional<QString> toolTip_;
    FeatureTreeItem* parentItem_;
    std::vector<std::unique_ptr<FeatureTreeItem>> children_;
    int editorKind_;
    bool childrenFetched_ = false;
    bool isValueFeature_ = false;
    bool prefixed_;
    bool spanned_ = false;
    bool elsewhere_;
    bool richText_ = false;
    IFeatureTreeModelExtension* model_;
};
