// What the dump tool says at the end of a dump that holds errors: the dump is written and
// its file put in place, and standard error ends with how many features could not be
// dumped, so that nobody takes the dump for a whole one.
#include "DumpFeatures.h"

#include <GenApi/NodeMapBuilder.h>

#include <boost/program_options/variables_map.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A camera whose document holds three features, of which the first `failing` cannot be read.
struct CameraWithFailingFeatures {
    explicit CameraWithFailingFeatures(int failing) {
        GenApi::CNodeMapBuilder b;
        const char* const names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i)
            b.Integer(names[i], i).SetFailing(i < failing);
        b.Category("Root", {"A", "B", "C"});
        map = b.Build();
    }

    void OpenFirstCamera() {}
    void Close() {}
    bool IsConnected() { return true; }
    GenApi::INodeMap* GetDeviceNodeMap() const { return map.get(); }

    std::unique_ptr<GenApi::CNodeMapImpl> map;
};

TEST(DumpReport, StandardErrorEndsWithHowManyFeaturesFailed) {
    struct Case {
        int failing;
        std::string errors;
    };
    const Case cases[] = {
        {0, ""},
        {1, "Failed to dump 1 feature: its entry in the dump holds the error.\n"},
        {2, "Failed to dump 2 features: their entries in the dump hold the error.\n"},
    };
    char folder[] = "/tmp/nivra-dump-report-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/FeatureDump.yml";
    boost::program_options::variables_map options;
    options.insert({"save", boost::program_options::variable_value()});
    options.insert({"file", boost::program_options::variable_value(path, false)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        CameraWithFailingFeatures camera(c.failing);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = FeatureDumper::DumpFirstCamera(camera, options);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
        EXPECT_EQ(result, FeatureDumper::kDumpWritten);
        EXPECT_EQ(out, "Write results to file: " + path + "\nFile is written and closed.\n");
        std::ifstream file(path);
        EXPECT_TRUE(file.good()) << "the dump was not put in place";
    }
    std::remove(path.c_str());
    ::rmdir(folder);
}

}  // namespace
