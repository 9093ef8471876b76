#include "ControlPrivilege.h"

#include "BootstrapRegisters.h"
#include "GvcpConstants.h"

namespace camsim {

std::uint16_t ControlPrivilege::WriteCcp(const Peer& who, std::uint32_t value, Clock::time_point now) {
    if (primary_ && *primary_ != who) return gvcp::status::kAccessDenied;
    const bool wantsExclusive = (value & bootstrap::kCcpExclusive) != 0;
    const bool wantsControl = wantsExclusive || (value & bootstrap::kCcpControl) != 0;
    if (!wantsControl) {
        primary_.reset();
        exclusive_ = false;
        return gvcp::status::kSuccess;
    }
    primary_ = who;
    exclusive_ = wantsExclusive;
    lastActivity_ = now;
    return gvcp::status::kSuccess;
}

std::uint32_t ControlPrivilege::CcpValue() const {
    if (!primary_) return 0;
    return exclusive_ ? bootstrap::kCcpExclusive : bootstrap::kCcpControl;
}

void ControlPrivilege::NoteActivity(const Peer& who, Clock::time_point now) {
    if (primary_ && *primary_ == who) lastActivity_ = now;
}

bool ControlPrivilege::ExpireIfSilent(Clock::time_point now, std::chrono::milliseconds timeout) {
    if (!primary_ || now - lastActivity_ <= timeout) return false;
    primary_.reset();
    exclusive_ = false;
    return true;
}

}  // namespace camsim
