// The Favorites row: a plain row that is always shown, reads as a writable category and
// accepts dropped features in its name column. Its children are the user's favourites.
#pragma once

#include "FeatureTreeItem.h"

class FeatureTreeFavoritesItem : public FeatureTreeItem {
    Q_OBJECT

public:
    // Named "FavoritesTopLevel".
    FeatureTreeFavoritesItem(const QString& text, IFeatureTreeModelExtension* model, const QString& prefix,
                             FeatureTreeItem* parent);

    QVariant data(int column, int role) const override;
    bool ShowMe(int level) const override;
    GenApi::EAccessMode accessMode() const override;
    int visibility() const override;
    Qt::ItemFlags flags(int column) const override;
    QVariant foreground() const override;
};
