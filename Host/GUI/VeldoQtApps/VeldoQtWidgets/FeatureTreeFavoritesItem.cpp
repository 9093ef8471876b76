/*
 * Gives the Favorites row fixed answers: it is always shown, reports Beginner visibility and RW
 * access, and counts as a category in column 0, while its text, identity and other roles come from
 * FeatureTreeItem. Its flags add drop support to the base flags.
 */
#include "FeatureTreeFavoritesItem.h"

#include "FeatureTreeRoles.h"

FeatureTreeFavoritesItem::FeatureTreeFavoritesItem(const QString& text, IFeatureTreeModelExtension* model,
                                                   const QString& prefix, FeatureTreeItem* parent)
    : FeatureTreeItem(text, model, false, prefix, QStringLiteral("FavoritesTopLevel"), parent, false)
{
}

QVariant FeatureTreeFavoritesItem::data(int column, int role) const
{
    if (column == 0 && role == FeatureTreeRole::IsCategory) {
        return true;
    }
    return FeatureTreeItem::data(column, role);
}

bool FeatureTreeFavoritesItem::ShowMe(int) const
{
    return true;
}

GenApi::EAccessMode FeatureTreeFavoritesItem::accessMode() const
{
    // With RW here, the base flags always mark column 1 editable, whatever the row's editor kind.
    return GenApi::RW;
}

int FeatureTreeFavoritesItem::visibility() const
{
    return GenApi::Beginner;
}

Qt::ItemFlags FeatureTreeFavoritesItem::flags(int column) const
{
    // The base already gives column 0 selectable, drag and enabled; only the drop flag is new.
    Qt::ItemFlags flags = FeatureTreeItem::flags(column) | Qt::ItemIsEnabled;
    if (column == 0) {
        flags |= Qt::ItemIsDropEnabled;
    }
    return flags;
}

QVariant FeatureTreeFavoritesItem::foreground() const
{
    // The default text colour.
    return {};
}
