// The Search and Favorites rows and the favourite operations. Not made yet: there are no
// such rows, and every favourite operation is refused.
#include "FeatureTreeModel.h"

void FeatureTreeModel::createTopLevelItems() {}

void FeatureTreeModel::resetFavorites() {}

void FeatureTreeModel::updateFavorites(GenApi::INodeMap*, const QString&) {}

bool FeatureTreeModel::addFavorite(GenApi::INode*, int)
{
    return false;
}

bool FeatureTreeModel::removeFavorite(const QModelIndex&)
{
    return false;
}

bool FeatureTreeModel::moveFavorite(bool, const QModelIndex&)
{
    return false;
}

bool FeatureTreeModel::canMoveFavorite(bool, const QModelIndex&) const
{
    return false;
}

bool FeatureTreeModel::canAddToFavorites(const QModelIndex&) const
{
    return false;
}

int FeatureTreeModel::favoriteIndexOf(const FeatureTreeItem*) const
{
    return -1;
}
