/*
 * Holds the rows behind the feature tree model. Each row owns its children through unique_ptr and
 * mirrors that ownership in its QObject parent; adopt, insertChild, takeChild and deleteChildren
 * keep parentItem_, the QObject parent and children_ in step. The base answers data, flags,
 * visibility and foreground with defaults that node-backed and special rows override through the
 * virtual calls made here. The row named by hintName gets no flags and no elsewhere placeholder.
 * findByName, findByData and contains walk the tree depth-first, a row before its children.
 */
#include "FeatureTreeItem.h"

#include "FeatureTreeRoles.h"

#include <GenApi/AccessMode.h>
#include <GenICam/GCException.h>

#include <QHash>
#include <QPalette>

#include <algorithm>

namespace {

const QString hintName = QStringLiteral("Dummy");

}  // namespace

FeatureTreeItem::FeatureTreeItem(const QString& text, IFeatureTreeModelExtension* model, bool prefixed,
                                 const QString& prefix, const QString& name, FeatureTreeItem* parent, bool elsewhere)
    : QObject(parent),
      text_(text),
      prefix_(prefix),
      name_(name),
      parentItem_(parent),
      editorKind_(EditorKind::Default),
      prefixed_(prefixed),
      elsewhere_(elsewhere),
      model_(model)
{
}

FeatureTreeItem::~FeatureTreeItem()
{
    deleteChildren();
}

void FeatureTreeItem::deleteChildren()
{
    // The list is empty before the first child goes, so no row sees a half-destroyed sibling.
    auto doomed = std::move(children_);
    children_.clear();
    doomed.clear();
}

int FeatureTreeItem::childCount()
{
    return childrenCount();
}

QVariant FeatureTreeItem::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0) {
            // Example: prefix "Cam1" with text "Gain" displays "Cam1 Gain".
            return prefixed_ ? QStringLiteral("%1 %2").arg(prefix_, text_) : text_;
        }
        // Column 1 of an elsewhere row shows the placeholder, except on the hint row.
        if (column == 1 && elsewhere_ && name_ != hintName) {
            return tr("<already displayed elsewhere>");
        }
        return {};
    case Qt::EditRole:
        // Goes through the virtual data, so column 1's edit value is whatever display text a
        // subclass gives.
        return column == 1 ? data(column, Qt::DisplayRole) : QVariant();
    case Qt::ToolTipRole:
        return toolTip();
    case Qt::ForegroundRole:
        // Calls the virtual foreground, so a subclass picks the colour, for columns 0 and 1 only.
        return column == 0 || column == 1 ? foreground() : QVariant();
    case FeatureTreeRole::Name:
    case FeatureTreeRole::ItemName:
        return name_;
    case FeatureTreeRole::IsCategory:
        return false;
    case FeatureTreeRole::Visibility:
        return ownVisibility_;
    case FeatureTreeRole::Identity:
        // Rows without a node are identified by a hash of their name, so two such rows with the
        // same name share an identity.
        return qHash(name_, 0);
    case FeatureTreeRole::Prefixed:
        return prefixed_;
    case FeatureTreeRole::Spanned:
        return spanned_;
    case FeatureTreeRole::RichText:
        return richText_;
    case FeatureTreeRole::ShownAtGuru:
        // Uses the virtual ShowMe, so each subclass's visibility rule decides.
        return ShowMe(GenApi::Guru);
    default:
        return {};
    }
}

void FeatureTreeItem::setData(int, const QVariant&, int) {}

int FeatureTreeItem::row() const
{
    // A root row reports 0, and a row missing from its parent's list gives -1; the search is
    // linear in the number of siblings.
    if (!parentItem_) {
        return 0;
    }
    const auto& siblings = parentItem_->children_;
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [this](const std::unique_ptr<FeatureTreeItem>& sibling) { return sibling.get() == this; });
    return found == siblings.end() ? -1 : static_cast<int>(found - siblings.begin());
}

bool FeatureTreeItem::hasChildren() const
{
    // Elsewhere rows never report children, even when they hold some.
    return !elsewhere_ && !children_.empty();
}

bool FeatureTreeItem::ShowMe(int level) const
{
    return level >= ownVisibility_;
}

GenApi::EAccessMode FeatureTreeItem::accessMode() const
{
    return GenApi::NA;
}

int FeatureTreeItem::visibility() const
{
    return ownVisibility_;
}

Qt::ItemFlags FeatureTreeItem::flags(int column) const
{
    // The hint row is neither selectable nor enabled.
    if (name_ == hintName) {
        return Qt::NoItemFlags;
    }
    if (elsewhere_) {
        return Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    switch (column) {
    case 0:
        return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    case 1: {
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        const int kind = editorKind();
        // These are the kinds hasPersistentEditor excludes; they are editable only when the
        // virtual accessMode is writable, and the base's NA never is. Every other kind, Failed
        // included, is always marked editable.
        const bool editorOnlyWhileEditing =
            kind == EditorKind::IntegerField || kind == EditorKind::String || kind == EditorKind::Default;
        if (!editorOnlyWhileEditing || GenApi::IsWritable(accessMode())) {
            flags |= Qt::ItemIsEditable;
        }
        return flags;
    }
    default:
        return Qt::ItemIsEnabled;
    }
}

QVariant FeatureTreeItem::foreground() const
{
    return greyBrush();
}

const QBrush& FeatureTreeItem::greyBrush()
{
    // Built once, on first use, from a default-constructed QPalette's disabled text colour.
    static const QBrush brush = QPalette().brush(QPalette::Disabled, QPalette::Text);
    return brush;
}

const QBrush& FeatureTreeItem::normalBrush()
{
    static const QBrush brush = QPalette().brush(QPalette::Active, QPalette::Text);
    return brush;
}

FeatureTreeItem* FeatureTreeItem::child(int i) const
{
    // Any index outside 0 to childrenCount()-1, negative ones included, gives null.
    return i >= 0 && i < childrenCount() ? children_[static_cast<size_t>(i)].get() : nullptr;
}

void FeatureTreeItem::adopt(FeatureTreeItem* item)
{
    item->parentItem_ = this;
    if (item->parent() != this) {
        item->setParent(this);
    }
}

void FeatureTreeItem::appendChild(FeatureTreeItem* item)
{
    insertChild(item, childrenCount());
}

void FeatureTreeItem::insertChild(FeatureTreeItem* item, int position)
{
    if (!item) {
        return;
    }
    adopt(item);
    // The position is clamped: -3 inserts first, and 99 in a list of 4 inserts at 4, last.
    const int at = std::clamp(position, 0, childrenCount());
    children_.insert(children_.begin() + at, std::unique_ptr<FeatureTreeItem>(item));
}

std::unique_ptr<FeatureTreeItem> FeatureTreeItem::takeChild(int i)
{
    // An invalid index returns null and leaves the list unchanged.
    if (!child(i)) {
        return nullptr;
    }
    std::unique_ptr<FeatureTreeItem> taken = std::move(children_[static_cast<size_t>(i)]);
    children_.erase(children_.begin() + i);
    // The caller owns it now: no QObject parent may delete it as well.
    taken->setParent(nullptr);
    taken->parentItem_ = nullptr;
    return taken;
}

bool FeatureTreeItem::contains(const FeatureTreeItem* item) const
{
    // True for the row itself or any row below it, searched depth-first.
    if (item == this) {
        return true;
    }
    return std::any_of(children_.begin(), children_.end(),
                       [item](const std::unique_ptr<FeatureTreeItem>& child) { return child->contains(item); });
}

FeatureTreeItem* FeatureTreeItem::findByName(const QString& name)
{
    if (name_ == name) {
        return this;
    }
    for (const auto& child : children_) {
        if (FeatureTreeItem* found = child->findByName(name)) {
            return found;
        }
    }
    return nullptr;
}

FeatureTreeItem* FeatureTreeItem::findByData(int role, const QVariant& value)
{
    bool matches = false;
    try {
        matches = data(0, role) == value;
    } catch (...) {
        // A row that cannot answer (its node is gone) matches nothing.
    }
    if (matches) {
        return this;
    }
    for (const auto& child : children_) {
        if (FeatureTreeItem* found = child->findByData(role, value)) {
            return found;
        }
    }
    return nullptr;
}

bool FeatureTreeItem::hasPersistentEditor() const
{
    const int kind = editorKind();
    // Every kind except IntegerField, String and Default keeps an editor: a FloatSlider row has
    // one, an IntegerField row does not.
    return kind != EditorKind::IntegerField && kind != EditorKind::String && kind != EditorKind::Default;
}
