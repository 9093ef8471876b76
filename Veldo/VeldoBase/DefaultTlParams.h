// Node maps named "Device" built from embedded GenApi descriptions, plain or zipped.
#pragma once

#include <GenApi/Interfaces.h>

#include <cstddef>

namespace Veldo {

// A new node map from a description: zipped when longer than 4 bytes and starting with the
// ZIP local-header signature, plain XML otherwise. Null when GenApi rejects it. Release it
// with DestroyNodeMap.
GenApi::INodeMap* CreateNodeMapFromDescription(const void* data, size_t size);
// The same for an embedded file; null for a null or unknown name.
GenApi::INodeMap* CreateDefaultTlParamsNodeMap(const char* embeddedName);
GenApi::INodeMap* CreateDefaultTransportLayerParams();
// Destroys a node map that offers IDestroy; anything else, null included, is left alone.
void DestroyNodeMap(GenApi::INodeMap* nodeMap);

}  // namespace Veldo
