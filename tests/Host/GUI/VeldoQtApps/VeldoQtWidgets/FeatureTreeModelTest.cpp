// The feature tree model: its answers, failure reports, writes, the relay of node changes,
// polling and monitor mode, clearing, spanned rows and the look-ups.
#include "AsyncErrorQueue.h"
#include "FavoritesData.h"
#include "FeatureTreeFixture.h"
#include "WarningCapture.h"
#include "support/QtWait.h"

#include <GenICam/GCException.h>

#include <QSignalSpy>
#include <QTimer>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace feature_tree_test {
namespace {

using testing_support::processEventsUntil;
using FeatureTreeModelTest = FeatureTreeTest;
using Clock = std::chrono::steady_clock;

// Waits for the error queue to hand out every report posted so far.
void deliverErrors()
{
    // The fatal assertion returns only from this helper and not from the calling test. On a
    // timeout the test goes on, and its error counts fail instead.
    ASSERT_TRUE(processEventsUntil([] { return AsyncErrorQueue::instance()->pendingCount() == 0; }));
}

// The roles a view asks of each painted cell.
void paint(FeatureTreeModel& model, const QModelIndex& row)
{
    // Column 0 is the "Feature" column and column 1 the "Value" column, as the header test shows.
    for (int column = 0; column < 2; ++column) {
        // One paint makes twelve data calls, six roles for each of the two cells. Five repaints
        // therefore make sixty reads of a failing node.
        for (int role : {int(Qt::DisplayRole), int(Qt::ForegroundRole), int(Qt::ToolTipRole), int(Qt::EditRole),
                         int(FeatureTreeRole::Spanned), int(FeatureTreeRole::RichText)}) {
            model.data(row.siblingAtColumn(column), role);
        }
    }
}

// Sixty failing reads give a single report. One clean paint ends the run of failures, so the next
// failing paint is reported again.
TEST_F(FeatureTreeModelTest, ACellFailingOnEveryRepaintIsReportedOnceUntilItAnswersAgain)
{
    auto& flaky = node<CIntegerNode>("Count");
    bool failing = false;
    // A node whose every read fails, its access mode included (a register that cannot be
    // reached behind it).
    flaky.SetAccessModeSource([&failing] {
        if (failing) {
            GENICAM_THROW(RuntimeException, "The camera does not answer.");
        }
        return RW;
    });
    const QModelIndex row = indexOf(hang("Count"));
    QSignalSpy errors(AsyncErrorQueue::instance(), &AsyncErrorQueue::displayError);

    // The access mode and the value are made to fail together, so no read on the row can succeed
    // while the run lasts.
    failing = true;
    flaky.SetFailing(true);
    for (int repaint = 0; repaint < 5; ++repaint) {
        paint(*model, row);
    }
    deliverErrors();
    // The report comes from the error queue's delivery, not from data(), which is why
    // deliverErrors() runs before counting.
    ASSERT_EQ(errors.count(), 1);
    // Argument 1 of displayError carries the headline and argument 2 carries the details text.
    EXPECT_EQ(errors.first().at(1).toString(), QStringLiteral("Failed to get a feature value"));
    EXPECT_EQ(errors.first().at(2).toString(), QStringLiteral("The camera does not answer."));

    // One paint with both reads answering is what resets the once-only report.
    failing = false;
    flaky.SetFailing(false);
    paint(*model, row);
    failing = true;
    flaky.SetFailing(true);
    paint(*model, row);
    paint(*model, row);
    deliverErrors();
    EXPECT_EQ(errors.count(), 2) << "a new run of failures is reported again";
}

TEST_F(FeatureTreeModelTest, ARowWhoseNodeIsMissingIsReportedOnce)
{
    // Passing a null node map gives a root row with no node behind it.
    FeatureTreeINodeItem* orphan = model->hangNodeMap(nullptr, QStringLiteral("Camera"), QStringLiteral("Device"));
    QSignalSpy errors(AsyncErrorQueue::instance(), &AsyncErrorQueue::displayError);
    for (int repaint = 0; repaint < 3; ++repaint) {
        // Each row without a node reads invalid for every role, but the three repaints still give
        // only one report.
        EXPECT_FALSE(model->data(indexOf(orphan), FeatureTreeRole::Name).isValid());
        EXPECT_FALSE(model->data(indexOf(orphan), Qt::DisplayRole).isValid());
    }
    deliverErrors();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.first().at(2).toString(), QStringLiteral("NULL pointer dereferenced"));
    // The root row's own text and flags need no node.
    EXPECT_EQ(orphan->text(), QStringLiteral("Camera"));
    // Without a node the row offers no flags, so it cannot be selected or edited.
    EXPECT_EQ(model->flags(indexOf(orphan)), Qt::NoItemFlags);
}

TEST_F(FeatureTreeModelTest, AValueEqualToTheShownOneWritesNothing)
{
    const QModelIndex width = indexOf(hang("Width"), 1);
    auto& node = this->node<CIntegerNode>("Width");
    const auto writes = node.WriteCount();
    // "640" as text and 640 as an int both match the shown value, so neither reaches the node.
    // WriteCount stays unchanged.
    EXPECT_TRUE(model->setData(width, QStringLiteral("640")));
    EXPECT_TRUE(model->setData(width, 640));
    EXPECT_EQ(node.WriteCount(), writes);
    // Only a value that differs from the shown one is written, which adds exactly one write.
    EXPECT_TRUE(model->setData(width, QStringLiteral("656")));
    EXPECT_EQ(node.WriteCount(), writes + 1);
    EXPECT_EQ(node.GetValue(), 656);

    // Only column 1's edit role, with a value, while node access is on.
    EXPECT_FALSE(model->setData(width.siblingAtColumn(0), QStringLiteral("672")));
    // The display role is refused even on column 1; only the edit role writes.
    EXPECT_FALSE(model->setData(width, QStringLiteral("672"), Qt::DisplayRole));
    EXPECT_FALSE(model->setData(width, QVariant()));
    EXPECT_FALSE(model->setData(QModelIndex(), QStringLiteral("672")));
    // With node access off, an otherwise valid edit returns false and the write count stays at
    // writes + 1.
    model->setNodeAccessEnabled(false);
    EXPECT_FALSE(model->setData(width, QStringLiteral("672")));
    EXPECT_EQ(node.WriteCount(), writes + 1);
}

// The headline names the feature; the reason comes under it (after a blank line), where the
// box shows it, and not in the details: the node's own limits, a text that is no value, the
// camera's refusal. Each is an error, and the row's value cell is announced again, so that an
// editor drops the refused value for the node's.
TEST_F(FeatureTreeModelTest, ARefusedWriteIsReportedWithItsReasonAndReturnsFalse)
{
    const QModelIndex width = indexOf(hang("Width"), 1);
    qRegisterMetaType<QVector<int>>();
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy errors(AsyncErrorQueue::instance(), &AsyncErrorQueue::displayError);
    // "5" is outside the node's [16, 1280] range, so the node itself refuses it.
    EXPECT_FALSE(model->setData(width, QStringLiteral("5")));
    // "five" fails because the text is not a number.
    EXPECT_FALSE(model->setData(width, QStringLiteral("five")));
    // The getter returns `shown` and the setter always throws. `shown` staying 640 shows that the
    // refused write left the value alone.
    int64_t shown = 640;
    node<CIntegerNode>("Width").SetSource(
        {[&shown] { return shown; },
         [](int64_t) { GENICAM_THROW(RuntimeException, "The camera refused the value (status 0x8003)."); }});
    EXPECT_FALSE(model->setData(width, QStringLiteral("656")));
    deliverErrors();
    // The three reports are the range refusal, the parse refusal and the camera refusal.
    ASSERT_EQ(errors.count(), 3);
    // Deliveries waiting together come newest first.
    const QString headline = QStringLiteral("Failed to set the value of Image Width (Width).\n\n");
    // Because newer reports come first, index 0 is the camera refusal (the last write) and index 2
    // is the range refusal (the first write).
    EXPECT_EQ(errors.at(0).at(1).toString(), headline + "The camera refused the value (status 0x8003).");
    EXPECT_TRUE(errors.at(1).at(1).toString().startsWith(headline));
    EXPECT_GT(errors.at(1).at(1).toString().size(), headline.size()) << "with the reason";
    EXPECT_EQ(errors.at(2).at(1).toString(), headline + "Value 5 of node 'Width' is outside [16, 1280].");
    for (const QList<QVariant>& error : errors) {
        EXPECT_EQ(error.at(0).value<AsyncErrorQueue::ErrorSeverity>(), AsyncErrorQueue::Error);
        // The reason goes into the headline text, so argument 2 stays empty for every report.
        EXPECT_TRUE(error.at(2).toString().isEmpty()) << "nothing behind Show Details";
    }
    EXPECT_EQ(shown, 640);
    int valueAnnounced = 0;
    for (const QList<QVariant>& change : changes) {
        // The bool adds 0 or 1 and counts only dataChanged signals that cover exactly the value
        // cell.
        valueAnnounced += change.at(0).toModelIndex() == width && change.at(1).toModelIndex() == width;
    }
    EXPECT_GE(valueAnnounced, 3) << "once per refusal at least";
}

// A camera that refuses reads for a while: the row shows "<error!>", and is announced again
// (so that a view reads it again) until it can be read, without a refresh by hand; the
// failure is written once, not at every read while it lasts.
TEST_F(FeatureTreeModelTest, AnUnreadableRowIsReadAgainUntilItsValueCanBeRead)
{
    const QModelIndex width = indexOf(hang("Width"), 1);
    qRegisterMetaType<QVector<int>>();
    auto& node = this->node<CIntegerNode>("Width");
    // The capture collects warning texts so the test can check that the failure is written once.
    WarningCapture warnings;
    node.SetFailing(true);
    EXPECT_EQ(model->data(width).toString(), "<error!>");
    // This records how many warnings the first failing read wrote. The later check requires that
    // number not to grow.
    const int written = warnings.texts().size();
    EXPECT_GT(written, 0);

    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    // Any dataChanged whose top-left is the value cell counts as a re-announcement.
    const auto announced = [&] {
        for (const QList<QVariant>& change : changes) {
            if (change.at(0).toModelIndex() == width) {
                return true;
            }
        }
        return false;
    };
    // Read again after each announcement, as a view showing it does, and still failing.
    for (int again = 0; again < 2; ++again) {
        changes.clear();
        // The model announces the cell again on its own; the test only processes events, waiting
        // up to five seconds.
        ASSERT_TRUE(processEventsUntil(announced, std::chrono::seconds(5)));
        EXPECT_EQ(model->data(width).toString(), "<error!>");
    }
    // Two more failing reads after re-announcement add no warning, so the failure is written once
    // for its whole run.
    EXPECT_EQ(warnings.texts().size(), written) << warnings.texts().join('\n').toStdString();

    node.SetFailing(false);
    changes.clear();
    // Once reads succeed, one more announcement comes, and the cell shows the node's value again.
    ASSERT_TRUE(processEventsUntil(announced, std::chrono::seconds(5)));
    EXPECT_EQ(model->data(width).toString(), "640");
}

TEST_F(FeatureTreeModelTest, ANodeChangedOnAnotherThreadUpdatesBothCellsOfItsRow)
{
    // The registration lets QSignalSpy record the roles argument of dataChanged, which is a
    // QVector<int>.
    qRegisterMetaType<QVector<int>>();
    // Height is hung first so that Width is not row 0, and the indices checked below must point at
    // the right row.
    hang("Height");
    FeatureTreeINodeItem* width = hang("Width");
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    std::thread writer([this] { node<CIntegerNode>("Width").SetValue(656); });
    // The writer has finished before any event is processed, so the changes can only reach the spy
    // while the GUI thread processes events.
    writer.join();
    // Two changes arrive, one per column, each covering a single cell.
    ASSERT_TRUE(processEventsUntil([&] { return changes.count() == 2; }));
    for (int column = 0; column < 2; ++column) {
        EXPECT_EQ(changes.at(column).at(0).toModelIndex(), indexOf(width, column));
        EXPECT_EQ(changes.at(column).at(1).toModelIndex(), indexOf(width, column));
        // An empty role vector announces every role of the cell.
        EXPECT_TRUE(changes.at(column).at(2).value<QVector<int>>().isEmpty());
    }

    // With node access off the change reaches no view.
    model->setNodeAccessEnabled(false);
    std::thread second([this] { node<CIntegerNode>("Width").SetValue(672); });
    second.join();
    // Flushing the posted events means that a change relayed despite node access being off would
    // already have been counted.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(FeatureTreeModelTest, RefreshMakesEveryRowReport)
{
    // Every row made from a node but the root row, which has no callback of its own.
    model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
    hang("Width");
    hang("ExposureTime");
    int reporting = 0;
    const std::function<void(FeatureTreeItem*)> count = [&](FeatureTreeItem* item) {
        // The bool adds 1 for each row made from a node, excluding the root row "Device*Root".
        reporting += dynamic_cast<FeatureTreeINodeItem*>(item) && item->name() != QStringLiteral("Device*Root");
        for (int i = 0; i < item->childCount(); ++i) {
            count(item->child(i));
        }
    };
    count(model->rootItem());
    ASSERT_GT(reporting, 2);
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    model->refresh();
    // Each reporting row gives two dataChanged signals, one per cell, as in the cross-thread test.
    EXPECT_EQ(changes.count(), 2 * reporting);
}

// Records when the polled node's callback runs; each run takes a little while, as a poll
// of a real camera does.
class PollRecorder {
public:
    // The callback is registered in the initializer list and deregistered in the destructor, so it
    // runs only while the recorder exists.
    PollRecorder(INode* node, std::chrono::milliseconds work)
        : work_(work), handle_(Register(node, [this](INode*) { record(); }))
    {
    }
    ~PollRecorder() { Deregister(handle_); }

    struct Tick {
        Clock::time_point start;
        Clock::time_point end;
    };
    // A copy is returned under the lock, so callers can walk the ticks while polls keep recording.
    std::vector<Tick> ticks() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return ticks_;
    }
    size_t count() const { return ticks().size(); }

private:
    void record()
    {
        const auto start = Clock::now();
        // The sleep happens outside the lock, so ticks() is not blocked during the simulated poll
        // work.
        std::this_thread::sleep_for(work_);
        std::lock_guard<std::mutex> guard(mutex_);
        // A tick's end is taken after the work, so the pauses measured below start at the end of
        // each poll.
        ticks_.push_back({start, Clock::now()});
    }

    std::chrono::milliseconds work_;
    CallbackHandleType handle_;
    // The mutex is mutable so that the const ticks() can lock it.
    mutable std::mutex mutex_;
    std::vector<Tick> ticks_;
};

QTimer* pollTimerOf(FeatureTreeModel& model)
{
    // findChild returns the first QTimer child it finds. This names the poll timer only while the
    // model owns no other timer.
    return model.findChild<QTimer*>();
}

TEST_F(FeatureTreeModelTest, PollsComeOneIntervalAfterTheEndOfTheLast)
{
    model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
    // Each poll takes 60 ms. A timer counted from each poll's start would shorten the pause by
    // that much and fail the 295 ms check.
    PollRecorder polled(map->GetNode("Polled"), std::chrono::milliseconds(60));
    model->setPolling(true);
    // A second setPolling(true) must not arm a second timer; two timers would give pauses below
    // the limit.
    model->setPolling(true);
    EXPECT_TRUE(model->isPolling());
    // At least four ticks give three pauses to check.
    ASSERT_TRUE(processEventsUntil([&] { return polled.count() >= 4; }));
    const auto ticks = polled.ticks();
    for (size_t i = 1; i < ticks.size(); ++i) {
        const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(ticks[i].start - ticks[i - 1].end);
        // One armed timer, started when the last poll ended: never earlier, never overlapping.
        EXPECT_GE(pause.count(), 295) << "tick " << i;
    }

    // Switched off, the pending tick polls once more and arms nothing.
    model->setPolling(false);
    const size_t before = polled.count();
    ASSERT_TRUE(processEventsUntil([&] { return !pollTimerOf(*model)->isActive(); }));
    // Exactly one more poll happens, from the tick that was already pending.
    EXPECT_EQ(polled.count(), before + 1);
}

TEST_F(FeatureTreeModelTest, PollingStopsAtTheNextTickWithNodeAccessOff)
{
    model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
    // The polls do no work here, so only the timer decides when they happen.
    PollRecorder polled(map->GetNode("Polled"), std::chrono::milliseconds(0));
    model->setPolling(true);
    ASSERT_TRUE(processEventsUntil([&] { return polled.count() >= 1; }));
    model->setNodeAccessEnabled(false);
    const size_t before = polled.count();
    ASSERT_TRUE(processEventsUntil([&] { return !pollTimerOf(*model)->isActive(); }));
    // The pending tick fired with node access off, polled nothing and did not arm the timer again.
    EXPECT_EQ(polled.count(), before);
    // The polling flag itself survives; only the timer stopped.
    EXPECT_TRUE(model->isPolling());
    // Switching on again does nothing until polling was off.
    model->setNodeAccessEnabled(true);
    model->setPolling(true);
    EXPECT_FALSE(pollTimerOf(*model)->isActive());
    model->setPolling(false);
    // Turning polling off and on again re-arms the timer.
    model->setPolling(true);
    EXPECT_TRUE(pollTimerOf(*model)->isActive());
}

TEST_F(FeatureTreeModelTest, MonitorModeMakesEveryNodeReportAtEachTick)
{
    model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
    PollRecorder polled(map->GetNode("Polled"), std::chrono::milliseconds(0));
    PollRecorder unpolled(map->GetNode("Count"), std::chrono::milliseconds(0));
    model->setPolling(true);
    ASSERT_TRUE(processEventsUntil([&] { return polled.count() >= 2; }));
    // Count is not polled normally, so its callback has not run after two polls.
    EXPECT_EQ(unpolled.count(), 0u);

    model->setMonitorMode(true);
    EXPECT_TRUE(model->isMonitorMode());
    const size_t before = polled.count();
    ASSERT_TRUE(processEventsUntil([&] { return polled.count() >= before + 2; }));
    // Two more ticks in monitor mode make Count's callback run at least twice.
    EXPECT_GE(unpolled.count(), 2u);
    // Polling stops before the recorders go out of scope and deregister their callbacks.
    model->setPolling(false);
}

TEST_F(FeatureTreeModelTest, ClearRemovesEveryRowAndKeepsTheNodeMaps)
{
    FeatureTreeINodeItem* root = model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
    // The root row holds five categories.
    ASSERT_EQ(model->rowCount(indexOf(root)), 5);
    model->hangPlain(QStringLiteral("Search"), QStringLiteral("Search"));
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    model->clear();
    EXPECT_EQ(model->rowCount(), 0);
    // The two top rows, the root and "Search", are removed in one signal covering first 0 to last
    // 1.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 0);
    EXPECT_EQ(removed.first().at(2).toInt(), 1);
    EXPECT_EQ(model->searchItem(), nullptr);
    EXPECT_FALSE(model->favoritesIndex().isValid());
    // The node map keeps its role name after clear, so only rows are dropped.
    EXPECT_EQ(model->roleNameOfNodeMap(map.get()), QStringLiteral("Device"));
    model->clear();
    // A second clear on an empty model emits no rowsRemoved.
    EXPECT_EQ(removed.count(), 1) << "nothing left to remove";
}

TEST_F(FeatureTreeModelTest, TheInvalidIndexStandsForTheRoot)
{
    // The invalid index reports children even while rowCount is 0.
    EXPECT_TRUE(model->hasChildren());
    EXPECT_EQ(model->rowCount(), 0);
    hang("Width");
    hang("ImageFormat");
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_TRUE(model->hasChildren());
    EXPECT_EQ(model->flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_FALSE(model->data(QModelIndex()).isValid());
    EXPECT_FALSE(model->parent(QModelIndex()).isValid());
    // Column 2 is past the last column, and row 2 is past the two rows hung.
    EXPECT_FALSE(model->index(0, 2).isValid());
    EXPECT_FALSE(model->index(2, 0).isValid());
    EXPECT_TRUE(model->index(1, 1).isValid());
    // Rows hang below column 0 only.
    EXPECT_EQ(model->rowCount(model->index(1, 1)), 0);
    // Row 1 is ImageFormat, whose features hang below column 0.
    EXPECT_GT(model->rowCount(model->index(1, 0)), 0);
}

TEST_F(FeatureTreeModelTest, HeaderNamesTheTwoColumns)
{
    // Only horizontal display-role headers of sections 0 and 1 carry a name. Every other case
    // answers an invalid QVariant.
    const std::tuple<int, Qt::Orientation, int, QVariant> cases[] = {
        {0, Qt::Horizontal, Qt::DisplayRole, "Feature"}, {1, Qt::Horizontal, Qt::DisplayRole, "Value"},
        {2, Qt::Horizontal, Qt::DisplayRole, QVariant()}, {0, Qt::Vertical, Qt::DisplayRole, QVariant()},
        {0, Qt::Horizontal, Qt::ToolTipRole, QVariant()},
    };
    for (const auto& [section, orientation, role, expected] : cases) {
        // The section, orientation and role are streamed into the message so a failing case can be
        // identified.
        EXPECT_EQ(model->headerData(section, orientation, role), expected) << section << orientation << role;
    }
}

TEST_F(FeatureTreeModelTest, SpannedRowsOfThreeLevelsAreAnnouncedAgain)
{
    FeatureTreeINodeItem* root = model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
    FeatureTreeItem* hint = model->hangPlain(QStringLiteral("hint"), QStringLiteral("Hint"));
    hint->setSpanned(true);
    model->hangPlain(QStringLiteral("plain"), QStringLiteral("Plain"));
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    model->updateFlaggedItems();

    QStringList announced;
    for (const QList<QVariant>& change : changes) {
        // Each announcement covers a single cell.
        EXPECT_EQ(change.at(0).toModelIndex(), change.at(1).toModelIndex());
        announced << model->data(change.at(0).toModelIndex(), FeatureTreeRole::ItemName).toString();
    }
    // The root row, its four categories and the category below one of them, and the hint;
    // no feature.
    EXPECT_EQ(announced, QStringList({"Device*Root", "Device*ImageFormat", "Device*Acquisition", "Device*Special",
                                      "Device*Unreadable", "Device*Limits", "Hint"}));
    // ImageFormat's eight features are not announced, only the spanned category rows.
    EXPECT_EQ(root->child(0)->childCount(), 8);
}

TEST_F(FeatureTreeModelTest, LookUpsSearchBelowTheirParent)
{
    FeatureTreeINodeItem* root = model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
    FeatureTreeINodeItem* count = hang("Count");
    // "Count" hangs beside the root as top row 1, apart from the five categories.
    ASSERT_EQ(model->rowCount(indexOf(root)), 5);
    FeatureTreeItem* imageFormat = root->child(0);
    ASSERT_EQ(model->rowCount(indexOf(imageFormat)), 8);

    EXPECT_FALSE(model->createIndex(nullptr, 0).isValid());
    // Count is top row 1, so its column-1 index equals index(1, 1).
    EXPECT_EQ(model->createIndex(count, 1), model->index(1, 1));
    EXPECT_EQ(model->indexFromItem(count, nullptr, 1), model->index(1, 1));
    // Count does not hang below root, so a look-up restricted to root finds nothing.
    EXPECT_FALSE(model->indexFromItem(count, root, 0).isValid());
    // A search from the top reaches Width two levels down, below ImageFormat.
    const QModelIndex width = model->indexFromName(QStringLiteral("Device*Width"), nullptr, 0);
    ASSERT_TRUE(width.isValid());
    EXPECT_EQ(width.parent(), indexOf(imageFormat));
    EXPECT_EQ(model->indexFromName(QStringLiteral("Device*Width"), imageFormat, 1), width.siblingAtColumn(1));
    EXPECT_FALSE(model->indexFromName(QStringLiteral("Device*Width"), count, 0).isValid());
    // The returned row is Mask's row within its own parent, not a position in the whole tree.
    EXPECT_EQ(model->indexFromData(FeatureTreeRole::Name, QStringLiteral("Mask"), nullptr, 0).row(), 5);
    EXPECT_FALSE(model->indexFromData(FeatureTreeRole::Name, QStringLiteral("Nothing"), nullptr, 0).isValid());
    EXPECT_EQ(model->itemFromIndex(width), imageFormat->child(0));
    EXPECT_EQ(model->itemFromIndex(QModelIndex()), nullptr);

    EXPECT_EQ(model->roleNameOfNodeMap(map.get()), QStringLiteral("Device"));
    // A null map or one never hung both give an empty role name.
    EXPECT_EQ(model->roleNameOfNodeMap(nullptr), QString());
    auto other = buildNodeMap();
    EXPECT_EQ(model->roleNameOfNodeMap(other.get()), QString());
    EXPECT_FALSE(model->isFavorite(nullptr));
    EXPECT_FALSE(model->isFavoritesItem(nullptr));
    EXPECT_FALSE(model->isFavorite(count));
    // An invalid index gives -1, which stands for no favorite.
    EXPECT_EQ(model->favoriteIndexOf(QModelIndex()), -1);
    EXPECT_EQ(model->favoritesData(), &FavoritesData::instance());
}

TEST_F(FeatureTreeModelTest, SwitchesTakeEffectWithoutChangingRows)
{
    hang("ImageFormat");
    QSignalSpy layout(model.get(), &QAbstractItemModel::layoutChanged);
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    EXPECT_EQ(model->visibility(), Expert);
    model->setVisibility(Guru);
    EXPECT_EQ(model->visibility(), Guru);
    EXPECT_TRUE(model->nodeCallbacksEnabled());
    model->setNodeCallbacksEnabled(false);
    EXPECT_FALSE(model->nodeCallbacksEnabled());
    EXPECT_EQ(model->viewAllFavorites(), FavoritesData::instance().viewAll());
    model->setViewAllFavorites(!model->viewAllFavorites());
    // The model reads and writes this flag through the FavoritesData singleton, so both sides
    // agree after the toggle.
    EXPECT_EQ(model->viewAllFavorites(), FavoritesData::instance().viewAll());
    EXPECT_EQ(layout.count(), 0);
    // None of these setters emits layoutChanged or dataChanged.
    EXPECT_EQ(changes.count(), 0);
}

}  // namespace
}  // namespace feature_tree_test
