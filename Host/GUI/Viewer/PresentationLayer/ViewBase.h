// The base of every data view. Frames that a camera publishes on its grab thread become
// display updates on the GUI thread without the grab thread ever waiting and without frames
// piling up: a view takes a frame only when it has shown the previous one, prepares what it
// will show on a thread of Qt's global pool (prepareUpdate) and shows it on the GUI thread
// (doUpdate). A frame that arrives while the view is busy is dropped for this view only.
//
//     view->connectFrameSource(camera);   // camera's depthDataAvailable -> the view, direct
//
// Frame sources connect through connectFrameSource, not to the slot setDepthData: Qt's
// dispatch of a direct call on another thread reads the receiving object after it has let go
// of its locks, so a view deleted on the GUI thread (an MDI window closed) can be called
// after it is gone. The connection made here calls a gate that outlives the view instead,
// and stopUpdates closes the gate under its lock, waiting for a hand-over in progress.
//
// What a subclass provides:
// - prepareUpdate builds, on the pool thread, what doUpdate needs from the frame and keeps it
//   under a lock of its own (the GUI thread may be painting the previous result meanwhile);
//   it may throw: the frame is then reported as one Error row under logSource() and the next
//   frame is taken.
// - doUpdate shows it on the GUI thread. Neither may assume that it sees every frame.
// - Every class that implements prepareUpdate calls stopUpdates() first thing in its
//   destructor, so that no worker runs it while the object is being taken apart.
#pragma once

#include "DepthDataSet.h"
#include "PickedPointInfo.h"

#include <QEvent>
#include <QMetaObject>
#include <QSemaphore>
#include <QString>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QCloseEvent;
class QLabel;

class ViewBase : public QWidget {
    Q_OBJECT

public:
    // Carries the frame whose display data is ready from the pool thread to the GUI thread;
    // destroying the event drops its reference to the frame.
    class UpdateEvent : public QEvent {
    public:
        explicit UpdateEvent(DepthDataSetPtr data);
        const DepthDataSetPtr& data() const { return data_; }
        // One user event type for the process, registered on first use.
        static QEvent::Type eventType();

    private:
        DepthDataSetPtr data_;
    };

    explicit ViewBase(QWidget* parent = nullptr);
    ~ViewBase() override;

    // Frames of the source's signal depthDataAvailable(DepthDataSetPtr) reach the view as
    // through setDepthData, on the emitting thread (a direct connection: frames are handed
    // over on the grab thread). The connection ends with stopUpdates, with
    // disconnectFrameSource or when either object goes. False for a null source or a
    // stopped view.
    template <class Source>
    bool connectFrameSource(Source* source);
    void disconnectFrameSource(const QObject* source);

public slots:
    virtual void setPickedPointInfo(PickedPointInfo pickedPointInfo) = 0;
    virtual void enablePointPicking(bool enable) = 0;
    virtual void clearPickedPoint() = 0;
    // Callable from any thread; returns at once.
    virtual void setDepthData(DepthDataSetPtr data);

public:
    // Runs on a pool thread.
    virtual void prepareUpdate(DepthDataSetPtr data) = 0;
    // GUI thread. Stops the view for good: frame sources are disconnected, a setDepthData
    // already running on another thread and the worker it started are waited for, and a
    // pending update is consumed without doUpdate. Calling it again does nothing.
    virtual void stopUpdates();

    // GUI thread. The frame shown is the last of a camera that is gone: a notice across the
    // top of the view says so until the view shows another frame. Nothing happens while the
    // view has shown no frame.
    void markFrameStale(const QString& notice);
    // The notice over the view, null before the first one; GUI thread.
    const QLabel* staleFrameNotice() const { return staleNotice; }

signals:
    // A subclass emits it when the user picks pixel (u, v) of the frame that it shows.
    void pointPicked(size_t u, size_t v, DepthDataSetPtr depthData);

protected slots:
    virtual void doUpdate(DepthDataSetPtr data) = 0;

protected:
    // The log source under which failures of this view are reported ("2D View", "3D View").
    virtual QString logSource() const = 0;

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class FrameTask;

    // Shared by the view, its source connections and its worker, so it outlives the view.
    // Its mutex is held for the whole hand-over of a frame: stopUpdates takes it to wait for
    // one in progress and clears `view`, after which every later frame stops here. The
    // worker reports its end here too, so that it never touches the view afterwards.
    struct FrameGate {
        std::mutex mutex;
        ViewBase* view = nullptr;

        std::mutex workerMutex;
        std::condition_variable workerIdle;
        bool workerRunning = false;

        void awaitIdleWorker();
        void workerFinished();
    };

    static void deliver(FrameGate& gate, DepthDataSetPtr data);
    bool rememberConnection(const QObject* source, QMetaObject::Connection connection);
    // With the gate's mutex held.
    void takeFrame(DepthDataSetPtr data);
    void processData(DepthDataSetPtr data);

    std::atomic<bool> stopping{false};
    QSemaphore updateSlot{1};
    const std::shared_ptr<FrameGate> gate;
    // Keeps the notice across the top of the view, above the view's own children.
    void placeStaleNotice();

    // GUI thread only.
    std::vector<std::pair<const QObject*, QMetaObject::Connection>> sourceConnections;
    bool showsFrame = false;
    QLabel* staleNotice = nullptr;  // child of the view
};

template <class Source>
bool ViewBase::connectFrameSource(Source* source)
{
    if (source == nullptr || stopping.load()) {
        return false;
    }
    // The functor holds the gate, never the view; Qt keeps a functor alive through a call in
    // progress even when the connection ends meanwhile.
    const std::shared_ptr<FrameGate> frameGate = gate;
    return rememberConnection(source, QObject::connect(
                                          source, &Source::depthDataAvailable, this,
                                          [frameGate](DepthDataSetPtr data) { deliver(*frameGate, std::move(data)); },
                                          Qt::DirectConnection));
}
