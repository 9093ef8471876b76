// Prints the JSON camera listing of this host's network, for checks run from scripts.
#include "gx/DiscoveryJson.h"
#include "gx/GxLibrary.h"

#include <cstdio>
#include <vector>

int main() {
    GxInitLibrary();
    for (;;) {
        uint64_t size = 0;
        GxStatus status = DiscoverDevicesAsJson(Gx::kDiscoverDevicesAsJson, nullptr, &size);
        if (status != GX_E_BUFFER_TOO_SMALL) {
            std::fprintf(stderr, "size query failed: 0x%08X\n", status);
            return 1;
        }
        std::vector<char> text(size);
        status = DiscoverDevicesAsJson(Gx::kDiscoverDevicesAsJson, text.data(), &size);
        if (status == GX_E_BUFFER_TOO_SMALL)
            continue;  // the second discovery found more cameras
        if (status != GX_S_OK) {
            std::fprintf(stderr, "listing failed: 0x%08X\n", status);
            return 1;
        }
        std::fputs(text.data(), stdout);
        return 0;
    }
}
