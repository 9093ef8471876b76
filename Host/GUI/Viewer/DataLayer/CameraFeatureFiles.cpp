// The camera's settings to and from feature files, for the feature serializer and the data
// serializer's device settings. Acquisition is stopped by the caller. File names come as
// UTF-8, as the serializers pass them. What a save or load did and why it failed go under
// one source, as the data serializer's files do.
#include "Camera.h"

#include "DataLayerLogSources.h"
#include "FeatureFileLoading.h"
#include "FeaturePersistence.h"
#include "OperationErrors.h"
#include "ViewerLog.h"

#include <vector>

namespace {

// The device node map only; without a device object a null map, which the feature files
// refuse like any other failure.
std::vector<GenApi::INodeMap*> nodeMapsOf(const Camera& camera) { return {camera.getDeviceNodeMap()}; }

}  // namespace

void Camera::saveFeatures(const char* fileName)
{
    // The file is named in the failure too: the data serializer's saves pick their names
    // themselves, and the user must learn which file is missing.
    const QString name = QString::fromUtf8(fileName ? fileName : "");
    runReportingExceptions(dataLayerLogSources().fileIO, QStringLiteral("saveFeatures"),
                           tr("Failed to save the camera settings to file %1.").arg(name), [&] {
                               FeaturePersistence::save(fileName, nodeMapsOf(*this));
                               postLogMessage(VeldoViewer::Info, dataLayerLogSources().fileIO,
                                              tr("Saved the camera settings to file %1.").arg(name));
                           });
}

void Camera::loadFeatures(const char* fileName)
{
    // The load reports what it did itself; this reports only what went wrong before it.
    runReportingExceptions(dataLayerLogSources().fileIO, QStringLiteral("loadFeatures"),
                           tr("Failed to read the camera settings from file."),
                           [&] { FeatureFileLoading::loadReporting(fileName, nodeMapsOf(*this)); });
}
