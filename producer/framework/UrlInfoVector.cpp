/*
 * Joins the port's URL texts into one list ending in a double NUL, and forwards a query for one
 * index to the entry stored there.
 */
#include "framework/UrlInfoVector.h"

#include <cstring>
#include <string>

GC_ERROR CUrlInfoVector::GetURLList(char* sURL, size_t* piSize) {
    std::string list;
    for (const auto& entry : entries_) {
        if (entry)
            list += entry->GetID();
        // A null entry still adds its NUL, so positions in the list match GetURLInfo's indices.
        // URLs "a" and "b" give "a\0b\0\0" of size 5, and an empty vector gives size 1.
        list += '\0';
    }
    list += '\0';
    if (!sURL) {
        *piSize = list.size();
        return GC_ERR_SUCCESS;
    }
    if (*piSize < list.size())
        return GC_ERR_INVALID_PARAMETER;
    std::memcpy(sURL, list.data(), list.size());
    *piSize = list.size();
    return GC_ERR_SUCCESS;
}

GC_ERROR CUrlInfoVector::GetURLInfo(uint32_t index, uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                    size_t* piSize) {
    if (index >= entries_.size())
        return GC_ERR_INVALID_INDEX;
    const auto& entry = entries_[index];
    if (!entry)
        return GC_ERR_ERROR;
    return entry->GetInfo(iInfoCmd, piType, pBuffer, piSize);
}
