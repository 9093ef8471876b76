// A simulated Nivra camera for the viewer's tests that need a real one: a namespace lab of
// the test's own with camsim looking at a wall, and the calling thread (the GUI thread) in
// the lab's host namespace, so that the shipped producer, found on GENICAM_GENTL64_PATH as
// the viewer finds it, opens its sockets and starts its threads there.
#pragma once

#include "NetnsLab.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace viewer_test {

// What the simulated camera shows and says it is; the producer lists the model "nivra N1-GEV"
// of camsim's identity "nivra" without its "-GEV".
struct LabCamera {
    static constexpr double kWallMillimetres = 1500.0;
    static constexpr char kScene[] = "wall:1500";
    static constexpr char kModel[] = "nivra N1";
    static constexpr char kSerial[] = "SIM00001";
};

// Why the lab cannot run here (not root, no iproute2, a receive buffer too small for whole
// frames), or empty.
std::string ViewerLabObstacle();

class ViewerLab {
public:
    // `cameraArguments` go to camsim after those that make it the lab's camera.
    explicit ViewerLab(int frameRate = 30, std::vector<std::string> cameraArguments = {});
    ~ViewerLab();
    ViewerLab(const ViewerLab&) = delete;
    ViewerLab& operator=(const ViewerLab&) = delete;

    // The camera goes away as a camera unplugged does, and comes back with a fresh request log.
    void stopCamera();
    void startCamera();
    bool cameraRunning() const { return camera_ != nullptr; }
    const camsim_test::CamsimProcess& camera() const { return *camera_; }
    std::string cameraAddress() const { return lab_.CameraAddress(0); }
    const std::string& hostNamespace() const { return lab_.HostNamespace(); }

    // The camera's request log notes that it streams: a host started its acquisition.
    bool acquisitionStarted() const;

    // The camera's device ID once a listing through the data layer (initialised by the
    // caller) finds it, or empty when none does in time. A listing waits only briefly for
    // answers, so a busy machine may need more than one.
    QString listedCameraId() const;

private:
    const int frameRate_;
    const std::vector<std::string> cameraArguments_;
    camsim_test::NetnsLab lab_;
    camsim_test::ScopedNamespace host_;
    std::unique_ptr<camsim_test::CamsimProcess> camera_;
};

}  // namespace viewer_test
