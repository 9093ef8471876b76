#include "InitialCameraConfiguration.h"

#include "LogSourceNames.h"
#include "OperationErrors.h"
#include "ViewerLog.h"

#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>

#include <QCoreApplication>

#include <algorithm>

namespace {

// The texts belong to the camera controller, which runs the configuration.
QString translated(const char* text) { return QCoreApplication::translate("CameraController", text); }

const QString& cameraSource()
{
    static const QString source = VeldoViewer::LogSourceNames::translated().camera;
    return source;
}

class InitialConfiguration {
public:
    explicit InitialConfiguration(GenApi::INodeMap& nodeMap)
        : componentSelector(nodeMap.GetNode("ComponentSelector")),
          componentEnable(nodeMap.GetNode("ComponentEnable")),
          pixelFormat(nodeMap.GetNode("PixelFormat")),
          scan3dProcessing(nodeMap.GetNode("Scan3dProcessing")),
          triggerMode(nodeMap.GetNode("TriggerMode"))
    {
    }

    void apply()
    {
        if (!componentEnable || !componentSelector) {
            return;
        }
        enableComponent("Range", "Coord3D_ABC32f", true);
        enableComponent("Intensity", "Mono16", true);
        if (!enableComponent("Confidence", "Confidence16", false)) {
            enableComponent("Confidence", "Mono16", false);
        }
        // A camera without a range component cannot go back to it: that was reported as a
        // missing component already, and the set-up goes on as for any missing component.
        if (GenApi::IsAvailable(componentSelector->GetEntryByName("Range"))) {
            componentSelector->FromString("Range");
        }

        componentEnable->GetNode()->ImposeAccessMode(GenApi::RO);
        if (GenApi::IsWritable(pixelFormat)) {
            pixelFormat->GetNode()->ImposeAccessMode(GenApi::RO);
        }
        if (GenApi::IsWritable(scan3dProcessing)) {
            scan3dProcessing->SetValue(true);
            scan3dProcessing->GetNode()->ImposeAccessMode(GenApi::RO);
        }
        // Left writable: the user may trigger by hand later.
        if (GenApi::IsWritable(triggerMode)) {
            triggerMode->FromString("Off");
        }
    }

private:
    // True when the component is set up, or absent and optional. False when the caller may
    // try another format: the component does not offer this one (its enable and format
    // stay as they were), a required component is absent, or a GenICam failure.
    bool enableComponent(const char* component, const char* format, bool required)
    {
        try {
            GenApi::IEnumEntry* entry = componentSelector->GetEntryByName(component);
            if (!GenApi::IsAvailable(entry)) {
                if (required) {
                    postLogMessage(VeldoViewer::Warning, cameraSource(),
                                   translated("Camera doesn't provide required image component '%1'")
                                       .arg(QLatin1String(component)));
                    return false;
                }
                return true;
            }
            componentSelector->FromString(component);
            GenICam::gcstring_vector offered;
            pixelFormat->GetSymbolics(offered);
            if (std::find(offered.begin(), offered.end(), GenICam::gcstring(format)) == offered.end()) {
                return false;
            }
            componentEnable->SetValue(true);
            pixelFormat->FromString(format);
            return true;
        } catch (const GenICam::GenericException& exception) {
            postLogMessage(VeldoViewer::Warning, cameraSource(),
                           translated("Failed to set pixel format '%1' for image component '%2: %3")
                               .arg(QLatin1String(format), QLatin1String(component),
                                    QString::fromLatin1(exception.GetDescription())));
            return false;
        }
    }

    GenApi::CEnumerationPtr componentSelector;
    GenApi::CBooleanPtr componentEnable;
    GenApi::CEnumerationPtr pixelFormat;
    GenApi::CBooleanPtr scan3dProcessing;
    GenApi::CEnumerationPtr triggerMode;
};

}  // namespace

void configureCameraInitially(GenApi::INodeMap* deviceNodeMap) noexcept
{
    if (!deviceNodeMap) {
        return;
    }
    runReportingExceptions(cameraSource(), QStringLiteral("configureInitially"),
                           translated("Failed to apply initial camera configuration"),
                           [&] { InitialConfiguration(*deviceNodeMap).apply(); });
}
