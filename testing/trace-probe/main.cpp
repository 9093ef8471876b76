// Writes trace lines through the producer's guard so that a test can see which ones the
// environment lets through. Arguments:
//   grid               one line for every level 2..7 in every category in use
//   long N             one level-2 line in category 0x10 whose message is N 'x' characters
//   module NAME        switches the module word, then writes one level-2 line
//   settings           prints the flags and level that were read at load
#include "api/GenTLTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kCategories[] = {TRACE_CAT_RESULT, TRACE_CAT_LIBRARY_PATH, TRACE_CAT_DEVICE, TRACE_CAT_STREAM,
                                   TRACE_CAT_QUEUE,  TRACE_CAT_GRAB,         TRACE_CAT_EVENT,  TRACE_CAT_CALL};

int Usage() {
    std::fprintf(stderr, "usage: trace-probe grid | long N | module NAME | settings\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "grid") {
        for (uint32_t level = TRACE_LEVEL_ERROR; level <= 7; ++level)
            for (int32_t category : kCategories)
                GENTL_TRACE(level, category, "level %u category 0x%x", level, static_cast<unsigned>(category));
    } else if (command == "long" && argc == 3) {
        const std::string message(std::strtoul(argv[2], nullptr, 10), 'x');
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", message.c_str());
    } else if (command == "module" && argc == 3) {
        SetTraceModuleName(argv[2]);
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "after the switch");
    } else if (command == "settings") {
        std::printf("flags=%d level=%d\n", g_traceFlags, g_traceLevel);
    } else {
        return Usage();
    }
    return 0;
}
