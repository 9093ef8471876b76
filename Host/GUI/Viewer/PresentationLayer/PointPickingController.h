// Turns a pick in any view into the values of that pixel (PickedPointInfo), publishes them to
// the picked-point dock and to every view, and recomputes them for every new frame of the
// connected camera, so the values follow the live stream until the pick is cleared (its
// action; the main window gives it Alt+C). GUI thread only.
#pragma once

#include "DepthDataSet.h"
#include "PickedPointInfo.h"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <memory>

class QAction;

class PointPickingController : public QObject {
    Q_OBJECT

public:
    explicit PointPickingController(QObject* parent = nullptr);
    ~PointPickingController() override;

    // Created on the first call, owned by the controller, without text; triggering it
    // clears the pick.
    QAction* pointPickingAction();
    // The current pick, or null.
    std::shared_ptr<const PickedPointInfo> currentPick() const { return pickedPoint; }

signals:
    void pickedPointInfoAvailable(PickedPointInfo pixelInfo);
    void pointPickingEnabled(bool enable);
    void pickedPointCleared();

public slots:
    // The camera whose frames refresh the pick: any object with the signal
    // depthDataAvailable(DepthDataSetPtr), emitted on any thread (the slot runs queued on the
    // GUI thread). Null only forgets the previous one. The current pick stays.
    void setCamera(QObject* camera);
    void removeCamera();
    void handlePointPicking(size_t u, size_t v, DepthDataSetPtr depthData);
    void setDepthDataSet(DepthDataSetPtr depthData);
    void clearPickedPoint();

private:
    float meanDistance(const DepthDataSet& frame, uint64_t u, uint64_t v) const;

    std::shared_ptr<const PickedPointInfo> pickedPoint;
    int windowWidth = 9;
    int windowHeight = 9;
    QAction* pickingAction = nullptr;
    QPointer<QObject> camera;
};
