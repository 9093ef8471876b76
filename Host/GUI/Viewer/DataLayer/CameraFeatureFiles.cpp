// The camera's settings to and from feature files, for the feature serializer and the data
// serializer's device settings. Acquisition is stopped by the caller. File names come as
// UTF-8, as the serializers pass them. What a save or load did and why it failed go under
// one source, as the data serializer's files do.
#include "Camera.h"

#include "AsyncErrorReporting.h"
#include "DataLayerLogSources.h"
#include "FeatureFileLoading.h"
#include "FeaturePersistence.h"
#include "OperationErrors.h"
#include "ViewerLog.h"

#include <GenICam/GCException.h>

#include <new>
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
    const QString source = dataLayerLogSources().fileIO;
    const QString function = QStringLiteral("saveFeatures");
    const QString headline = tr("Failed to save the camera settings to file %1.").arg(name);
    // Why it failed (a folder that is a file, a register the camera would not let be read)
    // is what the user needs to save elsewhere or try again: under the box's headline, after
    // a blank line, as a save folder's that cannot be made, not behind Show Details. The
    // reason names the file as it was given, in UTF-8. Running out of memory is reported as
    // every operation reports it.
    const auto failed = [&](const char* reason) {
        showErrorMessageAsync(source, function, headline + QStringLiteral("\n\n") + QString::fromUtf8(reason));
    };
    runReportingExceptions(source, function, headline, [&] {
        try {
            FeaturePersistence::save(fileName, nodeMapsOf(*this));
        } catch (const GenICam::BadAllocException&) {
            throw;
        } catch (const GenICam::DynamicCastException&) {
            throw;
        } catch (const GenICam::GenericException& failure) {
            failed(failure.GetDescription());
            return;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& failure) {
            failed(failure.what());
            return;
        }
        postLogMessage(VeldoViewer::Info, source, tr("Saved the camera settings to file %1.").arg(name));
    });
}

void Camera::loadFeatures(const char* fileName)
{
    // The load reports what it did itself; this reports only what went wrong before it.
    runReportingExceptions(dataLayerLogSources().fileIO, QStringLiteral("loadFeatures"),
                           tr("Failed to read the camera settings from file."),
                           [&] { FeatureFileLoading::loadReporting(fileName, nodeMapsOf(*this)); });
}
