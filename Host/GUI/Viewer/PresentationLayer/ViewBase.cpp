#include "ViewBase.h"

#include "LogSourceNames.h"
#include "ViewerLog.h"

#include <GenICam/GCException.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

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
    handOffs.fetch_add(1, std::memory_order_release);
    // The permit was free, so the previous worker has delivered its update: waiting for its
    // future only lets it return. The task hands its reference on to the update event, so
    // once the worker has finished only the event holds the frame.
    futures.setFuture(QtConcurrent::run([this, data]() mutable { processData(std::move(data)); }));
}

void ViewBase::processData(DepthDataSetPtr data)
{
    handOffs.load(std::memory_order_acquire);
    if (stopping.load()) {
        updateSlot.release();
        return;
    }
    try {
        prepareUpdate(data);
    } catch (const GenICam::GenericException& exception) {
        reportFailure(QString::fromUtf8(exception.GetDescription()));
        updateSlot.release();
        return;
    } catch (const std::exception& exception) {
        reportFailure(QString::fromLocal8Bit(exception.what()));
        updateSlot.release();
        return;
    } catch (...) {
        reportFailure(tr("unknown error"));
        updateSlot.release();
        return;
    }
    auto event = std::make_unique<UpdateEvent>(std::move(data));
    handOffs.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, event.release(), Qt::NormalEventPriority);
}

void ViewBase::reportFailure(const QString& what) const
{
    postLogMessage(VeldoViewer::Error, logSource(), tr("Failed to prepare a frame for display: %1").arg(what));
}

bool ViewBase::event(QEvent* event)
{
    if (event->type() != UpdateEvent::eventType()) {
        return QWidget::event(event);
    }
    handOffs.load(std::memory_order_acquire);
    if (!stopping.load()) {
        // Nothing may throw into the event loop, and the permit must come back whatever
        // doUpdate does.
        try {
            doUpdate(static_cast<UpdateEvent*>(event)->data());
        } catch (const GenICam::GenericException& exception) {
            postLogMessage(VeldoViewer::Error, logSource(),
                           tr("Failed to show a frame: %1").arg(QString::fromUtf8(exception.GetDescription())));
        } catch (const std::exception& exception) {
            postLogMessage(VeldoViewer::Error, logSource(),
                           tr("Failed to show a frame: %1").arg(QString::fromLocal8Bit(exception.what())));
        } catch (...) {
            postLogMessage(VeldoViewer::Error, logSource(), tr("Failed to show a frame: %1").arg(tr("unknown error")));
        }
    }
    updateSlot.release();
    return true;
}

void ViewBase::stopUpdates()
{
    stopping.store(true);
    QList<QFuture<void>> pending;
    {
        // Waits for a frame being handed over on another thread; every later one stops at
        // the gate.
        const std::lock_guard<std::mutex> lock(gate->mutex);
        gate->view = nullptr;
        pending = futures.futures();
        futures.clearFutures();
    }
    for (const auto& entry : sourceConnections) {
        disconnect(entry.second);
    }
    sourceConnections.clear();
    for (QFuture<void>& future : pending) {
        future.waitForFinished();
    }
    // The update a worker posted before it finished is consumed here, without doUpdate.
    // Only that event type: this also runs from destructors, where other posted events
    // would reach a widget that is half gone.
    QCoreApplication::sendPostedEvents(this, UpdateEvent::eventType());
}

void ViewBase::closeEvent(QCloseEvent* event)
{
    stopUpdates();
    QWidget::closeEvent(event);
}
