/*
 * Keeps a fixed table of named log4cpp loggers obtained from GenICam and writes formatted messages
 * to them by slot index. GetLoggerIndex registers a name once, copying it into a shared pool, and
 * LogMessage or LogMessageV write through that slot's cached handle. One mutex guards the table,
 * the pool and the enabled flag. SetBaseLoggingEnabled(false) drops the handles, and after logging
 * is enabled again the next write to a slot looks its logger up anew.
 */
#include "BaseLogging.h"

#include <GenICam/CLog.h>
#include <GenICam/GCException.h>

#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>

#include <array>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace Veldo {
namespace {

// Room for names averaging 31 bytes per slot, terminator included; all names share it, so one long
// name leaves less for the rest.
constexpr size_t kNamePoolBytes = kMaxLoggers * 31;

struct Slot {
    const char* name = nullptr;
    log4cpp::Category* logger = nullptr;
};

struct LoggingState {
    std::mutex lock;
    bool enabled = false;
    std::array<Slot, kMaxLoggers> slots{};
    std::array<char, kNamePoolBytes> pool{};
    size_t poolUsed = 0;
};

// Built on first call, so the table exists before any caller touches it, whatever the order of
// static initialisation.
LoggingState& State() {
    static LoggingState state;
    return state;
}

log4cpp::Category* LookUp(const char* name) {
    try {
        return GenICam::CLog::GetLogger(name);
    } catch (const GenICam::GenericException&) {
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// Only these exact levels map; a combination such as 48, or any other value, becomes NOTSET.
int BaseLogPriority(int level) {
    switch (level) {
    case BaseLogDebug:
        return log4cpp::Priority::DEBUG;
    case BaseLogInformation:
        return log4cpp::Priority::INFO;
    case BaseLogNotice:
        return log4cpp::Priority::NOTICE;
    case BaseLogWarning:
        return log4cpp::Priority::WARN;
    case BaseLogError:
        return log4cpp::Priority::ERROR;
    case BaseLogCritical:
        return log4cpp::Priority::CRIT;
    default:
        return log4cpp::Priority::NOTSET;
    }
}

int GetLoggerIndex(const char* name) {
    if (!name)
        return -1;
    LoggingState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.enabled)
        return -1;
    int free = -1;
    // Slots fill from the front and are never emptied, so the first free slot ends the search; a
    // new name gets -1 once all 500 slots are taken.
    for (int i = 0; i < kMaxLoggers; ++i) {
        if (!state.slots[i].name) {
            free = i;
            break;
        }
        if (strcasecmp(state.slots[i].name, name) == 0)
            return i;
    }
    if (free < 0 || !*name)
        return -1;
    // Example: with 10 pool bytes left, a 9-character name needs 10 and is refused, because the
    // pool must keep one byte free.
    const size_t needed = std::strlen(name) + 1;
    // The pool keeps at least one byte free.
    if (needed >= kNamePoolBytes - state.poolUsed)
        return -1;
    char* copy = state.pool.data() + state.poolUsed;
    std::memcpy(copy, name, needed);
    state.poolUsed += needed;
    log4cpp::Category* logger = LookUp(copy);
    // The slot is not recorded, so a later call with the same name tries the lookup again.
    if (!logger)
        return -1;
    state.slots[free] = Slot{copy, logger};
    return free;
}

bool LogMessageV(int index, int level, const char* format, va_list arguments) {
    // The unsigned casts reject negative indexes, -1 included, in the same comparison as the upper
    // bound.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(kMaxLoggers) || !format)
        return false;
    LoggingState& state = State();
    log4cpp::Category* logger = nullptr;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        Slot& slot = state.slots[static_cast<size_t>(index)];
        if (!state.enabled || !slot.name)
            return false;
        if (!slot.logger)
            slot.logger = LookUp(slot.name);
        logger = slot.logger;
    }
    if (!logger)
        return false;
    // log4cpp writes after the lock is released, so a slow appender does not hold up other
    // threads' lookups.
    logger->logva(BaseLogPriority(level), format, arguments);
    return true;
}

bool LogMessage(int index, int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const bool written = LogMessageV(index, level, format, arguments);
    va_end(arguments);
    return written;
}

bool SetBaseLoggingEnabled(bool enable) {
    LoggingState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.enabled = enable;
    if (!enable)
        for (Slot& slot : state.slots)
            slot.logger = nullptr;
    return true;
}

int GetBaseLoggerIndex() {
    static const int index = GetLoggerIndex("veldo.base");
    return index;
}

}  // namespace Veldo
