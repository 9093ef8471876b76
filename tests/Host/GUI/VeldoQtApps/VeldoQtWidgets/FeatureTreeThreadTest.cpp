// Other threads change nodes, as the viewer's grab and configuration threads do, while the
// GUI thread builds, shows and clears the rows and flips the model's switches. Run under
// ThreadSanitizer and AddressSanitizer too.
#include "FeatureTreeFixture.h"
#include "support/QtWait.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace feature_tree_test {
namespace {

using testing_support::processEventsUntil;
using FeatureTreeThreadTest = FeatureTreeTest;

TEST_F(FeatureTreeThreadTest, WritersChangeNodesWhileTheGuiThreadRebuildsTheRows)
{
    qRegisterMetaType<QVector<int>>();
    int changes = 0;
    int strayChanges = 0;
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         ++changes;
                         // Compares addresses only: a row that is gone is never followed.
                         if (topLeft != bottomRight || !model->rootItem()->contains(model->itemFromIndex(topLeft))) {
                             ++strayChanges;
                         }
                     });

    std::atomic<bool> stop{false};
    const auto pace = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    std::vector<std::thread> writers;
    writers.emplace_back([&] {
        auto& width = node<CIntegerNode>("Width");
        auto& count = node<CIntegerNode>("Count");
        for (int i = 0; !stop; ++i, pace()) {
            width.SetValue(i % 2 ? 640 : 656);
            count.SetValue(i);
        }
    });
    writers.emplace_back([&] {
        auto& exposure = node<CFloatNode>("ExposureTime");
        auto& text = node<CStringNode>("DeviceUserID");
        for (int i = 0; !stop; ++i, pace()) {
            exposure.SetValue(i % 2 ? 1000.0 : 2000.0);
            text.SetValue(i % 2 ? "left" : "right");
        }
    });
    writers.emplace_back([&] {
        // Limits move under the value: the rows correct it on this thread.
        auto& max = node<CIntegerNode>("BoundedMax");
        auto& bounded = node<CIntegerNode>("Bounded");
        for (int i = 0; !stop; ++i, pace()) {
            max.SetValue(i % 2 ? 30 : 100);
            bounded.SetValue(i % 2 ? 25 : 80);
        }
    });
    writers.emplace_back([&] {
        // Another poller, at a pace the GUI thread keeps up with.
        while (!stop) {
            map->InvalidateNodes();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    for (int round = 0; round < 25; ++round) {
        model->setNodeCallbacksEnabled(round % 4 != 3);
        model->setVisibility(round % 4);
        FeatureTreeINodeItem* root = model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
        ASSERT_EQ(model->rowCount(model->createIndex(root, 0)), 5);
        hang("Bounded");
        hang("Width");
        const int before = changes;
        if (model->nodeCallbacksEnabled()) {
            ASSERT_TRUE(processEventsUntil([&] { return changes > before + 20; }));
        } else {
            QCoreApplication::processEvents();
        }
        // Cleared with reports for its rows still in the queue and on their way.
        model->clear();
        QCoreApplication::processEvents();
    }
    stop = true;
    for (auto& writer : writers) {
        writer.join();
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(changes, 0);
    EXPECT_EQ(strayChanges, 0);
}

}  // namespace
}  // namespace feature_tree_test
