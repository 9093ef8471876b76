// Filling the tree: a node map's root row and the children of node rows. Only the node map
// is remembered so far (for polling, refreshing and its role name); its rows are not made
// yet.
#include "FeatureTreeModel.h"

void FeatureTreeModel::addNodeMap(GenApi::INodeMap* nodeMap, const QString&, const QString& roleName, bool utf8)
{
    utf8_ = utf8;
    addNodeMapEntry(nodeMap, roleName);
}

void FeatureTreeModel::fetchChildren(FeatureTreeItem*, bool) {}
