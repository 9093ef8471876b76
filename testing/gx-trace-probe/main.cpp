// Writes trace lines of the GigE Vision library so that a test can see which ones the
// environment lets through and how they look. Arguments:
//   grid          one line for every level 2..5 in every category
//   long N        one error line whose message is N 'x' characters
//   prefix        one line with the prefix the reassembly library uses
//   settings      prints the flags and level read at load
//   decode        decodes a status that has no text (its failure traces)
//   init          starts the library and prints the discovery receive-buffer size
#include "gx/GxLibrary.h"
#include "gx/GxTrace.h"
#include "gx/StatusMessages.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kCategories[] = {GX_TRACE_CAT_SYSTEM, GX_TRACE_CAT_DISCOVERY, GX_TRACE_CAT_CONTROL,
                                    GX_TRACE_CAT_STREAM, GX_TRACE_CAT_MESSAGE};

int Usage() {
    std::fprintf(stderr, "usage: gx-trace-probe grid | long N | prefix | settings | decode | init\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "grid") {
        for (int32_t level = GX_TRACE_ERROR; level <= 5; ++level)
            for (uint32_t category : kCategories)
                GX_TRACE(category, level, "level %d category 0x%x", static_cast<int>(level),
                         static_cast<unsigned>(category));
    } else if (command == "long" && argc == 3) {
        const std::string message(std::strtoul(argv[2], nullptr, 10), 'x');
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "%s", message.c_str());
    } else if (command == "prefix") {
        GxTrace("gvsplib (%s): ", "GvspStreamCreate", "message %d", 7);
    } else if (command == "settings") {
        const Gx::TraceSettings& settings = Gx::GetTraceSettings();
        std::printf("flags=0x%x level=%d\n", static_cast<unsigned>(settings.flags), static_cast<int>(settings.level));
    } else if (command == "decode") {
        char text[64];
        const GxStatus status = GxDecodeStatus(0x12345678, text, sizeof text, nullptr);
        std::printf("status=0x%08X\n", static_cast<unsigned>(status));
    } else if (command == "init") {
        const GxStatus status = GxInitLibrary();
        std::printf("status=0x%08X size=%" PRId64 "\n", static_cast<unsigned>(status),
                    Gx::GetDiscoveryReceiveBufferSize());
    } else {
        return Usage();
    }
    return 0;
}
