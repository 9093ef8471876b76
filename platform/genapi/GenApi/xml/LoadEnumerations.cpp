// How the loader reads Enumeration nodes and their EnumEntry children.
#include "GenApi/xml/Loader.h"

#include "GenApi/impl/EnumerationNodes.h"
#include "GenICam/GCException.h"

namespace GenApi {
namespace xml {

// Each entry needs a Name, and its Value defaults to "0" with parse errors naming the enumeration.
// Entries are read-only and are both entries and children of the enumeration. entries_ keeps each
// entry with its element for wiring.
CEnumerationNode& Loader::CreateEnumeration(const XMLElement* e, const gcstring& name) {
    auto& enumeration = map_->Add(std::make_unique<CEnumerationNode>(*map_, name));
    for (const XMLElement* entry = e->FirstChildElement("EnumEntry"); entry;
         entry = entry->NextSiblingElement("EnumEntry")) {
        const char* symbolic = entry->Attribute("Name");
        if (!symbolic)
            GENICAM_THROW(InvalidArgumentException, "An entry of node '%s' has no name.", name.c_str());
        auto& node = map_->Add(std::make_unique<CEnumEntryNode>(*map_, name, symbolic,
                                                                 ParseIntegerText(Text(entry, "Value", "0"), name)));
        node.SetAccessMode(RO);
        ApplyTexts(node, entry);
        enumeration.AddEntry(&node);
        enumeration.AddChild(&node);
        entries_.emplace_back(&node, entry);
    }
    return enumeration;
}

void Loader::WireEnumeration(CEnumerationNode& node, const XMLElement* e) {
    const gcstring name = node.GetName();
    // With a pValue the value is read and written through that node, and access follows it.
    // Without one, the enumeration holds its own Value and is writable.
    if (INode* target = ValueTarget(node, e)) {
        node.SetSource(Through<int64_t>(target, name, ReadInteger, WriteInteger));
        WireAccess(node, e, AccessOf(target));
    } else {
        node.InitValue(ParseIntegerText(Text(e, "Value", "0"), name));
        WireAccess(node, e, [] { return RW; });
    }
    // All recorded entries are scanned, and only those whose element sits directly under this
    // enumeration are wired.
    for (const auto& [entry, element] : entries_)
        if (element->Parent() == e) {
            WireCommon(*entry, element);
            WireAccess(*entry, element, [] { return RO; });
        }
}

}  // namespace xml
}  // namespace GenApi
