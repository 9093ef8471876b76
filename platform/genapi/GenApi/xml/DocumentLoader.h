// Builds a node map from a GenApi XML document. Register nodes read and write through the
// port nodes they name (connect them with INodeMap::Connect), keeping what they read as their
// <Cachable> says (WriteThrough unless the document says otherwise); every other value and
// limit is computed from the nodes it refers to at each access. Every pointer of a node is
// its property of that name and the nodes it reads are its children.
#pragma once

#include "GenApi/impl/NodeMapImpl.h"

#include <memory>
#include <string>

namespace GenApi {
namespace xml {

// Throws RuntimeException for a document that cannot be read or has no RegisterDescription,
// InvalidArgumentException for an unknown node reference that a value, limit or access
// needs, a duplicate name, a bad formula or a cycle of references, each naming the node.
// A link nothing reads (pFeature, pSelected, pInvalidator, pAlias) to an unknown node is
// left out with a warning on the logger "GenApi.DocumentLoader" naming both nodes.
std::unique_ptr<CNodeMapImpl> LoadDocument(const std::string& document, const gcstring& deviceName = "Device");

}  // namespace xml
}  // namespace GenApi
