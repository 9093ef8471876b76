// A value-type handle on one node, or one attribute, of an XML document. Handles share the
// parsed document; moving to children and siblings skips comments and XML declarations.
// Loading throws GenICam RuntimeException; reading and navigating never throw and answer
// with empty texts and null handles.
#pragma once

#include <GenICam/GCString.h>

#include <memory>
#include <vector>

namespace tinyxml2 {
class XMLAttribute;
class XMLDocument;
class XMLNode;
}  // namespace tinyxml2

namespace Veldo {

class CXmlNode {
public:
    CXmlNode() = default;

    void LoadFromString(const GenICam::gcstring& text);
    void LoadFromFile(const GenICam::gcstring& path);

    bool IsNull() const { return !document_ || !node_; }
    bool IsValid() const { return document_ && node_; }
    bool IsNode() const { return IsValid() && !attribute_; }
    bool IsAttribute() const { return IsValid() && attribute_; }

    GenICam::gcstring GetName() const;
    GenICam::gcstring GetValue() const;

    CXmlNode GetFirstChild() const;
    CXmlNode GetNextSibling() const;
    CXmlNode GetParent() const;
    CXmlNode GetFirstAttribute() const;
    CXmlNode GetNextAttribute() const;
    CXmlNode GetAttribute(const GenICam::gcstring& name) const;
    CXmlNode GetRoot() const;

    void MoveToRoot();
    bool MoveToFirstChild();
    bool MoveToNextSibling();
    void SkipIgnorable();

    // Appends every node of that name: this node, its descendants, then each following
    // sibling with its descendants, in pre-order. Returns the list's size afterwards.
    size_t FindAll(const GenICam::gcstring& name, std::vector<CXmlNode>& found) const;

private:
    CXmlNode(std::shared_ptr<tinyxml2::XMLDocument> document, const tinyxml2::XMLNode* node,
             const tinyxml2::XMLAttribute* attribute = nullptr);
    void Load(std::shared_ptr<tinyxml2::XMLDocument> document);

    std::shared_ptr<tinyxml2::XMLDocument> document_;
    const tinyxml2::XMLNode* node_ = nullptr;
    const tinyxml2::XMLAttribute* attribute_ = nullptr;
};

}  // namespace Veldo
