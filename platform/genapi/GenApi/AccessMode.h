// Access and visibility rules shared by nodes and their callers.
#pragma once

#include "GenApi/Interfaces.h"

namespace GenApi {

inline bool IsReadable(EAccessMode mode) { return mode == RO || mode == RW; }
inline bool IsWritable(EAccessMode mode) { return mode == WO || mode == RW; }
inline bool IsImplemented(EAccessMode mode) { return mode != NI && mode != _UndefinedAccesMode; }
inline bool IsAvailable(EAccessMode mode) { return mode != NI && mode != NA && mode != _UndefinedAccesMode; }

inline bool IsReadable(const IBase* base) { return base && IsReadable(base->GetAccessMode()); }
inline bool IsWritable(const IBase* base) { return base && IsWritable(base->GetAccessMode()); }
inline bool IsImplemented(const IBase* base) { return base && IsImplemented(base->GetAccessMode()); }
inline bool IsAvailable(const IBase* base) { return base && IsAvailable(base->GetAccessMode()); }

// The more restrictive of two access modes: not implemented wins, then each right must be
// granted by both. An undefined mode restricts nothing.
inline EAccessMode CombineAccessModes(EAccessMode own, EAccessMode imposed) {
    if (imposed == _UndefinedAccesMode || imposed == _CycleDetectAccesMode)
        return own;
    if (own == NI || imposed == NI)
        return NI;
    if (own == NA || imposed == NA)
        return NA;
    const bool read = IsReadable(own) && IsReadable(imposed);
    const bool write = IsWritable(own) && IsWritable(imposed);
    return read && write ? RW : read ? RO : write ? WO : NA;
}

// The more restrictive (the higher) of two visibilities.
inline EVisibility CombineVisibilities(EVisibility own, EVisibility imposed) {
    if (imposed == _UndefinedVisibility)
        return own;
    if (own == _UndefinedVisibility)
        return imposed;
    return own > imposed ? own : imposed;
}

}  // namespace GenApi
