// One entry of a module's child list (interfaces of a system, devices of an interface,
// streams of a device): the child's information and, while it is open, the child module.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

template <typename ChildModule>
using CModuleList = std::vector<CModuleListEntry<ChildModule>>;

// The first entry whose information has exactly this ID, or null.
template <typename ChildModule>
CModuleListEntry<ChildModule>* FindEntryById(CModuleList<ChildModule>& list, const char* id) {
    if (!id)
        return nullptr;
    for (auto& entry : list)
        if (entry.info && std::strcmp(entry.info->GetID(), id) == 0)
            return &entry;
    return nullptr;
}

// The ID of the entry at `index`, copied with its NUL the way every child-ID query answers:
// a null buffer asks for the size, a short buffer leaves the size as it was.
template <typename ChildModule>
GC_ERROR CopyEntryId(const CModuleList<ChildModule>& list, uint32_t index, char* buffer, size_t* size) {
    if (index >= list.size())
        return GC_ERR_INVALID_INDEX;
    const auto& info = list[index].info;
    const char* id = info ? info->GetID() : "";
    const size_t needed = std::strlen(id) + 1;
    if (!size)
        return GC_ERR_INVALID_PARAMETER;
    if (!buffer) {
        *size = needed;
        return GC_ERR_SUCCESS;
    }
    if (*size < needed)
        return GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(buffer, id, needed);
    *size = needed;
    return GC_ERR_SUCCESS;
}
