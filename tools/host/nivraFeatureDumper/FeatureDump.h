// The feature dump of a device node map: a comment header that names the device, then the
// feature tree from the category "Root" downwards, one block per category and one per
// feature and selector combination, nested by indentation:
//
//   Root:
//     Name: "Root"
//     ...
//     Width:
//       Name: "Width"
//       ...
//       Value: 640
//
// Texts are written as the node map gives them, without escaping. A feature or category
// that cannot be read leaves an error line in the dump and the dump goes on. The only
// thing the dump changes on the device is the selectors it walks through; they are set
// back after each feature, also when the feature is abandoned.
#pragma once

#include <GenApi/Interfaces.h>

#include <ostream>

namespace FeatureDumper {

// The header and the "Root" category. Throws RuntimeException "Root node not found" when
// the node map has no category "Root"; other GenICam exceptions of the header or of the
// "Root" category's own lines pass through.
void WriteHeader(std::ostream& out, GenApi::INodeMap* nodeMap);

// A category (nothing when it is null, no category or not implemented) and all its
// children at depth + 2; a child that fails leaves "ERROR: Skipped Node/Feature" at
// `depth`. Exceptions of its own lines and of its child list pass through.
void DumpCategory(GenApi::INode* node, std::ostream& out, int depth);

// One block per selector combination of the feature. A null feature throws
// LogicalErrorException "NULL pointer dereferenced" before anything is written.
void DumpFeature(GenApi::IValue* feature, std::ostream& out, int depth);

}  // namespace FeatureDumper
