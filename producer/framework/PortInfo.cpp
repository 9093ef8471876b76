/*
 * Answers port information queries for one module port from the strings and endianness fixed at
 * construction. GetInfo maps each PORT_INFO command to one of the stored fields or a constant and
 * hands it to the InfoCopy helpers, which fill type, buffer and size. Unknown commands go to
 * InfoNotImplemented. Clone copies every field, so the copy answers exactly as the original does.
 */
#include "framework/PortInfo.h"

#include "framework/InfoCopy.h"

#include <utility>

// Parameters are taken by value and moved in, so callers passing temporaries pay no extra copy.
CDefaultPortInfo::CDefaultPortInfo(int32_t endianness, std::string id, std::string module, std::string portName,
                                   std::string vendor, std::string model, std::string version, std::string tlType)
    : endianness(endianness),
      id(std::move(id)),
      module(std::move(module)),
      portName(std::move(portName)),
      vendor(std::move(vendor)),
      model(std::move(model)),
      version(std::move(version)),
      tlType(std::move(tlType)) {}

GC_ERROR CDefaultPortInfo::GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
    case PORT_INFO_ID: return CopyInfoString(piType, pBuffer, piSize, id.c_str(), "PORT_INFO_ID");
    case PORT_INFO_VENDOR: return CopyInfoString(piType, pBuffer, piSize, vendor.c_str(), "PORT_INFO_VENDOR");
    case PORT_INFO_MODEL: return CopyInfoString(piType, pBuffer, piSize, model.c_str(), "PORT_INFO_MODEL");
    case PORT_INFO_TLTYPE: return CopyInfoString(piType, pBuffer, piSize, tlType.c_str(), "PORT_INFO_TLTYPE");
    case PORT_INFO_MODULE: return CopyInfoString(piType, pBuffer, piSize, module.c_str(), "PORT_INFO_MODULE");
    case PORT_INFO_LITTLE_ENDIAN:
        // The two endianness answers are tested separately; a value other than ENDIANNESS_LITTLE
        // or ENDIANNESS_BIG makes both false.
        return CopyInfoBool8(piType, pBuffer, piSize, endianness == ENDIANNESS_LITTLE, "PORT_INFO_LITTLE_ENDIAN");
    case PORT_INFO_BIG_ENDIAN:
        return CopyInfoBool8(piType, pBuffer, piSize, endianness == ENDIANNESS_BIG, "PORT_INFO_BIG_ENDIAN");
    // Every module port serves reads and writes; per-register access is the register
    // map's business.
    case PORT_INFO_ACCESS_READ: return CopyInfoBool8(piType, pBuffer, piSize, true, "PORT_INFO_ACCESS_READ");
    case PORT_INFO_ACCESS_WRITE: return CopyInfoBool8(piType, pBuffer, piSize, true, "PORT_INFO_ACCESS_WRITE");
    case PORT_INFO_ACCESS_NA: return CopyInfoBool8(piType, pBuffer, piSize, false, "PORT_INFO_ACCESS_NA");
    case PORT_INFO_ACCESS_NI: return CopyInfoBool8(piType, pBuffer, piSize, false, "PORT_INFO_ACCESS_NI");
    case PORT_INFO_VERSION: return CopyInfoString(piType, pBuffer, piSize, version.c_str(), "PORT_INFO_VERSION");
    case PORT_INFO_PORTNAME: return CopyInfoString(piType, pBuffer, piSize, portName.c_str(), "PORT_INFO_PORTNAME");
    default: return InfoNotImplemented(piType, piSize);
    }
}

GC_ERROR CDefaultPortInfo::GetPrivateInfo(uint32_t, INFO_DATATYPE*, void*, size_t*) {
    return GC_ERR_NOT_IMPLEMENTED;
}

const char* CDefaultPortInfo::GetID() {
    // The pointer stays valid while this object lives, since id is only set by the constructor.
    return id.c_str();
}

std::shared_ptr<IEnumerationInfo> CDefaultPortInfo::Clone() {
    return std::make_shared<CDefaultPortInfo>(*this);
}
