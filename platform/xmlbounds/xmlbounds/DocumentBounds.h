// Bounds on a GenApi document, checked in one pass over its text before it is parsed.
//
// The XML parser compares every new attribute of an element with all earlier ones (n * n / 2
// comparisons for n attributes) and allocates for each element and attribute: a hostile
// camera's document of one element with 100,000 attributes, or of megabytes of elements,
// would stall a device open for seconds to minutes and take hundreds of megabytes. The
// bounds lie far above any real camera's document (a few megabytes, tens of thousands of
// elements, at most about 15 attributes on RegisterDescription).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xmlbounds {

constexpr size_t kMaxDocumentBytes = size_t{16} << 20;
constexpr size_t kMaxElements = 1000000;
constexpr size_t kMaxAttributesPerElement = 256;
constexpr size_t kMaxAttributes = 1000000;

struct DocumentBounds {
    size_t bytes = kMaxDocumentBytes;
    size_t elements = kMaxElements;
    size_t attributesPerElement = kMaxAttributesPerElement;
    size_t attributes = kMaxAttributes;
};

// Empty when the document lies within the bounds; otherwise the bound it passes, as a
// sentence ("An element has more than 256 attributes."). Start tags count as elements and
// the '=' signs outside quoted values in them as attributes; comments, CDATA sections,
// processing instructions, declarations and end tags are skipped. Markup left open at the
// end is left for the parser to refuse.
std::string ExceededBound(std::string_view document, const DocumentBounds& bounds = DocumentBounds());

}  // namespace xmlbounds
