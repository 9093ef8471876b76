// Feeds files to FeaturePersistence::load on built cameras with and without sequencers,
// alone or with a second node map. The first byte chooses the camera, the second node map
// and validation; the rest is the file. Every failure must be a GenICam exception.
#include "FakeSequencerCamera.h"

#include <FeaturePersistence.h>
#include <GenICam/GCException.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace feature_file_tests;

// One file for the whole run, removed at its end.
class FuzzFile {
public:
    FuzzFile() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/feature-file-fuzz-XXXXXX";
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0)
            std::abort();
        ::close(descriptor);
        path_ = pattern;
    }
    ~FuzzFile() { ::unlink(path_.c_str()); }
    const std::string& Write(const uint8_t* data, size_t size) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                       static_cast<std::streamsize>(size));
        return path_;
    }

private:
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file;
    if (size == 0)
        return 0;
    static const Sequencer kinds[] = {Sequencer::None, Sequencer::Sfnc2, Sequencer::Legacy, Sequencer::Sfnc2NoSets};
    const uint8_t choice = data[0];
    FakeSequencerCamera camera(kinds[choice & 3]);
    camera.FillSets();
    FakeSequencerCamera second(kinds[(choice >> 2) & 3]);
    std::vector<GenApi::INodeMap*> maps{camera.map()};
    if (choice & 0x10)
        maps.push_back(second.map());
    const std::string& path = file.Write(data + 1, size - 1);
    try {
        FeaturePersistence::load(path.c_str(), maps, (choice & 0x20) != 0);
    } catch (const GenICam::GenericException&) {
        // Refused files are what the fuzzer is for; anything else escapes and is a finding.
    }
    return 0;
}
