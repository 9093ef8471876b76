// The GenApi XML URLs of one port, in the order they were added. Guarded by its port's lock.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <memory>
#include <vector>

class CUrlInfoVector {
public:
    // Every URL text with its NUL, then one more NUL. A null sURL asks for the size; a
    // buffer too small for the whole list is refused with GC_ERR_INVALID_PARAMETER.
    GC_ERROR GetURLList(char* sURL, size_t* piSize);
    GC_ERROR GetURLInfo(uint32_t index, uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);

    void Add(std::shared_ptr<IEnumerationInfo> url) { entries_.push_back(std::move(url)); }
    void Clear() { entries_.clear(); }
    size_t Size() const { return entries_.size(); }

private:
    std::vector<std::shared_ptr<IEnumerationInfo>> entries_;
};
