// Named loggers of the camera suite, on log4cpp categories. Initialize installs a console
// appender on the root category once; loggers are the categories of the given name.
#pragma once

#include "GenICam/GCString.h"

namespace log4cpp {
class Category;
}

namespace GenICam {

class CLog {
public:
    // Safe to call more than once; each call is matched by one ShutDown.
    static void Initialize();
    static void ShutDown();
    static bool IsInitialized();
    // The category of that name (created on first use). Throws RuntimeException for an
    // empty name.
    static log4cpp::Category* GetLogger(const gcstring& name);
};

}  // namespace GenICam
