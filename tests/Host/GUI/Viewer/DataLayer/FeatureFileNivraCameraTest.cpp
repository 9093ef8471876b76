// Feature files of a simulated Nivra camera through the shipped producer, as the viewer
// saves and loads them: a value edited in the file reaches the camera's register (read
// back over GVCP by camsim-client, past the producer), a second save gives the edited file
// again, and every coordinate-transform axis survives a save and load.
#include "FeatureFileSupport.h"
#include "NivraCameraLab.h"
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <FeaturePersistence.h>
#include <GenApi/Pointer.h>

#include <cstdio>
#include <regex>
#include <sstream>

using namespace consumer_tests;
using namespace feature_file_tests;
using namespace GenTLConsumerImplHelper;

namespace {

using FeatureFileNivraCamera = NivraCameraLab;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines in which two files differ, for the failure message.
std::string Difference(const std::string& expected, const std::string& actual) {
    const auto a = Lines(expected), b = Lines(actual);
    std::string text;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string left = i < a.size() ? a[i] : "<none>", right = i < b.size() ? b[i] : "<none>";
        if (left != right)
            text += "\n  line " + std::to_string(i + 1) + ": " + left + "  ->  " + right;
    }
    return text;
}

// The value of the camera register that the producer's DepthMin forwards to, read from the
// camera itself. The register is little-endian; GVCP carries the word big-endian.
int64_t CameraDepthMin(const camsim_test::NetnsLab& lab, int camera) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", camsim::FindNivraRegister("DepthMin_pValue")->address);
    // The child starts in the host namespace, which this thread has entered.
    const auto result = testing_support::RunProcess(testing_support::BuildTreePath(CAMSIM_CLIENT),
                                                    {"read", lab.CameraAddress(camera), address});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    std::smatch match;
    if (!std::regex_search(result.out, match, std::regex("0x[0-9A-F]+ = (0x[0-9A-F]+)"))) {
        ADD_FAILURE() << "camsim-client read said: " << result.out;
        return -1;
    }
    return __builtin_bswap32(static_cast<uint32_t>(std::stoul(match[1], nullptr, 16)));
}

TEST_F(FeatureFileNivraCamera, AnEditedValueReachesTheCameraAndASecondSaveGivesTheEditedFile) {
    CNivraCameraT camera;
    OpenFirstCamera(camera);
    const int index = CameraIndexOf(camera);
    GenApi::INodeMap* map = camera.GetDeviceNodeMap();
    TempFolder folder;

    const std::string first = folder.File("first.vfs");
    FeaturePersistence::save(first.c_str(), {map});
    const std::string saved = ReadFile(first);
    ASSERT_EQ(saved.rfind(kGuidLine, 0), 0u) << "one plain bag";
    EXPECT_EQ(saved.find("[SEQUENCE_STEP]"), std::string::npos)
        << "SFNC 2, but the camera has no sequencer: no sets";

    GenApi::CIntegerPtr depthMin(map->GetNode("DepthMin"));
    const int64_t before = depthMin->GetValue();
    ASSERT_EQ(CameraDepthMin(*lab_, index), before);
    const int64_t edited = before + 123;
    ASSERT_LE(edited, depthMin->GetMax());
    const std::string oldLine = "\nDepthMin\t" + std::to_string(before) + "\n";
    const size_t at = saved.find(oldLine);
    ASSERT_NE(at, std::string::npos);
    std::string editedText = saved;
    editedText.replace(at, oldLine.size(), "\nDepthMin\t" + std::to_string(edited) + "\n");
    const std::string editedFile = folder.File("edited.vfs");
    WriteFile(editedFile, editedText);

    FeaturePersistence::load(editedFile.c_str(), {map}, true);
    EXPECT_EQ(CameraDepthMin(*lab_, index), edited);
    EXPECT_EQ(depthMin->GetValue(), edited);

    const std::string second = folder.File("second.vfs");
    FeaturePersistence::save(second.c_str(), {map});
    EXPECT_EQ(ReadFile(second), editedText) << Difference(editedText, ReadFile(second));
    camera.Close();
}

TEST_F(FeatureFileNivraCamera, EveryTransformAxisSurvivesSaveAndLoad) {
    CNivraCameraT camera;
    OpenFirstCamera(camera);
    GenApi::INodeMap* map = camera.GetDeviceNodeMap();
    GenApi::CEnumerationPtr axis(map->GetNode("Scan3dCoordinateTransformSelector"));
    GenApi::CFloatPtr value(map->GetNode("Scan3dTransformValue"));
    ASSERT_TRUE(axis && value);
    GenApi::gcstring_vector axes;
    axis->GetSymbolics(axes);
    ASSERT_EQ(axes.size(), 6u);
    const auto values = [&] {
        std::vector<double> all;
        const GenApi::gcstring current = axis->ToString();
        for (const auto& name : axes) {
            axis->FromString(name);
            all.push_back(value->GetValue());
        }
        axis->FromString(current);
        return all;
    };
    for (size_t i = 0; i < axes.size(); ++i) {
        axis->FromString(axes[i]);
        value->SetValue(0.25 * static_cast<double>(i + 1));
    }
    axis->FromString(axes[4]);
    const auto saved = values();

    TempFolder folder;
    const std::string path = folder.File("transform.vfs");
    FeaturePersistence::save(path.c_str(), {map});
    for (size_t i = 0; i < axes.size(); ++i) {
        axis->FromString(axes[i]);
        value->SetValue(-1.0 - static_cast<double>(i));
    }
    axis->FromString(axes[0]);
    ASSERT_NE(values(), saved);

    FeaturePersistence::load(path.c_str(), {map}, true);
    EXPECT_EQ(values(), saved);
    EXPECT_EQ(axis->ToString(), axes[4]) << "the selector is where it was when the file was saved";
    camera.Close();
}

}  // namespace
