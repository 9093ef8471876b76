// What the dump tool says when the first camera cannot be opened: each kind of exception
// the consumer helper's open may raise gives one line on standard error that carries its
// reason (never the source file it was thrown in), and no dump.
#include "DumpFeatures.h"

#include <GenICam/GCException.h>

#include <boost/program_options/variables_map.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace {

// A camera whose open fails as the case says; nothing past the open may be reached.
struct RefusingCamera {
    std::function<void()> open;

    void OpenFirstCamera() { open(); }
    void Close() { ADD_FAILURE() << "closed a camera that never opened"; }
    bool IsConnected() { return false; }
    GenApi::INodeMap* GetDeviceNodeMap() const {
        ADD_FAILURE() << "dumped a camera that never opened";
        return nullptr;
    }
};

TEST(OpenFailure, StandardErrorSaysWhyTheCameraCouldNotBeOpened) {
    const GenICam::RuntimeException noCamera("No cameras found.", "/build/ConsumerImplHelper/GenTLCameraOpenClose.h",
                                             134);
    // The shipped producer refuses a camera's document itself, and the open fails with its
    // reason in a RuntimeException.
    const GenICam::RuntimeException producerRefusedDocument(
        "Failed to open device: Failed to parse GenApi XML file. An element has more than 256 attributes.",
        "/build/ConsumerImplHelper/GenTLCameraProducerState.h", 12);
    // The consumer side's loader refuses a camera's document with a GenericException.
    const GenICam::GenericException refusedDocument(
        "Failed to create node map from device XML: The GenApi document is refused: "
        "An element has more than 256 attributes.",
        "GenTLCameraOpenClose.h", 98);
    struct Case {
        const char* name;
        std::function<void()> open;
        std::string line;
    };
    const Case cases[] = {
        {"runtime exception, its description", [&] { throw noCamera; }, "No cameras found."},
        {"document refused by the producer", [&] { throw producerRefusedDocument; },
         "Failed to open device: Failed to parse GenApi XML file. An element has more than 256 attributes."},
        {"document refused by the loader", [&] { throw refusedDocument; },
         "Error in OpenFirstCamera: Failed to create node map from device XML: The GenApi document is refused: "
         "An element has more than 256 attributes."},
        {"other GenICam exception", [] { GENICAM_THROW(LogicalErrorException, "Device is already open."); },
         "Error in OpenFirstCamera: Device is already open."},
        {"standard exception", [] { throw std::bad_alloc(); }, "Error in OpenFirstCamera: std::bad_alloc"},
        {"anything else", [] { throw 7; }, "Error in OpenFirstCamera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefusingCamera camera{c.open};
        testing::internal::CaptureStderr();
        const int result = FeatureDumper::DumpFirstCamera(camera, boost::program_options::variables_map());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line + "\n");
        EXPECT_EQ(result, FeatureDumper::kDumpFailed);
    }
}

}  // namespace
