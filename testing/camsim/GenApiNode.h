// One node of a GenApi document. Readers built on the GenICam schema refuse a node whose
// child elements stray from the one order the schema gives its kind, so a node is written
// in that order whatever order its elements were added in.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace camsim {

class GenApiNode {
public:
    // `attributes` is written as it stands after the kind, e.g. ` Name="Width"`. A kind
    // without an element order is a programming error (std::logic_error).
    GenApiNode(std::string kind, std::string attributes);

    // An element with a text, escaped on writing. An element the kind has no place for is a
    // programming error (std::logic_error).
    GenApiNode& Add(const std::string& element, const std::string& text);
    // A node nested as an element (an EnumEntry in its Enumeration).
    GenApiNode& Add(GenApiNode child);

    // Writes the node indented by `depth` levels of two spaces; a node without elements as
    // one empty element.
    void Write(std::ostringstream& xml, int depth = 1) const;

private:
    struct Child {
        std::string element;
        std::size_t rank = 0;
        std::string text;
        std::vector<GenApiNode> nested;  // holds the node itself when it is one
    };

    std::size_t Rank(const std::string& element) const;

    std::string kind_;
    std::string attributes_;
    std::vector<Child> children_;
};

}  // namespace camsim
