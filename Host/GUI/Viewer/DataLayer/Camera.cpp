#include "Camera.h"

#include "DataLayerLogSources.h"
#include "OperationErrors.h"
#include "ReportLine.h"
#include "ViewerLog.h"

#include <GenApi/NodeCallback.h>
#include <GenICam/GCException.h>

#include <algorithm>
#include <cstdint>
#include <list>

using GenTLConsumerImplHelper::CameraInfo;

namespace {

const QString& cameraSource() { return dataLayerLogSources().camera; }

// The radial-distance state last announced by any camera; starts true.
std::atomic<bool>& radialDistanceState()
{
    static std::atomic<bool> state{true};
    return state;
}

const QString kNotAvailable = QStringLiteral("N/A");

}  // namespace

Camera::Camera(const QString& uniqueId) : uniqueId(uniqueId) {}

Camera::~Camera()
{
    try {
        if (isOpen()) {
            close();
        }
    } catch (...) {
        VIEWER_CRITICAL_LINE(tr("Failed to close the camera."), cameraSource());
    }
    // A thread started without an open device reads this camera until it returns.
    if (GrabThread* thread = grabThread.data()) {
        thread->requestInterruption();
        thread->wait();
    }
}

bool Camera::open()
{
    if (device && device->IsOpen()) {
        connected = true;
        return true;
    }
    bool opened = false;
    runReportingExceptions(cameraSource(), QStringLiteral("open"), tr("Failed to open the camera."), [&] {
        const std::list<CameraInfo> cameras = Device::EnumerateCameras();
        // Decoded as the device list decodes it, so every camera listed can be opened.
        const auto entry = std::find_if(cameras.begin(), cameras.end(), [&](const CameraInfo& info) {
            return QString::fromUtf8(info.deviceId.c_str()) == uniqueId;
        });
        if (entry == cameras.end()) {
            return;
        }
        device = std::make_unique<Device>();
        // Before opening, so that no access of the open itself can miss a removal.
        device->RegisterRemovalCallback(this, &Camera::onRemoved);
        device->Open(*entry);
        prepareFeatures(device->GetDeviceNodeMap(), device->GetDeviceModuleNodeMap(), device->GetDataStreamNodeMap());
        postLogMessage(VeldoViewer::Info, cameraSource(), tr("Camera opened."));
        connected = true;
        opened = true;
    });
    return opened;
}

void Camera::close()
{
    if (device && grabbing) {
        stopContinuousGrab();
    }
    // No grab thread runs now. A run of the automatic configuration ends with the camera.
    abandonAutoConfiguration();
    if (!device || !device->IsOpen()) {
        return;
    }
    // A handle that fails to deregister keeps its value; the next one is still tried.
    for (GenApi::CallbackHandleType* handle : {&rectificationCallback, &invalidValueCallback}) {
        if (*handle == 0) {
            continue;
        }
        try {
            GenApi::Deregister(*handle);
            *handle = 0;
        } catch (...) {
            VIEWER_CRITICAL_LINE(tr("Failed to unregister GenApi callback"), cameraSource());
        }
    }
    device->Close();
    // The nodes went with the device's node maps.
    depthMin = nullptr;
    depthMax = nullptr;
    invalidDataValue = nullptr;
    coordinateSelector = nullptr;
    exposureTime = nullptr;
    temporalFilter = nullptr;
    timestampLatch = nullptr;
    timestampLatchValue = nullptr;
    connected = false;
    postLogMessage(VeldoViewer::Info, cameraSource(), tr("Camera closed."));
}

bool Camera::isOpen() const { return device && device->IsOpen(); }

bool Camera::isGrabbing() const
{
    // A loop that ended by itself leaves `grabbing` set until the next stop, but its
    // thread has finished (or already deleted itself).
    return device && grabbing && grabThread && !grabThread->isFinished();
}

bool Camera::isConnected()
{
    if (!connected) {
        return false;
    }
    if (!device) {
        connected = false;
        return false;
    }
    const bool answers = device->IsConnected();
    connected = answers;
    return answers;
}

GenApi::INodeMap* Camera::getDeviceNodeMap() const { return device ? device->GetDeviceNodeMap() : nullptr; }

GenApi::INodeMap* Camera::getDeviceModuleNodeMap() const
{
    return device ? device->GetDeviceModuleNodeMap() : nullptr;
}

GenApi::INodeMap* Camera::getDataStreamNodeMap() const { return device ? device->GetDataStreamNodeMap() : nullptr; }

QString Camera::getDisplayName() const
{
    return device ? QString::fromLatin1(device->GetCameraInfo().displayName.c_str()) : kNotAvailable;
}

namespace {

// The consumer helper's text for a device-info field the producer did not answer. The viewer
// shows "N/A" for it, as for a camera without a device: it goes into file names and links.
constexpr char kUnreportedInfo[] = "<not available>";

std::string reportedOrNotAvailable(const std::string& text) { return text == kUnreportedInfo ? "N/A" : text; }

}  // namespace

std::string Camera::getModelName() const
{
    return device ? reportedOrNotAvailable(device->GetCameraInfo().modelName) : "N/A";
}

std::string Camera::getSerialNumber() const
{
    return device ? reportedOrNotAvailable(device->GetCameraInfo().serialNumber) : "N/A";
}

std::string Camera::getIpAddress() const
{
    return device ? reportedOrNotAvailable(device->GetCameraInfo().ipAddress) : "N/A";
}

void Camera::generateDiagnosticData()
{
    if (!device) {
        return;
    }
    try {
        const GenApi::CCommandPtr command =
            device->GetFeature<GenApi::CCommandPtr>(device->GetDeviceNodeMap(), "GenerateDiagnosticInfo", GenApi::WO);
        command->Execute(true);
    } catch (const GenICam::GenericException&) {
        VIEWER_WARNING_LINE(tr("Failed to execute GenerateDiagnosticInfo."), cameraSource());
    }
}

void Camera::onRemoved(GenTLConsumerImplHelper::CGenTLCamera<GenTLConsumerImplHelper::NivraVeldoProducerName>&)
{
    postLogMessage(VeldoViewer::Warning, cameraSource(), tr("Camera has been removed."));
    emit removed(this);
}

void Camera::onRectificationParameterChanged(GenApi::INode* node)
{
    try {
        const bool radialDistances = GenApi::CValuePtr(node)->ToString() == "Off";
        if (radialDistanceState().exchange(radialDistances) != radialDistances) {
            emit useRadialDistances(radialDistances);
        }
    } catch (...) {
        VIEWER_CRITICAL_LINE(tr("Exception occurred in rectification node callback"), cameraSource());
    }
}

void Camera::onScan3dInvalidDataValueChanged(GenApi::INode*)
{
    // Runs inside the node map's lock, so the selector cannot move between its test and
    // the read.
    try {
        if (GenApi::IsReadable(invalidDataValue) && GenApi::IsReadable(coordinateSelector) &&
            coordinateSelector->ToString() == "CoordinateC") {
            invalidValue.store(static_cast<float>(invalidDataValue->GetValue()));
        }
    } catch (...) {
        VIEWER_CRITICAL_LINE(tr("Exception occurred in scan3dInvalidDataValueChanged node callback"), cameraSource());
    }
}

// ---- Node-map kinds

void setNodeMapType(GenApi::INodeMap* nodeMap, int kind)
{
    if (auto* root = dynamic_cast<GenApi::IUserData*>(nodeMap->GetNode("Root"))) {
        root->SetUserData(reinterpret_cast<void*>(static_cast<intptr_t>(kind)));
    }
}

int getNodeMapType(GenApi::INode* node)
{
    if (!node) {
        return Camera::UnknownNodeMap;
    }
    try {
        auto* root = dynamic_cast<GenApi::IUserData*>(node->GetNodeMap()->GetNode("Root"));
        if (!root) {
            return Camera::UnknownNodeMap;
        }
        // Unsigned, so that nothing stored below 0 passes for a kind.
        const auto kind = reinterpret_cast<uintptr_t>(root->GetUserData());
        return kind <= Camera::DataStream ? static_cast<int>(kind) : Camera::UnknownNodeMap;
    } catch (...) {
        VIEWER_CRITICAL_LINE(QObject::tr("Failed to get user data"), cameraSource());
        return Camera::UnknownNodeMap;
    }
}
