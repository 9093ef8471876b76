/*
 * Adds a camera's node maps to the feature tree under fixed labels: the device map first, then the
 * optional module and stream maps.
 */
#include "CameraNodeMaps.h"

#include "FeatureTreeWidget.h"

bool addCameraNodeMaps(FeatureTreeWidget& tree, GenApi::INodeMap* device, GenApi::INodeMap* deviceModule,
                       GenApi::INodeMap* dataStream)
{
    // Without the device map, the other two are not added either, even when they are given.
    if (device == nullptr) {
        return false;
    }
    tree.addNodeMap(device, QStringLiteral("Camera"), QStringLiteral("Device"), true);
    if (deviceModule != nullptr) {
        tree.addNodeMap(deviceModule, QStringLiteral("Device Module"), QStringLiteral("DeviceModule"), true);
    }
    if (dataStream != nullptr) {
        tree.addNodeMap(dataStream, QStringLiteral("Data Stream"), QStringLiteral("DataStream"), true);
    }
    return true;
}
