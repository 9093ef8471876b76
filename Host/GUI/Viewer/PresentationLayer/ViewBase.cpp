#include "ViewBase.h"

#include "LogSourceNames.h"
#include "ViewerLog.h"

#include <GenICam/GCException.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace {

// Qt's thread pool and posted-event queue synchronise with locks that ThreadSanitizer cannot
// see. A release on this counter before a frame changes threads and an acquire on the other
// side, before anything handed over is read, make each hand-over visible to it; it orders
// nothing that Qt does not order already.
std::atomic<uint64_t> handOffs{0};

void handOver()
{
    handOffs.fetch_add(1, std::memory_order_release);
}

void takeOver()
{
    handOffs.load(std::memory_order_acquire);
}

// Call only inside a catch block.
QString currentExceptionText()
{
    try {
        throw;
    } catch (const GenICam::GenericException& exception) {
        return QString::fromUtf8(exception.GetDescription());
    } catch (const std::exception& exception) {
        return QString::fromLocal8Bit(exception.what());
    } catch (...) {
        return QCoreApplication::translate("ViewBase", "unknown error");
    }
}

}  // namespace

// The worker of one accepted frame, run once by Qt's global pool, which deletes it.
class ViewBase::FrameTask : public QRunnable {
public:
    FrameTask(ViewBase* view, std::shared_ptr<FrameGate> gate, DepthDataSetPtr data)
        : view(view), gate(std::move(gate)), data(std::move(data))
    {
    }

    void run() override
    {
        takeOver();
        view->processData(std::move(data));
        // The view may be gone from here on.
        gate->workerFinished();
    }

private:
    ViewBase* const view;
    const std::shared_ptr<FrameGate> gate;
    DepthDataSetPtr data;
};

void ViewBase::FrameGate::awaitIdleWorker()
{
    std::unique_lock<std::mutex> lock(workerMutex);
    workerIdle.wait(lock, [this] { return !workerRunning; });
}

void ViewBase::FrameGate::workerFinished()
{
    const std::lock_guard<std::mutex> lock(workerMutex);
    workerRunning = false;
    workerIdle.notify_all();
}

ViewBase::UpdateEvent::UpdateEvent(DepthDataSetPtr data) : QEvent(eventType()), data_(std::move(data)) {}

QEvent::Type ViewBase::UpdateEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

ViewBase::ViewBase(QWidget* parent) : QWidget(parent), gate(std::make_shared<FrameGate>())
{
    gate->view = this;
}

ViewBase::~ViewBase()
{
    ViewBase::stopUpdates();
}

bool ViewBase::rememberConnection(const QObject* source, QMetaObject::Connection connection)
{
    // Connections that their sender or a disconnect ended meanwhile.
    sourceConnections.erase(std::remove_if(sourceConnections.begin(), sourceConnections.end(),
                                           [](const auto& entry) { return !entry.second; }),
                            sourceConnections.end());
    if (!connection) {
        return false;
    }
    sourceConnections.emplace_back(source, std::move(connection));
    return true;
}

void ViewBase::disconnectFrameSource(const QObject* source)
{
    for (auto& entry : sourceConnections) {
        if (entry.first == source) {
            disconnect(entry.second);
        }
    }
    rememberConnection(nullptr, QMetaObject::Connection());
}

void ViewBase::deliver(FrameGate& frameGate, DepthDataSetPtr data)
{
    const std::lock_guard<std::mutex> lock(frameGate.mutex);
    if (frameGate.view != nullptr) {
        frameGate.view->takeFrame(std::move(data));
    }
}

void ViewBase::setDepthData(DepthDataSetPtr data)
{
    deliver(*gate, std::move(data));
}

void ViewBase::takeFrame(DepthDataSetPtr data)
{
    if (stopping.load() || !updateSlot.tryAcquire()) {
        return;
    }
    // The permit was free, so the previous worker has delivered its update (or given up): at
    // most it is still returning.
    gate->awaitIdleWorker();
    {
        const std::lock_guard<std::mutex> lock(gate->workerMutex);
        gate->workerRunning = true;
    }
    auto task = std::make_unique<FrameTask>(this, gate, std::move(data));
    handOver();
    // The pool owns and deletes the task.
    QThreadPool::globalInstance()->start(task.release());
}

void ViewBase::processData(DepthDataSetPtr data)
{
    if (stopping.load()) {
        updateSlot.release();
        return;
    }
    try {
        prepareUpdate(data);
    } catch (...) {
        // Posts nothing, so the permit comes back here and the next frame is taken.
        postLogMessage(VeldoViewer::Error, logSource(),
                       tr("Failed to prepare a frame for display: %1").arg(currentExceptionText()));
        updateSlot.release();
        return;
    }
    auto event = std::make_unique<UpdateEvent>(std::move(data));
    handOver();
    QCoreApplication::postEvent(this, event.release(), Qt::NormalEventPriority);
}

bool ViewBase::event(QEvent* event)
{
    // Before the event is read at all: an update event was made on a pool thread.
    takeOver();
    if (event->type() != UpdateEvent::eventType()) {
        if (event->type() == QEvent::Resize) {
            placeStaleNotice();
        }
        return QWidget::event(event);
    }
    if (!stopping.load()) {
        // Nothing may throw into the event loop, and the permit must come back whatever
        // doUpdate does.
        try {
            doUpdate(static_cast<UpdateEvent*>(event)->data());
            showsFrame = true;
            if (staleNotice) {
                staleNotice->hide();
            }
        } catch (...) {
            postLogMessage(VeldoViewer::Error, logSource(),
                           tr("Failed to show a frame: %1").arg(currentExceptionText()));
        }
    }
    updateSlot.release();
    return true;
}

void ViewBase::stopUpdates()
{
    stopping.store(true);
    {
        // Waits for a frame being handed over on another thread; every later one stops at
        // the gate.
        const std::lock_guard<std::mutex> lock(gate->mutex);
        gate->view = nullptr;
    }
    for (const auto& entry : sourceConnections) {
        disconnect(entry.second);
    }
    sourceConnections.clear();
    gate->awaitIdleWorker();
    // The update the worker posted before it finished is consumed here, without doUpdate.
    // Only that event type: this also runs from destructors, where other posted events
    // would reach a widget that is half gone.
    QCoreApplication::sendPostedEvents(this, UpdateEvent::eventType());
}

void ViewBase::markFrameStale(const QString& notice)
{
    if (!showsFrame) {
        return;
    }
    if (!staleNotice) {
        staleNotice = new QLabel(this);
        staleNotice->setObjectName(QStringLiteral("staleFrameNotice"));
        staleNotice->setAlignment(Qt::AlignCenter);
        staleNotice->setWordWrap(true);
        // Readable over any picture, dark or bright, in the 2-D views and the 3-D view alike.
        staleNotice->setStyleSheet(QStringLiteral(
            "QLabel { background-color: rgba(0, 0, 0, 190); color: rgb(255, 200, 60); padding: 6px; }"));
        // Clicks go to the view: picking in the last frame still works.
        staleNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    staleNotice->setText(notice);
    placeStaleNotice();
    staleNotice->show();
}

void ViewBase::placeStaleNotice()
{
    if (!staleNotice) {
        return;
    }
    const int height = staleNotice->heightForWidth(width());
    staleNotice->setGeometry(0, 0, width(), height > 0 ? height : staleNotice->sizeHint().height());
    staleNotice->raise();
}

void ViewBase::closeEvent(QCloseEvent* event)
{
    stopUpdates();
    QWidget::closeEvent(event);
}
