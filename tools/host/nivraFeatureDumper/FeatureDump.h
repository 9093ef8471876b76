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
// The node map's texts are written as it gives them, without escaping. A feature that
// cannot be read still leaves text a YAML reader takes: the key whose value could not be
// read holds the error as a double-quoted text and ends the feature's block,
//
//       Value: "ERROR: Failed to dump feature: <why>"
//
// and a child of a category that could not be dumped at all is an entry of its own,
// "<name>: "ERROR: Skipped Node/Feature"". The dump goes on after either. The only thing
// the dump changes on the device is the selectors it walks through; they are set back after
// each feature, also when the feature is abandoned.
#pragma once

#include <GenApi/Interfaces.h>

#include <cstddef>
#include <ostream>

namespace FeatureDumper {

// Each of these returns how many errors it left in the dump: feature blocks that end with
// one, and children skipped.

// The header and the "Root" category. Throws RuntimeException "Root node not found" when
// the node map has no category "Root"; other GenICam exceptions of the header or of the
// "Root" category's own lines pass through.
size_t WriteHeader(std::ostream& out, GenApi::INodeMap* nodeMap);

// A category (nothing when it is null, no category or not implemented) and all its
// children at depth + 2; a child that fails leaves its error entry at depth + 2.
// Exceptions of its own lines and of its child list pass through, before anything of the
// category is written.
size_t DumpCategory(GenApi::INode* node, std::ostream& out, int depth);

// One block per selector combination of the feature. A null feature throws
// LogicalErrorException "NULL pointer dereferenced" before anything is written; a failure
// of the selector walk passes through, leaving the blocks written before it.
size_t DumpFeature(GenApi::IValue* feature, std::ostream& out, int depth);

}  // namespace FeatureDumper
