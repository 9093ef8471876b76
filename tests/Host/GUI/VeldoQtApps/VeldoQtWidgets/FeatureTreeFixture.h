// What the feature tree tests share: a node map with a node of every kind, built with the
// GenApi stand-in's builder, the fixture bases over it (a model of any type watched by
// QAbstractItemModelTester with fatal failures), and a model whose rows the test hangs under
// the root itself (as the tree's population will).
#pragma once

#include "FeatureTreeFavoritesItem.h"
#include "FeatureTreeINodeItem.h"
#include "FeatureTreeItem.h"
#include "FeatureTreeModel.h"
#include "FeatureTreeRoles.h"
#include "QStringPrinter.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QVariant>

#include <memory>
#include <ostream>
#include <stdexcept>

inline void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << (value.isValid() ? value.typeName() : "invalid") << '(' << value.toString().toStdString() << ')';
}

namespace feature_tree_test {

using namespace GenApi;

// Kinds of node maps as their node "Root" declares them.
constexpr intptr_t kGenICamKind = 1;

// Every kind of node the tree shows. Categories: Root > ImageFormat, Acquisition, Special,
// Limits; "Polled" is polled every 300 ms.
inline std::unique_ptr<CNodeMapImpl> buildNodeMap(intptr_t kind = kGenICamKind)
{
    CNodeMapBuilder b;
    auto& width = b.Integer("Width", 640);
    width.SetLimits(16, 1280, 16);
    width.SetUnit("px");
    width.SetDisplayName("Image Width");
    width.SetToolTip("Width of the image");
    width.SetDescription("The width of the image in pixels.");
    width.SetDocuURL("https://example.invalid/Width");
    b.Integer("Height", 480).SetLimits(1, 960, 1);
    b.Integer("Gain", 4).SetRepresentation(Logarithmic);
    b.Integer("Flag", 1).SetRepresentation(Boolean);
    b.Integer("Count", 7).SetRepresentation(PureNumber);
    b.Integer("Mask", 255).SetRepresentation(HexNumber);
    b.Integer("Address", 0xA9FE0001).SetRepresentation(IPV4Address);
    b.Integer("Mac", 0x0030531A2B3C).SetRepresentation(MACAddress);
    b.Category("ImageFormat", {"Width", "Height", "Gain", "Flag", "Count", "Mask", "Address", "Mac"});

    auto& exposure = b.Float("ExposureTime", 1000.0);
    exposure.SetLimits(10.0, 100000.0, 10.0);
    exposure.SetUnit("us");
    exposure.SetRepresentation(Linear);
    b.Float("Ratio", 0.5).SetLimits(0.0, 1.0);
    b.Float("AliasFloat", 2.0).SetRepresentation(Linear);
    b.Integer("AliasInt", 2);
    b.Alias("AliasFloat", "AliasInt");
    b.Enumeration("PixelFormat", {{"Mono8", 1, RO, Beginner},
                                  {"Mono16", 2, RO, Beginner},
                                  {"Mono12", 3, NA, Beginner},
                                  {"Raw", 4, RO, Guru}});
    b.Boolean("Enable", false);
    b.Command("Start");
    b.String("DeviceUserID", "cam");
    b.Register("LUT", 0x1000, 4);
    b.Category("Acquisition",
               {"ExposureTime", "Ratio", "AliasFloat", "AliasInt", "PixelFormat", "Enable", "Start", "DeviceUserID",
                "LUT"});

    b.Integer("Unimplemented", 1).SetAccessMode(NI);
    b.Integer("Unavailable", 2).SetAccessMode(NA);
    auto& writeOnly = b.Integer("WriteOnly", 3);
    writeOnly.SetAccessMode(WO);
    writeOnly.SetRepresentation(PureNumber);
    auto& readOnly = b.Integer("ReadOnly", 4);
    readOnly.SetAccessMode(RO);
    readOnly.SetRepresentation(PureNumber);
    b.Integer("ReadOnlyLinear", 5).SetAccessMode(RO);
    b.String("ReadOnlyText", "fixed").SetAccessMode(RO);
    b.Integer("ExpertFeature", 6).SetVisibility(Expert);
    b.Integer("GuruFeature", 7).SetVisibility(Guru);
    b.Integer("DeviceROOTId", 8);
    b.Integer("Hidden", 9).SetFeature(false);
    b.Category("Unreadable", {}).SetAccessMode(NA);
    b.Category("Special", {"Unimplemented", "Unavailable", "WriteOnly", "ReadOnly", "ReadOnlyLinear", "ReadOnlyText",
                           "ExpertFeature", "GuruFeature", "DeviceROOTId", "Hidden", "Unreadable"});

    b.Integer("Bounded", 50);
    b.Integer("BoundedMin", 0);
    b.Integer("BoundedMax", 100);
    b.Float("BoundedFloat", 5.0);
    b.Float("BoundedFloatMin", 0.0);
    b.Float("BoundedFloatMax", 10.0);
    b.Category("Limits", {"Bounded", "BoundedMin", "BoundedMax", "BoundedFloat", "BoundedFloatMin", "BoundedFloatMax"});

    b.Integer("Polled", 0).SetPollingTime(300);
    b.Category("Root", {"ImageFormat", "Acquisition", "Special", "Limits", "Polled"});
    b.RootUserData(reinterpret_cast<void*>(kind));

    auto& map = b.Map();
    auto* bounded = dynamic_cast<CIntegerNode*>(map.FindNode("Bounded"));
    bounded->SetMinNode(dynamic_cast<IInteger*>(map.FindNode("BoundedMin")));
    bounded->SetMaxNode(dynamic_cast<IInteger*>(map.FindNode("BoundedMax")));
    auto* boundedFloat = dynamic_cast<CFloatNode*>(map.FindNode("BoundedFloat"));
    boundedFloat->SetMinNode(dynamic_cast<IFloat*>(map.FindNode("BoundedFloatMin")));
    boundedFloat->SetMaxNode(dynamic_cast<IFloat*>(map.FindNode("BoundedFloatMax")));
    return b.Build();
}

// How a hung node row is made.
struct RowOptions {
    bool prefixed = false;
    QString prefix = QStringLiteral("<pFeature>");
    bool elsewhere = false;
    bool utf8 = false;
};

// A model whose rows the test hangs. Counting a category row's children makes a row for
// each of its features, as the tree's population will.
class TestModel : public FeatureTreeModel {
public:
    using FeatureTreeModel::adoptNodeItem;
    using FeatureTreeModel::rootItem;

    using Row = RowOptions;

    // A node row in the feature form under `parent` (the root when null), announced as an
    // insertion. Named role "*" node.
    FeatureTreeINodeItem* hang(INode* node, FeatureTreeItem* parent = nullptr, const Row& row = Row())
    {
        FeatureTreeItem* under = parent ? parent : rootItem();
        const QString name = QStringLiteral("%1*%2").arg(role_, node ? QString::fromUtf8(node->GetName().c_str())
                                                                      : QStringLiteral("none"));
        auto* item = new FeatureTreeINodeItem(node, this, row.prefixed, row.prefix, name, under, row.elsewhere, row.utf8);
        insert(item, under);
        return item;
    }
    FeatureTreeINodeItem* hang(INodeMap& map, const char* node, FeatureTreeItem* parent = nullptr,
                               const Row& row = Row())
    {
        INode* found = map.GetNode(node);
        if (!found) {
            throw std::invalid_argument(node);
        }
        return hang(found, parent, row);
    }
    // A node map's root row (its node "Root", spanned, with the given text) and its entry.
    FeatureTreeINodeItem* hangNodeMap(INodeMap* map, const QString& rootName, const QString& role)
    {
        role_ = role;
        addNodeMapEntry(map, role);
        INode* root = map ? map->GetNode("Root") : nullptr;
        auto* item = new FeatureTreeINodeItem(root, rootName, this, false, QStringLiteral("Root"),
                                              role + QStringLiteral("*Root"), rootItem(), false, false);
        item->setSpanned(true);
        insert(item, rootItem());
        return item;
    }
    FeatureTreeItem* hangPlain(const QString& text, const QString& name, FeatureTreeItem* parent = nullptr,
                               const Row& row = Row())
    {
        FeatureTreeItem* under = parent ? parent : rootItem();
        auto* item = new FeatureTreeItem(text, this, row.prefixed, row.prefix, name, under, row.elsewhere);
        insert(item, under);
        return item;
    }

    // The Favorites row, named "FavoritesTopLevel", under the root.
    FeatureTreeFavoritesItem* hangFavorites(const QString& text = QStringLiteral("Favorites"))
    {
        auto* item = new FeatureTreeFavoritesItem(text, this, QStringLiteral("Favorites"), rootItem());
        insert(item, rootItem());
        return item;
    }

    void fetchChildren(FeatureTreeItem* item, bool) override
    {
        ++fetches;
        auto* nodeItem = dynamic_cast<FeatureTreeINodeItem*>(item);
        auto* category = nodeItem ? dynamic_cast<ICategory*>(nodeItem->node()) : nullptr;
        if (!category || !IsReadable(nodeItem->node()->GetAccessMode())) {
            return;
        }
        FeatureList_t features;
        category->GetFeatures(features);
        std::vector<FeatureTreeINodeItem*> children;
        for (IValue* feature : features) {
            if (feature && feature->GetNode()->IsFeature()) {
                INode* node = feature->GetNode();
                children.push_back(new FeatureTreeINodeItem(
                    node, this, false, QStringLiteral("<pFeature>"),
                    QStringLiteral("%1*%2").arg(role_, QString::fromUtf8(node->GetName().c_str())), item, false,
                    writesUtf8()));
                adoptNodeItem(children.back());
            }
        }
        if (children.empty()) {
            return;
        }
        beginInsertRows(createIndex(item, 0), 0, static_cast<int>(children.size()) - 1);
        for (FeatureTreeINodeItem* child : children) {
            item->appendChild(child);
        }
        endInsertRows();
    }

    int fetches = 0;

private:
    void insert(FeatureTreeItem* item, FeatureTreeItem* under)
    {
        if (auto* nodeItem = dynamic_cast<FeatureTreeINodeItem*>(item)) {
            adoptNodeItem(nodeItem);
        }
        const int row = under->FeatureTreeItem::childCount();
        beginInsertRows(under == rootItem() ? QModelIndex() : createIndex(under, 0), row, row);
        under->appendChild(item);
        endInsertRows();
    }

    QString role_ = QStringLiteral("Device");
};

// Qt's model tester on `model`, failing fatally.
inline std::unique_ptr<QAbstractItemModelTester> watch(QAbstractItemModel* model)
{
    return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

// The node map of every kind of node. As a base of the fixtures it is built first and
// destroyed last, after the models and views whose rows hold its nodes.
class NodeMapTest : public ::testing::Test {
protected:
    NodeMapTest() : map(buildNodeMap()) {}

    template <class Node = CNodeBase>
    Node& node(const char* name)
    {
        auto* found = dynamic_cast<Node*>(map->FindNode(name));
        if (!found) {
            throw std::invalid_argument(name);
        }
        return *found;
    }

    std::unique_ptr<CNodeMapImpl> map;
};

// The node map and a model of the given type watched by Qt's model tester.
template <class Model>
class ModelTest : public NodeMapTest {
protected:
    ModelTest() : model(std::make_unique<Model>()), tester(watch(model.get())) {}
    ~ModelTest() override
    {
        // The tester watches the model to its end.
        tester.reset();
        model.reset();
    }

    std::unique_ptr<Model> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// A model whose rows the tests hang themselves.
class FeatureTreeTest : public ModelTest<TestModel> {
protected:
    FeatureTreeINodeItem* hang(const char* name, FeatureTreeItem* parent = nullptr,
                               const TestModel::Row& row = TestModel::Row())
    {
        return model->hang(*map, name, parent, row);
    }
    QModelIndex indexOf(FeatureTreeItem* item, int column = 0) const { return model->createIndex(item, column); }
};

}  // namespace feature_tree_test
