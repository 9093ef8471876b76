// The rows of a camera in the feature tree: its device's node map as "Camera", then, when
// the camera has them, its device module's as "Device Module" and its data stream's as
// "Data Stream", each written to as UTF-8.
#pragma once

class FeatureTreeWidget;

namespace GenApi {
class INodeMap;
}

// Adds nothing, and gives false, without a device node map. What the tree throws passes.
bool addCameraNodeMaps(FeatureTreeWidget& tree, GenApi::INodeMap* device, GenApi::INodeMap* deviceModule,
                       GenApi::INodeMap* dataStream);
