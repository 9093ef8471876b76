// What one successful decompression produced.
#pragma once

#include <cstdint>

struct DecompressionResult {
    uint32_t dataPresent = 0;  // 1 when the compressed chunk carried data
    uint32_t status = 0;       // 0: success; failures are thrown instead
    uint32_t compressionTypeFlag = 0;
    uint32_t pixelFormat = 0;  // PFNC value of the image
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t xOffset = 0;
    uint64_t yOffset = 0;
    uint64_t xPadding = 0;
    uint64_t yPadding = 0;
    uint64_t imageSize = 0;
    // Image, its padding to a multiple of 4 bytes and the rewritten chunk trailers.
    uint64_t totalOutputSize = 0;
};
