// The ways camsim can make one register answer badly ("refuse ADDRESS STATUS" for each
// error status a camera may give, "short-pending ADDRESS on" for a PENDING_ACK without its
// time to completion), each with the GenTL code a producer reports for it and the text
// that names the camera's answer; and the refusals of its reads alone or its writes alone.
#pragma once

#include "GenTLLibrary.h"

#include <string>
#include <vector>

namespace camsim_test {

struct CameraRefusal {
    std::string fault;  // the camera command that makes the register answer so
    std::string undo;
    std::string answer;
    GC_ERROR code;
};

inline std::vector<CameraRefusal> CameraRefusals(const std::string& address) {
    auto refusal = [&](const char* status, const char* name, GC_ERROR code) {
        return CameraRefusal{"refuse " + address + " " + status, "refuse " + address + " 0",
                             std::string("the camera answered ") + name + " (" + status + ")", code};
    };
    return {
        refusal("0x8001", "NOT_IMPLEMENTED", GC_ERR_NOT_IMPLEMENTED),
        refusal("0x8002", "INVALID_PARAMETER", GC_ERR_INVALID_PARAMETER),
        refusal("0x8003", "INVALID_ADDRESS", GC_ERR_INVALID_ADDRESS),
        refusal("0x8004", "WRITE_PROTECT", GC_ERR_ACCESS_DENIED),
        refusal("0x8005", "BAD_ALIGNMENT", GC_ERR_INVALID_PARAMETER),
        refusal("0x8006", "ACCESS_DENIED", GC_ERR_ACCESS_DENIED),
        refusal("0x8007", "BUSY", GC_ERR_BUSY),
        refusal("0x800F", "WRONG_CONFIG", GC_ERR_ERROR),
        refusal("0x8FFF", "ERROR", GC_ERR_ERROR),
        {"short-pending " + address + " on", "short-pending " + address + " off",
         "the camera sent a malformed answer: An unexpected response was encountered for the initiated transaction.",
         GC_ERR_ERROR},
    };
}

// The refusals of CameraRefusals that answer with a status ("refuse ADDRESS STATUS"): a
// fault followed by " reads" or " writes" refuses only that kind of access of the register.
inline std::vector<CameraRefusal> StatusRefusals(const std::string& address) {
    std::vector<CameraRefusal> byStatus;
    for (const CameraRefusal& refusal : CameraRefusals(address))
        if (refusal.fault.rfind("refuse ", 0) == 0)
            byStatus.push_back(refusal);
    return byStatus;
}

}  // namespace camsim_test
