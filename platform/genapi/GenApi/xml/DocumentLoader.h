// Builds a node map from a GenApi XML document. Register nodes read and write through the
// port nodes they name (connect them with INodeMap::Connect); every other value is computed
// from the nodes it refers to, live, at each access.
#pragma once

#include "GenApi/impl/NodeMapImpl.h"

#include <memory>
#include <string>

namespace GenApi {
namespace xml {

// Throws RuntimeException for a document that cannot be read or has no RegisterDescription,
// InvalidArgumentException for an unknown node reference, a duplicate name, a bad formula or
// a cycle of references, each naming the node.
std::unique_ptr<CNodeMapImpl> LoadDocument(const std::string& document, const gcstring& deviceName = "Device");

}  // namespace xml
}  // namespace GenApi
