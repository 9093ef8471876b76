// A bound on the attributes of one XML element, checked before a document is parsed.
//
// tinyxml2 compares every new attribute of an element with all earlier ones, so an element
// with n attributes costs n * n / 2 comparisons: 40,000 of them stall a device open for
// tens of seconds. A camera document has at most about 15 (on RegisterDescription), so a
// document beyond the bound is refused before it is parsed.
#pragma once

#include <cstddef>
#include <string_view>

namespace ProducerHost {

constexpr size_t kMaxAttributesPerElement = 256;

// True when some start tag of the document carries more than `limit` attributes, counted
// as its '=' signs outside quoted values. One pass over the text; comments, CDATA
// sections, processing instructions, declarations and end tags are skipped.
bool hasElementWithMoreAttributes(std::string_view document, size_t limit);

}  // namespace ProducerHost
