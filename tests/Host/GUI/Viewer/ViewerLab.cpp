/*
 * Builds the lab that the header describes. The constructor points the GenTL producer search path
 * at the producer in the build tree and then starts the camera process. The host_ member is built
 * from the lab's host namespace before the constructor body runs. stopCamera and startCamera drop
 * and replace that process. acquisitionStarted reads the process's log lines, and listedCameraId
 * lists devices through the data layer.
 */
#include "ViewerLab.h"

#include "DeviceLister.h"
#include "paths/BuildTreePath.h"
#include "support/QtWait.h"

#include <chrono>
#include <cstdlib>
#include <regex>
#include <utility>
#include <vector>

namespace viewer_test {

// Network obstacles are checked first, and the receive-buffer check runs only when there are none,
// so the first reason found is the one reported.
std::string ViewerLabObstacle()
{
    const std::string obstacle = camsim_test::NetworkTestObstacle();
    return obstacle.empty() ? camsim_test::StreamingReceiveBufferShortfall() : obstacle;
}

// Members are built in declaration order: lab_ is set up with one camera before host_ is built
// from its host namespace, and the search path is set only after both exist.
ViewerLab::ViewerLab(int frameRate, std::vector<std::string> cameraArguments)
    : frameRate_(frameRate), cameraArguments_(std::move(cameraArguments)), lab_(1), host_(lab_.HostNamespace())
{
    ::setenv("GENICAM_GENTL64_PATH", testing_support::BuildTreePath(SHIPPED_PRODUCER_DIR), 1);
    startCamera();
}

ViewerLab::~ViewerLab() = default;

void ViewerLab::stopCamera() { camera_.reset(); }

void ViewerLab::startCamera()
{
    // The fixed arguments come first and the caller's cameraArguments_ are appended after them.
    // The frame rate goes as decimal text, so 30 becomes "30".
    std::vector<std::string> arguments{"--camera", "nivra", "--identity", "nivra", "--zip", "--scene",
                                       LabCamera::kScene, "--frame-rate", std::to_string(frameRate_)};
    arguments.insert(arguments.end(), cameraArguments_.begin(), cameraArguments_.end());
    camera_ = std::make_unique<camsim_test::CamsimProcess>(lab_.CameraNamespace(0), lab_.CameraAddress(0), arguments);
}

bool ViewerLab::acquisitionStarted() const
{
    // The pattern is compiled once. regex_match needs the whole line to match, as in "# t=120
    // stream to host started".
    static const std::regex started("^# t=[0-9]+ stream to .* started$");
    // With no camera process there is no log to read, so the answer is false.
    if (!camera_) {
        return false;
    }
    for (const std::string& line : camera_->LogLines()) {
        if (std::regex_match(line, started)) {
            return true;
        }
    }
    return false;
}

QString ViewerLab::listedCameraId() const
{
    DeviceLister::Devices devices;
    // Each pass builds a new DeviceLister and lists again until some device appears or 30 seconds
    // pass.
    const bool listed = testing_support::processEventsUntil(
        [&] {
            DeviceLister().EnumerateDevices(devices);
            return !devices.empty();
        },
        std::chrono::seconds(30));
    // Only the first device found is used, and its first member is the ID.
    return listed ? devices.front().first : QString();
}

}  // namespace viewer_test
