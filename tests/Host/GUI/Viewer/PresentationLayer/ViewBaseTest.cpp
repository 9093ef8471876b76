// The view update pipeline with a view whose prepare step waits at a gate the test opens,
// fed from threads of the test's own as a camera's grab thread feeds it.
#include "FrameSender.h"
#include "LogWindow.h"
#include "ViewBase.h"

#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using testing_support::processEventsUntil;

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

// A frame that carries its number as its width; nothing else.
DepthDataSetPtr numberedFrame(int number)
{
    return boost::make_shared<DepthDataSet>(static_cast<uint64_t>(number), 1, nullptr, DepthDataSet::ConfidenceSource{},
                                            nullptr, 0.0f, 1.0f, 0.0f);
}

int numberOf(const DepthDataSetPtr& frame)
{
    return static_cast<int>(frame->getWidth());
}

// Lets one waiting prepare step through per open(); with deadlines, so a broken pipeline
// fails the test instead of hanging it.
class Gate {
public:
    void open(int count = 1)
    {
        std::lock_guard<std::mutex> lock(mutex);
        permits += count;
        changed.notify_all();
    }
    // Pool thread: records `number` as waiting, then waits for a permit.
    void pass(int number)
    {
        std::unique_lock<std::mutex> lock(mutex);
        waiting.push_back(number);
        changed.notify_all();
        changed.wait_for(lock, kDeadline, [this] { return permits > 0; });
        if (permits > 0) {
            --permits;
        }
        passed.push_back(number);
        changed.notify_all();
    }
    bool awaitWaiting(int number) { return awaitIn(waiting, number); }
    bool awaitPassed(int number) { return awaitIn(passed, number); }
    std::vector<int> passedNumbers()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return passed;
    }

private:
    bool awaitIn(const std::vector<int>& list, int number)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kDeadline,
                                [&] { return std::find(list.begin(), list.end(), number) != list.end(); });
    }

    std::mutex mutex;
    std::condition_variable changed;
    int permits = 0;
    std::vector<int> waiting;
    std::vector<int> passed;
};

class GatedView : public ViewBase {
public:
    explicit GatedView(Gate& gate, int throwingFrame = -1) : gate(gate), throwingFrame(throwingFrame) {}
    ~GatedView() override { stopUpdates(); }

    void prepareUpdate(DepthDataSetPtr data) override
    {
        gate.pass(numberOf(data));
        if (numberOf(data) == throwingFrame) {
            throw std::runtime_error("no display data");
        }
    }
    // Opens the gate as the stop begins, so the worker it waits for finishes while it waits.
    void stopUpdates() override
    {
        if (openGateOnStop) {
            gate.open();
        }
        ViewBase::stopUpdates();
    }
    void setPickedPointInfo(PickedPointInfo) override {}
    void enablePointPicking(bool) override {}
    void clearPickedPoint() override {}

    std::vector<int> shown;
    bool openGateOnStop = false;

protected:
    void doUpdate(DepthDataSetPtr data) override { shown.push_back(numberOf(data)); }
    QString logSource() const override { return QStringLiteral("2D View"); }

private:
    Gate& gate;
    const int throwingFrame;
};

// One step per word pair of a script:
//   send N      frame N leaves a thread of its own; the test keeps only a weak pointer
//   await N     the prepare step of frame N waits at the gate
//   open        one prepare step passes
//   shown N     the GUI thread runs until doUpdate has shown frame N
//   prepared N  the prepare step of frame N has passed
//   stop        stopUpdates, the gate opening as it begins
//   close       the view's close event
//   destroy     the view is deleted
//   alive N / released N   whether anything still holds frame N
struct PipelineCase {
    const char* name;
    const char* script;
    std::vector<int> prepared;
    std::vector<int> shown;
};

void PrintTo(const PipelineCase& c, std::ostream* out)
{
    *out << c.script;
}

class PipelineTable : public ::testing::TestWithParam<PipelineCase> {
protected:
    void SetUp() override
    {
        view = std::make_unique<GatedView>(gate);
        ASSERT_TRUE(view->connectFrameSource(&sender));
    }
    void TearDown() override
    {
        gate.open(100);
        view.reset();
    }

    void send(int number)
    {
        DepthDataSetPtr frame = numberedFrame(number);
        frames[number] = frame;
        std::thread grabThread([this, frame = std::move(frame)]() mutable {
            sender.send(frame);
            frame.reset();
        });
        grabThread.join();
    }

    void run(const std::string& script)
    {
        std::istringstream words(script);
        std::string step;
        while (words >> step) {
            int number = 0;
            if (step != "open" && step != "stop" && step != "close" && step != "destroy") {
                words >> number;
            }
            SCOPED_TRACE(step + " " + std::to_string(number));
            if (step == "send") {
                send(number);
            } else if (step == "await") {
                ASSERT_TRUE(gate.awaitWaiting(number));
            } else if (step == "open") {
                gate.open();
            } else if (step == "shown") {
                ASSERT_TRUE(processEventsUntil([&] {
                    return std::find(view->shown.begin(), view->shown.end(), number) != view->shown.end();
                }));
            } else if (step == "prepared") {
                ASSERT_TRUE(gate.awaitPassed(number));
            } else if (step == "stop") {
                view->openGateOnStop = true;
                view->stopUpdates();
            } else if (step == "close") {
                view->close();
            } else if (step == "destroy") {
                shownAtEnd = view->shown;
                view.reset();
            } else if (step == "alive") {
                EXPECT_FALSE(frames.at(number).expired());
            } else if (step == "released") {
                EXPECT_TRUE(frames.at(number).expired());
            } else {
                FAIL() << "unknown step";
            }
        }
        if (view) {
            QCoreApplication::sendPostedEvents();
            shownAtEnd = view->shown;
        }
    }

    Gate gate;
    FrameSender sender;
    std::unique_ptr<GatedView> view;
    std::map<int, boost::weak_ptr<DepthDataSet>> frames;
    std::vector<int> shownAtEnd;
};

TEST_P(PipelineTable, Runs)
{
    run(GetParam().script);
    EXPECT_EQ(gate.passedNumbers(), GetParam().prepared);
    EXPECT_EQ(shownAtEnd, GetParam().shown);
}

const PipelineCase kPipelineCases[] = {
    {"BusyViewDropsFramesAndKeepsTheirOrder",
     "send 1 await 1 send 2 open shown 1 send 3 await 3 send 4 send 5 open shown 3",
     {1, 3},
     {1, 3}},
    {"FrameRightAfterAShownUpdateIsTaken", "send 1 open shown 1 send 2 open shown 2", {1, 2}, {1, 2}},
    {"StopDuringAWorkerEatsItsUpdateAndNoFrameArrivesAfter", "send 1 await 1 stop send 2 released 1", {1}, {}},
    {"DestroyedViewReleasesItsPendingFrame", "send 1 open prepared 1 alive 1 destroy released 1", {1}, {}},
    {"ClosingAViewWithoutFramesReturnsAndStopsIt", "close send 1 released 1", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(ViewBase, PipelineTable, ::testing::ValuesIn(kPipelineCases),
                         [](const ::testing::TestParamInfo<PipelineCase>& info) { return info.param.name; });

TEST(ViewBaseMended, ThrowingPrepareWritesOneErrorRowAndTheNextFrameShows)
{
    LogWindow log;
    Gate gate;
    FrameSender sender;
    GatedView view(gate, 1);
    ASSERT_TRUE(view.connectFrameSource(&sender));
    gate.open(2);

    std::thread([&] { sender.send(numberedFrame(1)); }).join();
    ASSERT_TRUE(gate.awaitPassed(1));
    ASSERT_TRUE(processEventsUntil([&] { return log.model()->rowCount() == 1; }));
    std::thread([&] { sender.send(numberedFrame(2)); }).join();
    ASSERT_TRUE(processEventsUntil([&] { return view.shown == std::vector<int>{2}; }));

    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(log.model()->rowCount(), 1);
    const auto cell = [&](int column) { return log.model()->index(0, column).data().toString(); };
    EXPECT_EQ(cell(LogWindow::SourceColumn), "2D View");
    EXPECT_TRUE(cell(LogWindow::MessageColumn).contains("no display data")) << cell(LogWindow::MessageColumn).toStdString();
    EXPECT_EQ(cell(LogWindow::LevelColumn), "Error");
}

// Views closed and deleted one after another (as MDI windows are on close) while a sender
// keeps handing frames to all of them on its own thread: no view may be touched once it is
// gone. Run under ThreadSanitizer and AddressSanitizer.
TEST(ViewBaseMended, ViewsClosedAndDeletedWhileASenderHammersThem)
{
    constexpr int kViews = 200;
    Gate gate;
    gate.open(1 << 30);
    FrameSender sender;
    std::vector<std::unique_ptr<GatedView>> views;
    for (int i = 0; i < kViews; ++i) {
        views.push_back(std::make_unique<GatedView>(gate));
        ASSERT_TRUE(views.back()->connectFrameSource(&sender));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread grabThread([&] {
        for (int number = 1; !stop.load(); ++number) {
            sender.send(numberedFrame(number));
            sent.store(number);
        }
    });

    // Updates flow before the first view goes.
    ASSERT_TRUE(processEventsUntil([&] { return !views.front()->shown.empty() && !views.back()->shown.empty(); }));
    for (int i = 0; i < kViews; ++i) {
        const int before = sent.load();
        // Until the sender has been round all remaining views at least once more.
        ASSERT_TRUE(processEventsUntil([&] { return sent.load() > before; }));
        if (i % 2 == 0) {
            views[i]->close();
        }
        views[i].reset();
    }
    stop = true;
    grabThread.join();
    QCoreApplication::sendPostedEvents();
}

}  // namespace
