// A feature tree view owns its model and proxy: they go with it, the favourites are saved on
// the way, and polling stops. Many view lifetimes over one node map leave no row, editor or
// callback behind that a later change of the node map would reach.
#include "FeatureTreeViewFixture.h"
#include "support/QtWait.h"

#include <GenApi/NodeCallback.h>

#include <QPointer>
#include <QSettings>
#include <QSortFilterProxyModel>

#include <atomic>
#include <chrono>

namespace feature_tree_test {
namespace {

using testing_support::processEventsUntil;
using FeatureTreeViewLifetime = ViewTest;

// Counts the callbacks a node receives.
struct Ticks {
    void onNode(INode*) { ++count; }
    std::atomic<int> count{0};
};

TEST_F(FeatureTreeViewLifetime, ADestroyedViewTakesModelAndProxyWithItSavesTheFavoritesAndStopsPolling)
{
    fill({"Width"});
    model->setPolling(true);
    Ticks ticks;
    const CallbackHandleType handle = Register(map->GetNode("Polled"), ticks, &Ticks::onNode, cbPostInsideLock);
    ASSERT_TRUE(processEventsUntil([&] { return ticks.count > 0; })) << "the view polls while it lives";

    QPointer<QAbstractItemModel> proxy = view->model();
    QPointer<QAbstractItemModel> source = dynamic_cast<QSortFilterProxyModel*>(proxy.data())->sourceModel();
    ASSERT_TRUE(source);
    tester.reset();
    view.reset();
    EXPECT_FALSE(proxy);
    EXPECT_FALSE(source);

    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("Favorites/NumberOfEntries")).toInt(), 1);
    EXPECT_TRUE(settings.value(QStringLiteral("Favorites/0")).toString().contains(QStringLiteral("Width")));

    // No tick may come any more: two polling periods pass without one.
    ticks.count = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    processEventsUntil([&] { return std::chrono::steady_clock::now() >= end; });
    EXPECT_EQ(ticks.count, 0);
    Deregister(handle);
}

TEST_F(FeatureTreeViewLifetime, TwentyViewsOverOneNodeMapLeaveNothingBehind)
{
    tester.reset();
    view.reset();
    FavoritesData::instance().append({"ExposureTime", QStringLiteral("Exposure"), QStringLiteral("Device")});
    for (int lifetime = 0; lifetime < 20; ++lifetime) {
        view = std::make_unique<FeatureTreeView>();
        model = dynamic_cast<IFeatureTreeModelExtension*>(view->model());
        model->createTopLevelItems();
        model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
        model->setPolling(true);
        view->expand(model->favoritesIndex());
        expand({"Device*Root", "Device*Acquisition", "Device*ImageFormat"});
        ASSERT_TRUE(hasEditor(feature("AliasFloat"))) << lifetime;
        // A change of the node map reaches the rows and editors of this view only.
        map->InvalidateNodes();
        view.reset();
    }
}

}  // namespace
}  // namespace feature_tree_test
