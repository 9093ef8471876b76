// One entry of a module's child list (interfaces of a system, devices of an interface,
// streams of a device): the child's information and, while it is open, the child module.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <memory>
#include <utility>

template <typename ChildModule>
struct CModuleListEntry {
    std::shared_ptr<IEnumerationInfo> info;
    std::shared_ptr<ChildModule> module;  // empty while the child is not open
    // Written by the concrete list update; the framework never reads them.
    bool found = false;
    bool added = false;

    CModuleListEntry() = default;
    explicit CModuleListEntry(std::shared_ptr<IEnumerationInfo> childInfo) : info(std::move(childInfo)) {}
    CModuleListEntry(CModuleListEntry&&) noexcept = default;
    CModuleListEntry& operator=(CModuleListEntry&& other) noexcept {
        if (this != &other) {
            CloseModule();
            info = std::move(other.info);
            module = std::move(other.module);
            found = other.found;
            added = other.added;
        }
        return *this;
    }
    CModuleListEntry(const CModuleListEntry&) = delete;
    CModuleListEntry& operator=(const CModuleListEntry&) = delete;

    // Dropping an entry closes its open child; the child's errors cannot be reported here.
    ~CModuleListEntry() {
        info.reset();
        CloseModule();
    }

private:
    void CloseModule() noexcept {
        if (module) {
            try {
                module->Close();
            } catch (...) {
            }
            module.reset();
        }
    }
};
