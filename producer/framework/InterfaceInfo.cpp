/*
 * Answers interface information from strings and a type value fixed at construction. GetInfo
 * serves the ID, display name and TL type text through CopyInfoString, GetPrivateInfo serves the
 * numeric TL type, and every other command gets InfoNotImplemented.
 */
#include "framework/InterfaceInfo.h"

#include "framework/InfoCopy.h"

#include <utility>

CDefaultInterfaceInfo::CDefaultInterfaceInfo(std::string id, std::string tlType, std::string displayName,
                                             int32_t tlTypeValue)
    : id(std::move(id)), tlType(std::move(tlType)), displayName(std::move(displayName)), tlTypeValue(tlTypeValue) {}

GC_ERROR CDefaultInterfaceInfo::GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
    case INTERFACE_INFO_ID: return CopyInfoString(piType, pBuffer, piSize, id.c_str(), "INTERFACE_INFO_ID");
    case INTERFACE_INFO_DISPLAYNAME:
        return CopyInfoString(piType, pBuffer, piSize, displayName.c_str(), "INTERFACE_INFO_DISPLAYNAME");
    case INTERFACE_INFO_TLTYPE:
        return CopyInfoString(piType, pBuffer, piSize, tlType.c_str(), "INTERFACE_INFO_TLTYPE");
    default: return InfoNotImplemented(piType, piSize);
    }
}

GC_ERROR CDefaultInterfaceInfo::GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                               size_t* piSize) {
    if (iInfoCmd == MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
        return CopyInfoInt32(piType, pBuffer, piSize, tlTypeValue, "MODULE_PRIVATE_INFO_TL_TYPE_VALUE");
    return InfoNotImplemented(piType, piSize);
}

// The pointer stays valid while this object lives, because id never changes after construction.
const char* CDefaultInterfaceInfo::GetID() {
    return id.c_str();
}

// The copy owns its own strings, so it stays usable after the original is gone.
std::shared_ptr<IEnumerationInfo> CDefaultInterfaceInfo::Clone() {
    return std::make_shared<CDefaultInterfaceInfo>(*this);
}
