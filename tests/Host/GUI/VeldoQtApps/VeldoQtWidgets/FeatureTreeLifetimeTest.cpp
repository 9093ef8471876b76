// Rows and safe pointers that outlive their nodes, and node changes that arrive for rows
// already destroyed. Run under AddressSanitizer too: a row or pointer that touched a freed
// node, or a report that reached a freed row, shows there.
#include "AsyncErrorQueue.h"
#include "FeatureTreeFixture.h"
#include "SafePointer.h"
#include "support/QtWait.h"

#include <GenICam/GCException.h>

#include <QSignalSpy>

#include <functional>
#include <thread>

namespace feature_tree_test {
namespace {

using testing_support::processEventsUntil;

template <class T>
std::string dereferenceFailure(const CSafePointer<T>& pointer)
{
    try {
        (void)*pointer;
    } catch (const GenICam::LogicalErrorException& exception) {
        return exception.GetDescription();
    }
    return "no failure";
}

TEST(SafePointer, IsEmptiedWhenItsNodeMapIsDestroyed)
{
    auto map = buildNodeMap();
    CSafePointer<INode> node(map->GetNode("Width"));
    CSafePointer<IInteger> integer(map->GetNode("Width"));
    CSafePointer<IFloat> notAFloat(map->GetNode("Width"));
    CSafePointer<INodeMap> nodeMap(static_cast<INodeMap*>(map.get()));
    ASSERT_TRUE(node.IsValid());
    EXPECT_EQ(integer->GetValue(), 640);
    EXPECT_FALSE(notAFloat.IsValid());
    EXPECT_EQ(dereferenceFailure(notAFloat), "NULL pointer dereferenced");
    EXPECT_EQ(nodeMap->GetNode("Height"), map->GetNode("Height"));

    map.reset();
    EXPECT_FALSE(node.IsValid());
    EXPECT_EQ(integer.get(), nullptr);
    EXPECT_FALSE(nodeMap);
    EXPECT_EQ(dereferenceFailure(node), "NULL pointer dereferenced");
    EXPECT_EQ(dereferenceFailure(nodeMap), "NULL pointer dereferenced");
}

TEST(SafePointer, LetsGoOfItsNodeWhenReassignedOrDestroyed)
{
    auto map = buildNodeMap();
    CSafePointer<INode> pointer(map->GetNode("Width"));
    pointer = map->GetNode("Height");
    EXPECT_EQ(pointer.get(), map->GetNode("Height"));
    {
        CSafePointer<INode> shortLived(map->GetNode("Count"));
    }
    auto onHeap = std::make_unique<CSafePointer<INodeMap>>(static_cast<INodeMap*>(map.get()));
    onHeap.reset();
    pointer.reset();
    pointer = map->GetNode("Gain");
    // A registration left behind would now write into a pointer that is gone.
    map.reset();
    EXPECT_FALSE(pointer.IsValid());
}

TEST(SafePointer, HoldsANodeMapWithoutRootUnregistered)
{
    CNodeMapBuilder builder;
    builder.Integer("Lonely", 1);
    auto map = builder.Build();
    CSafePointer<INodeMap> nodeMap(static_cast<INodeMap*>(map.get()));
    EXPECT_TRUE(nodeMap.IsValid());
    nodeMap.reset();
}

class FeatureTreeLifetimeTest : public FeatureTreeTest {
protected:
    // Every row below `item`, depth first, without making any.
    static void forEachRow(FeatureTreeItem* item, const std::function<void(FeatureTreeItem*)>& visit)
    {
        for (int i = 0; FeatureTreeItem* child = item->child(i); ++i) {
            visit(child);
            forEachRow(child, visit);
        }
    }
};

TEST_F(FeatureTreeLifetimeTest, RowsWhoseNodeMapIsDestroyedTakeTheirNoNodeBranches)
{
    model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
    for (const char* name : {"Width", "ExposureTime", "PixelFormat", "Enable", "Start", "DeviceUserID", "LUT",
                             "WriteOnly", "Unimplemented", "Bounded"}) {
        hang(name);
    }
    TestModel::Row link;
    link.prefixed = true;
    hang("ImageFormat", nullptr, link);
    int rows = 0;
    forEachRow(model->rootItem(), [&](FeatureTreeItem*) { ++rows; });
    ASSERT_GT(rows, 40);  // the tester made the root row's children

    map.reset();
    QSignalSpy errors(AsyncErrorQueue::instance(), &AsyncErrorQueue::displayError);
    const int roles[] = {Qt::DisplayRole,
                         Qt::EditRole,
                         Qt::ToolTipRole,
                         Qt::ForegroundRole,
                         FeatureTreeRole::Name,
                         FeatureTreeRole::NodeToolTip,
                         FeatureTreeRole::NodeDescription,
                         FeatureTreeRole::DocuUrl,
                         FeatureTreeRole::IsCategory,
                         FeatureTreeRole::Visibility,
                         FeatureTreeRole::Identity,
                         FeatureTreeRole::Prefixed,
                         FeatureTreeRole::Spanned,
                         FeatureTreeRole::RichText,
                         FeatureTreeRole::ShownAtGuru,
                         FeatureTreeRole::ItemName};
    forEachRow(model->rootItem(), [&](FeatureTreeItem* item) {
        auto* row = dynamic_cast<FeatureTreeINodeItem*>(item);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->node(), nullptr);
        const QModelIndex index = model->createIndex(row, 0);
        for (int column = 0; column < 2; ++column) {
            for (int role : roles) {
                model->data(index.siblingAtColumn(column), role);
            }
            EXPECT_EQ(model->flags(index.siblingAtColumn(column)), Qt::NoItemFlags);
        }
        EXPECT_EQ(row->data(1, Qt::DisplayRole), QVariant(QString()));
        EXPECT_FALSE(row->data(1, Qt::EditRole).isValid());
        EXPECT_EQ(row->accessMode(), _UndefinedAccesMode);
        EXPECT_EQ(row->visibility(), 99);
        EXPECT_FALSE(row->ShowMe(Guru));
        EXPECT_TRUE(row->ShowMe(Invisible));
        EXPECT_FALSE(row->hasChildren());
        const int children = row->FeatureTreeItem::childCount();
        EXPECT_EQ(row->childCount(), children);
        EXPECT_TRUE(model->setData(index.siblingAtColumn(1), QStringLiteral("1")));
        EXPECT_EQ(model->rowCount(index), children);
    });
    // Polling and refreshing skip the node map that is gone.
    model->onTimerPoll();
    model->refresh();
    ASSERT_TRUE(processEventsUntil([] { return AsyncErrorQueue::instance()->pendingCount() == 0; }));
    EXPECT_EQ(errors.count(), 1) << "the first missing node is reported, the others are the same failure";

    model->clear();
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(FeatureTreeLifetimeTest, AChangeQueuedForARowThatIsGoneIsDropped)
{
    qRegisterMetaType<QVector<int>>();
    hang("Width");
    hang("Height");
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    // The change waits in the GUI thread's queue while its row is destroyed.
    std::thread writer([this] {
        node<CIntegerNode>("Width").SetValue(656);
        node<CIntegerNode>("Height").SetValue(400);
    });
    writer.join();
    model->clear();
    // A row hung now may even take the address of a destroyed one: it is in the tree and
    // may be refreshed, but nothing reaches the freed rows.
    FeatureTreeINodeItem* count = hang("Count");
    QCoreApplication::sendPostedEvents();
    for (const QList<QVariant>& change : changes) {
        EXPECT_EQ(model->itemFromIndex(change.at(0).toModelIndex()), count);
    }

    // A live row's queued change arrives.
    changes.clear();
    std::thread second([this] { node<CIntegerNode>("Count").SetValue(9); });
    second.join();
    ASSERT_TRUE(processEventsUntil([&] { return changes.count() == 2; }));
}

}  // namespace
}  // namespace feature_tree_test
