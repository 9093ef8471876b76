// Filling the tree: a node map's root row, and the rows below a node row, made the first
// time a view counts them. Normally a category's rows are its features; with node debugging
// every node's rows are the nodes its pointer properties name, so that the links between
// nodes can be walked.
//
// Children are made inside Qt's row count: nothing thrown by GenApi leaves here. A child
// that cannot be made is left out with a warning, and so is a link to a node the node map
// does not have.
#include "FeatureTreeModel.h"

#include "ExceptionReport.h"
#include "FeatureTreeINodeItem.h"
#include "NodeDebug.h"

#include <GenApi/AccessMode.h>

#include <QStringList>

using namespace GenApi;

namespace {

const QString featurePrefix = QStringLiteral("<pFeature>");

QString fromGenApi(const GenICam::gcstring& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

GenICam::gcstring toGenApi(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return GenICam::gcstring(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// A tab-separated list of a property's values or attributes, without empty parts.
QStringList splitAtTabs(const GenICam::gcstring& text)
{
    return fromGenApi(text).split(QLatin1Char('\t'), Qt::SkipEmptyParts);
}

// A pointer property names other nodes: "pValue", "pFeature", "pSelecting" and the like.
bool isLinkProperty(const GenICam::gcstring& name)
{
    return name.size() > 1 && name.c_str()[0] == 'p';
}

// Links whose rows repeat a node shown elsewhere, whatever node they start from: following
// them would walk the tree backwards or sideways.
bool linksElsewhere(const QString& property)
{
    return property == QLatin1String("pDependent") || property == QLatin1String("pTerminal") ||
           property == QLatin1String("pSelecting");
}

QString rowName(const QString& role, INode& node)
{
    return QStringLiteral("%1*%2").arg(role, fromGenApi(node.GetName()));
}

}  // namespace

void FeatureTreeModel::addNodeMap(INodeMap* nodeMap, const QString& rootName, const QString& roleName, bool utf8)
{
    utf8_ = utf8;
    if (!nodeMap) {
        writeWarning("addNodeMap", QStringLiteral("No node map to add as '%1'").arg(rootName));
        return;
    }
    INode* rootNode = nullptr;
    try {
        rootNode = nodeMap->GetNode("Root");
    } catch (...) {
        reportFailure(tr("Failed to get the node 'Root' from the node map"), std::current_exception());
        return;
    }
    // A node map without "Root" still gets its row; the row answers its node roles with
    // the model's one-time failure report.
    auto rootRow = std::make_unique<FeatureTreeINodeItem>(rootNode, rootName, this, false, QStringLiteral("Root"),
                                                          roleName + QStringLiteral("*Root"), rootItem_.get(), false,
                                                          false);
    FeatureTreeINodeItem* row = rootRow.get();
    adoptNodeItem(row);
    row->setSpanned(true);
    row->setRichText(false);
    // Known before any view sees the row: a view that counts the row's children on the
    // layout change makes rows named after the role.
    addNodeMapEntry(nodeMap, roleName);
    emit layoutAboutToBeChanged();
    rootItem_->appendChild(rootRow.release());
    updatePersistentRows();
    emit layoutChanged();

    updateFavorites(nodeMap, roleName);
    childCountOf(row);
    warnOnException(
        "addNodeMap", [&] { nodeMap->InvalidateNodes(); },
        [] { return QStringLiteral("Failed to refresh the feature values."); });
    updateFlaggedItems();
}

void FeatureTreeModel::fetchChildren(FeatureTreeItem* item, bool isValueFeature)
{
    auto* nodeItem = dynamic_cast<FeatureTreeINodeItem*>(item);
    if (!nodeItem || !nodeItem->node()) {
        return;
    }
    std::vector<std::unique_ptr<FeatureTreeINodeItem>> rows;
    warnOnException(
        "fetchChildren",
        [&] {
            const QString role = roleNameOfNodeMap(nodeItem->node()->GetNodeMap());
            rows = isNodeDebugEnabled() ? makeLinkRows(*nodeItem, role, isValueFeature)
                                        : makeFeatureRows(*nodeItem, role);
        },
        [nodeItem] { return QStringLiteral("Failed to create the rows below '%1'").arg(nodeItem->text()); });
    if (rows.empty()) {
        return;
    }
    for (const auto& row : rows) {
        adoptNodeItem(row.get());
        row->setSpanned(false);
        row->setRichText(false);
    }
    // Rows are made for a row the views know; one outside the tree, or one a view is counting
    // right now, only keeps them.
    const int first = item->FeatureTreeItem::childCount();
    const bool announced = !viewCounting_ && isInTree(item) && item->row() >= 0;
    if (announced) {
        beginInsertRows(createIndex(item, 0), first, first + static_cast<int>(rows.size()) - 1);
    }
    for (auto& row : rows) {
        item->appendChild(row.release());
    }
    if (announced) {
        endInsertRows();
    }
}

std::vector<std::unique_ptr<FeatureTreeINodeItem>> FeatureTreeModel::makeFeatureRows(FeatureTreeINodeItem& item,
                                                                                    const QString& role)
{
    std::vector<std::unique_ptr<FeatureTreeINodeItem>> rows;
    INode* node = item.node();
    auto* category = dynamic_cast<ICategory*>(node);
    if (!category || !IsReadable(node->GetAccessMode())) {
        return rows;
    }
    FeatureList_t features;
    category->GetFeatures(features);
    rows.reserve(features.size());
    for (IValue* feature : features) {
        warnOnException(
            "fetchChildren",
            [&] {
                INode* child = feature ? feature->GetNode() : nullptr;
                if (!child || !child->IsFeature()) {
                    return;
                }
                rows.push_back(std::make_unique<FeatureTreeINodeItem>(child, this, false, featurePrefix,
                                                                      rowName(role, *child), &item, false, utf8_));
            },
            [&item] { return QStringLiteral("Failed to create a feature row of '%1'").arg(item.text()); });
    }
    return rows;
}

std::vector<std::unique_ptr<FeatureTreeINodeItem>> FeatureTreeModel::makeLinkRows(FeatureTreeINodeItem& item,
                                                                                 const QString& role,
                                                                                 bool isValueFeature)
{
    std::vector<std::unique_ptr<FeatureTreeINodeItem>> rows;
    INode* node = item.node();
    INodeMap* nodeMap = node->GetNodeMap();
    const QString nodeName = fromGenApi(node->GetName());
    gcstring_vector names;
    node->GetPropertyNames(names);
    for (const GenICam::gcstring& name : names) {
        if (!isLinkProperty(name)) {
            continue;
        }
        const QString property = fromGenApi(name);
        GenICam::gcstring values;
        GenICam::gcstring attributes;
        bool read = false;
        warnOnException(
            "fetchChildren", [&] { read = node->GetProperty(name, values, attributes); },
            [&] { return QStringLiteral("Failed to read the property %1 of '%2'").arg(property, nodeName); });
        if (!read) {
            continue;
        }
        const QStringList targets = splitAtTabs(values);
        const QStringList attributeParts = splitAtTabs(attributes);
        const bool isFeatureLink = property == QLatin1String("pFeature");
        const bool elsewhere = isValueFeature || linksElsewhere(property);
        for (int i = 0; i < targets.size(); ++i) {
            warnOnException(
                "fetchChildren",
                [&] {
                    INode* linked = nodeMap->GetNode(toGenApi(targets[i]));
                    if (!linked) {
                        writeWarning("fetchChildren",
                                     QStringLiteral("%1 of '%2' names the node '%3', which the node map does not have; "
                                                    "the link is not shown")
                                         .arg(property, nodeName, targets[i]));
                        return;
                    }
                    const QString prefix = i < attributeParts.size()
                                               ? QStringLiteral("<%1 [%2]>").arg(property, attributeParts[i])
                                               : QStringLiteral("<%1>").arg(property);
                    rows.push_back(std::make_unique<FeatureTreeINodeItem>(linked, this, !isFeatureLink, prefix,
                                                                          rowName(role, *linked), &item, elsewhere,
                                                                          utf8_));
                },
                [&] { return QStringLiteral("Failed to create the %1 row '%2' of '%3'").arg(property, targets[i], nodeName); });
        }
    }
    return rows;
}
