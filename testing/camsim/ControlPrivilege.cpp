/*
 * Tracks who holds the CCP and when that primary was last active: WriteCcp grants or gives up
 * control, the Note methods only ever move the activity time forward, and ExpireIfSilent measures
 * silence from that time before releasing.
 */
#include "ControlPrivilege.h"

#include "GvcpConstants.h"

namespace camsim {

std::uint16_t ControlPrivilege::WriteCcp(const Peer& who, std::uint32_t value, Clock::time_point now) {
    // Another peer is refused even when it writes zero, so only the primary can give up control.
    if (primary_ && *primary_ != who) return gvcp::status::kAccessDenied;
    // Exclusive access implies control; other bits (switchover) are not supported.
    const std::uint32_t access = value & (bootstrap::kCcpExclusive | bootstrap::kCcpControl);
    if (access == 0) {
        primary_.reset();
        access_ = 0;
        return gvcp::status::kSuccess;
    }
    // This runs before NoteActivity, which only moves the time forward, so a late answer still
    // owed to a previous primary cannot stretch this new session's grace period.
    if (!primary_) lastActivity_ = now;  // a new session's heartbeat starts here
    primary_ = who;
    access_ = access;
    NoteActivity(who, now);
    return gvcp::status::kSuccess;
}

std::uint32_t ControlPrivilege::CcpValue() const {
    return primary_ ? access_ : 0;
}

void ControlPrivilege::NoteActivity(const Peer& who, Clock::time_point now) {
    NoteAnswerDue(who, now);
}

void ControlPrivilege::NoteAnswerDue(const Peer& who, Clock::time_point answered) {
    if (primary_ && *primary_ == who && answered > lastActivity_) lastActivity_ = answered;
}

bool ControlPrivilege::ExpireIfSilent(Clock::time_point now, std::chrono::milliseconds timeout) {
    if (!primary_ || now - lastActivity_ <= timeout) return false;
    return Release();
}

bool ControlPrivilege::Release() {
    if (!primary_) return false;
    primary_.reset();
    access_ = 0;
    return true;
}

}  // namespace camsim
