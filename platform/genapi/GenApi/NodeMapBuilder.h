// Builds node maps in code, for tests and tools that need a device description without a
// document. Nodes are added in order; categories, selectors and aliases name other nodes
// and are linked by Build, which checks that every name exists.
//
//   CNodeMapBuilder b;
//   b.Integer("Width", 640).Limits(16, 1280, 16);
//   b.Enumeration("PixelFormat", {{"Mono8", 1}, {"Mono16", 2}});
//   b.Category("Root", {"Width", "PixelFormat"});
//   std::unique_ptr<CNodeMapImpl> map = b.Build();
#pragma once

#include "GenApi/impl/CategoryNode.h"
#include "GenApi/impl/EnumerationNodes.h"
#include "GenApi/impl/NodeMapImpl.h"
#include "GenApi/impl/NumberNodes.h"
#include "GenApi/impl/PortNode.h"
#include "GenApi/impl/SimpleNodes.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace GenApi {

struct EnumEntrySpec {
    gcstring symbolic;
    int64_t value;
    EAccessMode access = RO;
    EVisibility visibility = Beginner;
};

class CNodeMapBuilder {
public:
    explicit CNodeMapBuilder(const gcstring& deviceName = "Device");

    CIntegerNode& Integer(const gcstring& name, int64_t value = 0);
    CFloatNode& Float(const gcstring& name, double value = 0);
    CBooleanNode& Boolean(const gcstring& name, bool value = false);
    CCommandNode& Command(const gcstring& name);
    CStringNode& String(const gcstring& name, const gcstring& value = gcstring());
    CRegisterNode& Register(const gcstring& name, int64_t address, int64_t length);
    // The first entry is the current value.
    CEnumerationNode& Enumeration(const gcstring& name, std::initializer_list<EnumEntrySpec> entries);
    CCategoryNode& Category(const gcstring& name, std::initializer_list<gcstring> features);
    CPortNode& Port(const gcstring& name);
    // Writing the selector fires the selected features' callbacks; each selected feature's
    // "pSelecting" names the selector, the selector's "pSelected" the features.
    void Selector(const gcstring& selector, std::initializer_list<gcstring> selected);
    void Alias(const gcstring& node, const gcstring& alias);
    void DependsOn(const gcstring& dependent, const gcstring& changed);
    // User data of the category "Root" (the node map's kind, for instance).
    void RootUserData(void* data) { rootUserData_ = data; }
    CNodeMapImpl& Map() { return *map_; }

    // Throws InvalidArgumentException when a link names a node that is not there. The
    // builder is empty afterwards.
    std::unique_ptr<CNodeMapImpl> Build();

private:
    struct Link {
        enum Kind { CategoryFeature, Selection, AliasOf, Dependency } kind;
        gcstring from;
        gcstring to;
    };

    CNodeBase& Require(const gcstring& name) const;

    std::unique_ptr<CNodeMapImpl> map_;
    std::vector<Link> links_;
    void* rootUserData_ = nullptr;
};

}  // namespace GenApi
