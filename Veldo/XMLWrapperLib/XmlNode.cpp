/*
 * Wraps a tinyxml2 document behind copyable CXmlNode handles. Loading parses into a fresh document
 * and only replaces this handle's document when parsing succeeds, so a failed load leaves the
 * handle as it was. Every handle made from it shares ownership of that document, so the tree
 * outlives the handle it was loaded into. Navigation goes through SkipFrom, which passes over
 * comments and XML declarations. A handle whose attribute is set stands for that attribute of its
 * element rather than for the element.
 */
#include "XmlNode.h"

#include <GenICam/GCException.h>

#include <tinyxml2.h>

#include <exception>

namespace Veldo {
namespace {

using tinyxml2::XMLNode;

bool Ignorable(const XMLNode* node) { return node && (node->ToComment() || node->ToDeclaration()); }

// Stops at the first node that is neither a comment nor a declaration. Ignorable answers false for
// null, so the loop also ends after the last sibling.
const XMLNode* SkipFrom(const XMLNode* node) {
    while (Ignorable(node))
        node = node->NextSibling();
    return node;
}

std::shared_ptr<tinyxml2::XMLDocument> NewDocument() {
    return std::make_shared<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
}

}  // namespace

CXmlNode::CXmlNode(std::shared_ptr<tinyxml2::XMLDocument> document, const XMLNode* node,
                   const tinyxml2::XMLAttribute* attribute)
    : document_(std::move(document)), node_(node), attribute_(attribute) {}

void CXmlNode::Load(std::shared_ptr<tinyxml2::XMLDocument> document) {
    document_ = std::move(document);
    // The first child is skipped past any leading declaration or comment, so the handle starts on
    // the root element.
    node_ = SkipFrom(document_->FirstChild());
    attribute_ = nullptr;
}

void CXmlNode::LoadFromString(const GenICam::gcstring& text) {
    // This stays 0 when an exception leaves before Parse returns, so the thrown message then reads
    // Error=0.
    int error = 0;
    try {
        auto document = NewDocument();
        error = document->Parse(text.c_str());
        if (error == tinyxml2::XML_SUCCESS)
            return Load(std::move(document));
    } catch (const std::exception&) {
    }
    GENICAM_THROW(RuntimeException, "CXmlNode::LoadFromString failed, Error=%d", error);
}

void CXmlNode::LoadFromFile(const GenICam::gcstring& path) {
    int error = 0;
    try {
        auto document = NewDocument();
        error = document->LoadFile(path.c_str());
        if (error == tinyxml2::XML_SUCCESS)
            return Load(std::move(document));
    } catch (const std::exception&) {
    }
    GENICAM_THROW(RuntimeException, "CXmlNode::LoadFromFile %s failed, Error=%d", path.c_str(), error);
}

GenICam::gcstring CXmlNode::GetName() const {
    if (IsNull())
        return GenICam::gcstring();
    if (attribute_)
        return attribute_->Name();
    if (const auto* element = node_->ToElement())
        return element->Name();
    return GenICam::gcstring();
}

GenICam::gcstring CXmlNode::GetValue() const {
    if (IsNull())
        return GenICam::gcstring();
    if (attribute_)
        return attribute_->Value();
    // Only text that is the element's first child counts: an element that opens with a nested
    // element or comment yields an empty value.
    if (node_->ToElement()) {
        const XMLNode* first = node_->FirstChild();
        if (first && first->ToText())
            return first->Value();
    }
    return GenICam::gcstring();
}

CXmlNode CXmlNode::GetFirstChild() const {
    if (IsNull())
        return CXmlNode();
    const XMLNode* child = SkipFrom(node_->FirstChild());
    return child ? CXmlNode(document_, child) : CXmlNode();
}

CXmlNode CXmlNode::GetNextSibling() const {
    if (IsNull())
        return CXmlNode();
    const XMLNode* sibling = SkipFrom(node_->NextSibling());
    return sibling ? CXmlNode(document_, sibling) : CXmlNode();
}

CXmlNode CXmlNode::GetParent() const {
    if (IsNull() || attribute_)
        return CXmlNode();
    // The root element's parent is the document node itself, a valid handle with an empty name;
    // only the document has no parent.
    const XMLNode* parent = node_->Parent();
    return parent ? CXmlNode(document_, parent) : CXmlNode();
}

CXmlNode CXmlNode::GetFirstAttribute() const {
    if (IsNull())
        return CXmlNode();
    const auto* element = node_->ToElement();
    return CXmlNode(document_, node_, element ? element->FirstAttribute() : nullptr);
}

CXmlNode CXmlNode::GetNextAttribute() const {
    if (!IsAttribute())
        return CXmlNode();
    return CXmlNode(document_, node_, attribute_->Next());
}

CXmlNode CXmlNode::GetAttribute(const GenICam::gcstring& name) const {
    if (IsNull())
        return CXmlNode();
    const auto* element = node_->ToElement();
    if (!element)
        return CXmlNode();
    // A linear scan that returns the first attribute whose name equals the given one.
    for (const auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
        if (name == attribute->Name())
            return CXmlNode(document_, node_, attribute);
    return CXmlNode();
}

CXmlNode CXmlNode::GetRoot() const {
    if (!document_)
        return CXmlNode();
    return CXmlNode(document_, SkipFrom(document_->FirstChild()));
}

void CXmlNode::MoveToRoot() {
    // A handle that never loaded or came from a document stays null.
    if (document_)
        *this = GetRoot();
}

bool CXmlNode::MoveToFirstChild() {
    // A handle that is not a node becomes null, so a caller's loop ends.
    if (!IsNode()) {
        node_ = nullptr;
        return false;
    }
    node_ = SkipFrom(node_->FirstChild());
    return node_ != nullptr;
}

bool CXmlNode::MoveToNextSibling() {
    if (!IsNode()) {
        node_ = nullptr;
        return false;
    }
    node_ = SkipFrom(node_->NextSibling());
    return node_ != nullptr;
}

void CXmlNode::SkipIgnorable() {
    if (node_)
        node_ = SkipFrom(node_);
}

size_t CXmlNode::FindAll(const GenICam::gcstring& name, std::vector<CXmlNode>& found) const {
    // Appends to whatever the list already holds, so the returned size counts earlier entries too.
    // The recursion depth follows the XML's nesting depth.
    for (CXmlNode sibling = *this; sibling.IsValid(); sibling = sibling.GetNextSibling()) {
        if (sibling.GetName() == name)
            found.push_back(sibling);
        const CXmlNode child = sibling.GetFirstChild();
        if (child.IsValid())
            child.FindAll(name, found);
    }
    return found.size();
}

}  // namespace Veldo
