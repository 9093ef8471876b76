// What Camera::open does once the device is open: the depth features a frame needs, the
// node callbacks, the node-map kinds and the recommended-version check.
#include "Camera.h"

#include "AsyncErrorReporting.h"
#include "DataLayerLogSources.h"
#include "HostSoftwareVersion.h"
#include "ReportLine.h"
#include "ViewerLog.h"

#include <GenApi/NodeCallback.h>
#include <GenICam/GCException.h>

#include <limits>

// The warnings of the preparation belong to the open that runs it.
#define OPEN_WARNING(message)                                                                                        \
    ::VeldoViewer::writeReportLine(QMessageLogger(__FILE__, __LINE__, "open", "default"), QtWarningMsg, (message), \
                                   dataLayerLogSources().camera)

namespace {

// Stored by every step that gives up on the camera's invalid-data value; frames made afterwards
// carry it through invalidValue.
constexpr float kNoInvalidValue = std::numeric_limits<float>::quiet_NaN();

// GenICam descriptions are char text, read here as Latin-1 for the open's warnings.
QString described(const GenICam::GenericException& exception)
{
    return QString::fromLatin1(exception.GetDescription());
}

}  // namespace

// Needs a device node map and throws InvalidArgumentException without one, before any step runs.
// The module and stream maps are optional and only get their kind when given. Only
// lookUpDepthFeatures decides depthRangeReadable, which each grabbed frame checks before reading
// the depth range.
void Camera::prepareFeatures(GenApi::INodeMap* deviceNodeMap, GenApi::INodeMap* deviceModuleNodeMap,
                             GenApi::INodeMap* dataStreamNodeMap)
{
    if (!deviceNodeMap) {
        GENICAM_THROW(InvalidArgumentException, "The device node map must not be null.");
    }
    // Registered first; a camera without an available Rectification enumeration gets no callback,
    // and the open goes on.
    watchRectification(deviceNodeMap);
    determineInvalidValue(deviceNodeMap);
    setNodeMapType(deviceNodeMap, RemoteDevice);
    if (deviceModuleNodeMap) {
        setNodeMapType(deviceModuleNodeMap, DeviceModule);
    }
    if (dataStreamNodeMap) {
        setNodeMapType(dataStreamNodeMap, DataStream);
    }
    lookUpDepthFeatures(deviceNodeMap);
    // Runs last; its reads are not guarded, so a GenICam exception here leaves prepareFeatures
    // after every other step has run.
    checkRecommendedHostVersion(deviceNodeMap);
}

void Camera::watchRectification(GenApi::INodeMap* deviceNodeMap)
{
    // A missing node, or one that is not an enumeration, gives a null pointer, which IsAvailable
    // reports as unavailable.
    const GenApi::CEnumerationPtr rectification(deviceNodeMap->GetNode("Rectification"));
    if (GenApi::IsAvailable(rectification)) {
        // cbPostInsideLock: the handler runs after the node's value has changed, while the node
        // map's lock is still held.
        rectificationCallback = GenApi::Register(rectification->GetNode(), *this,
                                                 &Camera::onRectificationParameterChanged, GenApi::cbPostInsideLock);
    }
}

// The invalid-data value is the z coordinate's: the selector goes to CoordinateC for the
// read and back to where it was. A camera that cannot tell it gets NaN and a warning, and
// the open goes on.
void Camera::determineInvalidValue(GenApi::INodeMap* deviceNodeMap)
{
    // Cleared first so that only a successful read, which sets it again, leaves a node here for
    // this open.
    invalidDataValue = nullptr;
    coordinateSelector = deviceNodeMap->GetNode("Scan3dCoordinateSelector");
    if (!GenApi::IsWritable(coordinateSelector)) {
        OPEN_WARNING(tr("Camera doesn't provide Scan3dCoordinateSelector parameter. "
                        "Assuming NaN as invalid depth data value"));
        invalidValue = kNoInvalidValue;
        return;
    }
    // Read before the switch so it can be put back; when ToString throws, the selector has not
    // been touched.
    GenICam::gcstring previous;
    try {
        previous = coordinateSelector->ToString();
        coordinateSelector->FromString("CoordinateC");
    } catch (const GenICam::GenericException& exception) {
        OPEN_WARNING(tr("Failed to set Scan3dCoordinateSelector value: %1. "
                        "Defaulting to NaN as invalid depth data value")
                         .arg(described(exception)));
        invalidValue = kNoInvalidValue;
        return;
    }

    // Every outcome of the read, NaN included, is followed by the restore below.
    readInvalidValueAtCoordinateC(deviceNodeMap);

    // With no previous value to go back to, the selector stays at CoordinateC.
    if (previous.empty()) {
        return;
    }
    // A failed restore only warns; the invalid value already read is kept.
    try {
        if (GenApi::IsWritable(coordinateSelector)) {
            coordinateSelector->FromString(previous);
        }
    } catch (const GenICam::GenericException& exception) {
        OPEN_WARNING(tr("Failed to reset Scan3dCoordinateSelector to previous value: %1.").arg(described(exception)));
    }
}

void Camera::readInvalidValueAtCoordinateC(GenApi::INodeMap* deviceNodeMap)
{
    // A camera that does not mark invalid points with a value reports NaN for them.
    const GenApi::CBooleanPtr flag(deviceNodeMap->GetNode("Scan3dInvalidDataFlag"));
    if (!GenApi::IsReadable(flag)) {
        OPEN_WARNING(tr("Scan3dInvalidDataFlag parameter is not readable. "
                        "Defaulting to NaN as invalid depth data value"));
        invalidValue = kNoInvalidValue;
        return;
    }
    bool marked = false;
    bool settable = false;
    try {
        marked = flag->GetValue();
        // Writability matters only when the flag is off and would have to be turned on.
        settable = !marked && GenApi::IsWritable(flag);
    } catch (const GenICam::GenericException& exception) {
        OPEN_WARNING(tr("Failed to get Scan3dInvalidDataFlag value: %1. "
                        "Defaulting to NaN as invalid depth data value")
                         .arg(described(exception)));
        invalidValue = kNoInvalidValue;
        return;
    }
    if (!marked) {
        // A flag the camera keeps off leaves the value as it was.
        if (!settable) {
            // Here neither invalidValue nor invalidDataValue is set, and no change callback is
            // registered.
            return;
        }
        try {
            // Turned on so that the camera marks invalid points with the value read next.
            flag->SetValue(true);
        } catch (const GenICam::GenericException& exception) {
            OPEN_WARNING(tr("Failed to set Scan3dInvalidDataFlag parameter: %1. "
                            "Defaulting to NaN as invalid depth data value")
                             .arg(described(exception)));
            invalidValue = kNoInvalidValue;
            return;
        }
    }

    // Read while the selector is still at CoordinateC, so this is the z coordinate's value.
    invalidDataValue = deviceNodeMap->GetNode("Scan3dInvalidDataValue");
    if (!GenApi::IsReadable(invalidDataValue)) {
        OPEN_WARNING(tr("Scan3dInvalidDataValue parameter is not readable. "
                        "Defaulting to NaN as invalid depth data value"));
        invalidValue = kNoInvalidValue;
        return;
    }
    try {
        // Stored before the callback is registered; if registration throws, the catch below
        // replaces the stored value with NaN, while invalidDataValue still holds the node.
        invalidValue.store(static_cast<float>(invalidDataValue->GetValue()));
        invalidValueCallback = GenApi::Register(invalidDataValue->GetNode(), *this,
                                                &Camera::onScan3dInvalidDataValueChanged, GenApi::cbPostInsideLock);
    } catch (const GenICam::GenericException& exception) {
        OPEN_WARNING(tr("Failed to get Scan3dInvalidDataValue: %1. Defaulting to NaN as invalid depth data value")
                         .arg(described(exception)));
        invalidValue = kNoInvalidValue;
    }
}

// Each pointer is null when the camera lacks the node; only the depth pair is checked here.
void Camera::lookUpDepthFeatures(GenApi::INodeMap* deviceNodeMap)
{
    depthMin = deviceNodeMap->GetNode("DepthMin");
    depthMax = deviceNodeMap->GetNode("DepthMax");
    exposureTime = deviceNodeMap->GetNode("ExposureTime");
    temporalFilter = deviceNodeMap->GetNode("TemporalFilter");
    timestampLatch = deviceNodeMap->GetNode("TimestampLatch");
    timestampLatchValue = deviceNodeMap->GetNode("TimestampLatchValue");
    // Both must be readable: with either one missing, every frame carries the default range
    // instead.
    depthRangeReadable = GenApi::IsReadable(depthMax) && GenApi::IsReadable(depthMin);
}

void Camera::checkRecommendedHostVersion(GenApi::INodeMap* deviceNodeMap)
{
    const GenApi::CStringPtr recommendedVersion(deviceNodeMap->GetNode("RecommendedHostSoftwareVersion"));
    // Without the node nothing is logged, not even the transport layer version.
    if (!GenApi::IsReadable(recommendedVersion)) {
        return;
    }
    postLogMessage(VeldoViewer::Info, dataLayerLogSources().camera,
                   tr("Transport layer version is %1.").arg(QLatin1String(HostSoftwareVersion::kTransportLayer)));
    const GenICam::gcstring recommended = recommendedVersion->GetValue();
    // A recommended update brings an asynchronous warning box; the open itself is not stopped.
    if (HostSoftwareVersion::isUpdateRecommended(recommended.c_str())) {
        showWarningMessageAsync(dataLayerLogSources().camera, QStringLiteral("checkRecommendedHostVersion"),
                                tr("Transport layer version %1 or higher is recommended for operating the camera. "
                                   "Please update the veldo Supplementary Package for nivra to the latest version!")
                                    .arg(QString::fromLatin1(recommended.c_str())));
    }
}
