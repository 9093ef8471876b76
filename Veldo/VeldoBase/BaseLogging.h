// The base library's diagnostics, on GenICam's named loggers: up to 500 logger slots, found
// by name without regard to case and kept for the life of the process. Off until the
// run-time starts; every failure is silent (-1 or false).
#pragma once

#include <cstdarg>

namespace Veldo {

enum BaseLogLevel {
    BaseLogDebug = 16,
    BaseLogInformation = 32,
    BaseLogNotice = 64,
    BaseLogWarning = 128,
    BaseLogError = 256,
    BaseLogCritical = 512,
};

constexpr int kMaxLoggers = 500;

// The slot of that logger, registered on first use; -1 on failure or while logging is off.
int GetLoggerIndex(const char* name);
bool LogMessage(int index, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool LogMessageV(int index, int level, const char* format, va_list arguments);
// Disabling drops the logger handles; names and indexes stay. Returns true.
bool SetBaseLoggingEnabled(bool enable);
// The slot of "veldo.base", looked up once (a first -1 is kept).
int GetBaseLoggerIndex();

// The log4cpp priority a base level is written at.
int BaseLogPriority(int level);

}  // namespace Veldo
