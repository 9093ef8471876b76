// nivra-compress: compresses a raw image the way a camera with compressed transfer does.
//   nivra-compress [options] IMAGE.raw PAYLOAD.out DESCRIPTOR.out
// Options: --format HEX (PFNC value, default Mono8 0x01080001), --width N, --height N,
// --shape SYMBOLBITS,RANGEBITS,COLUMNS,ROWS,MULTIPLIERS (default 8,10,2,2,4),
// --tables N (coding tables fitted to the image, default 1), --big-endian (chunk tags).
#include "CompressionEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// Returns 2, which main passes straight back, so a malformed command line exits with status 2
// while read, write and encoding failures exit with 1.
int Usage() {
    std::cerr << "usage: nivra-compress [--format HEX] --width N --height N [--shape S,R,C,R,M] [--tables N] "
                 "[--big-endian] IMAGE.raw PAYLOAD.out DESCRIPTOR.out\n";
    return 2;
}

// Opening with std::ios::binary truncates or creates the file. A failed open leaves the stream
// failed, so it also yields false, as does a short write.
bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace CompressionEncoder;
    Image image;
    Descriptor descriptor;
    size_t tableCount = 1;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // If a value option is the last argument, no value branch matches and it falls through to
        // the "--" test below, so it ends in Usage.
        const bool hasValue = i + 1 < argc;
        if (arg == "--format" && hasValue) {
            // Base 16 lets strtoul accept an optional 0x prefix, so 0x01080001 and 01080001 parse
            // alike; text that is not a number gives 0.
            image.pixelFormat = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        } else if (arg == "--width" && hasValue) {
            image.width = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--height" && hasValue) {
            image.height = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--tables" && hasValue) {
            tableCount = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--shape" && hasValue) {
            unsigned v[5];
            // All five comma-separated numbers must match; each is then narrowed to 16 bits for
            // CoderShape.
            if (std::sscanf(argv[++i], "%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
                return Usage();
            descriptor.shape = CoderShape{static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                                          static_cast<uint16_t>(v[2]), static_cast<uint16_t>(v[3]),
                                          static_cast<uint16_t>(v[4])};
        } else if (arg == "--big-endian") {
            // Flag bit 0 is written into the descriptor and also chooses the tag byte order that
            // BuildChunkPayload uses below.
            descriptor.flags |= 1;
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            // Non-option arguments are taken in order as the image, the payload and the descriptor
            // path.
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 3 || image.width == 0 || image.height == 0)
        return Usage();
    std::ifstream in(paths[0], std::ios::binary);
    image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The expected size is samples per line times height times bytes per sample. For example, a
    // one-component, one-byte format at 640 by 480 needs 640 × 480 × 1 = 307200 bytes.
    if (image.bytes.size() != image.LineLength() * image.height * image.SampleBytes()) {
        std::cerr << "nivra-compress: " << paths[0] << " holds " << image.bytes.size() << " bytes, the image needs "
                  << image.LineLength() * image.height * image.SampleBytes() << "\n";
        return 1;
    }
    try {
        const size_t regions = size_t{descriptor.shape.columns} * descriptor.shape.rows;
        std::vector<uint8_t> mapping(regions);
        // Tables are dealt out round-robin. With the default 2×2 shape and --tables 2 the mapping
        // is 0,1,0,1; with one table every region uses table 0.
        for (size_t region = 0; region < regions; ++region)
            mapping[region] = static_cast<uint8_t>(region % tableCount);
        // Both Serialize and EncodeImage read descriptor.tables, so the fitted tables must be
        // stored before either runs.
        descriptor.tables = TablesForImage(descriptor.shape, mapping, tableCount, image);
        const std::vector<uint8_t> descriptorBytes = descriptor.Serialize();
        const CompressedChunk chunk = EncodeImage(descriptor, mapping, image);
        const std::vector<uint8_t> payload =
            BuildChunkPayload({Chunk{CompressedChunkId, chunk.Serialize()}}, (descriptor.flags & 1) != 0);
        if (!WriteFile(paths[1], payload) || !WriteFile(paths[2], descriptorBytes)) {
            std::cerr << "nivra-compress: cannot write the output files\n";
            return 1;
        }
        std::cout << image.bytes.size() << " image bytes -> " << payload.size() << " payload bytes\n";
    } catch (const std::exception& e) {
        std::cerr << "nivra-compress: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
