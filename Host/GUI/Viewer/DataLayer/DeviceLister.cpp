/*
 * Fills the device selector's list from the consumer helper's camera enumeration. Each camera's
 * UTF-8 device ID and display name become a QString pair. Any exception is reported as a critical
 * line and an Error log row under the device enumerator's log source.
 */
#include "DeviceLister.h"

#include "LogSourceNames.h"
#include "ReportLine.h"
#include "ViewerLog.h"

#include <GenTLCamera.h>

#include <QObject>

namespace {

const QString& deviceEnumeratorSource()
{
    // Translated once, on the first call; every later call returns the same text.
    static const QString source = VeldoViewer::LogSourceNames::translated().deviceEnumerator;
    return source;
}

}  // namespace

void DeviceLister::EnumerateDevices(Devices& devices)
{
    devices.clear();
    // Whatever the failure, the report is the same and the exception's own text stays out.
    try {
        for (const GenTLConsumerImplHelper::CameraInfo& camera :
             GenTLConsumerImplHelper::CNivraCameraT::EnumerateCameras()) {
            devices.append({QString::fromUtf8(camera.deviceId.c_str()), QString::fromUtf8(camera.displayName.c_str())});
        }
        return;
    } catch (...) {
    }
    const QString message = QObject::tr("Failed to enumerate cameras.");
    VIEWER_CRITICAL_LINE(message, deviceEnumeratorSource());
    postLogMessage(VeldoViewer::Error, deviceEnumeratorSource(), message);
}
