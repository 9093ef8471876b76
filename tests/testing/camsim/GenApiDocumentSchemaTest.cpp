// The simulated camera's documents keep the GenICam schema's element order and forms, as a
// real camera's do; the camera's model name stays what the camera says it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BootstrapRegisters.h"
#include "CameraModel.h"
#include "CommandLine.h"
#include "GenApiDocument.h"
#include "GvcpConstants.h"
#include "ZipContainer.h"
#include "support/GenApiSchemaOrder.h"

namespace camsim {
namespace {

const Peer kHost{0xA9FE0A01, 40000};

// The camera a camsim command line makes.
CameraSettings SettingsOf(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--bind-address", "169.254.10.2"});
    std::string error;
    const std::optional<CommandLine> line = ParseCommandLine(arguments, error);
    EXPECT_TRUE(line) << error;
    return line ? line->camera : CameraSettings{};
}

std::string DocumentOf(const CameraModel& model) {
    const std::vector<std::uint8_t>& served = model.ServedDocument();
    if (model.FirstUrl().find(".zip;") == std::string::npos) return std::string(served.begin(), served.end());
    const auto unzipped = UnzipFirstFile(served);
    EXPECT_TRUE(unzipped);
    return unzipped ? *unzipped : std::string();
}

TEST(CamsimDocumentSchema, EveryDocumentTheSimulatorServesKeepsTheSchemaOrderAndForms) {
    const std::vector<std::string> cases[] = {
        {},
        {"--zip"},
        {"--identity", "other-maker"},
        {"--model", "3D camera #2"},
        {"--camera", "nivra", "--identity", "nivra", "--zip"},
        {"--camera", "nivra", "--identity", "tof"},
        {"--camera", "nivra", "--nivra-document", "aliases"},
        {"--camera", "nivra", "--nivra-document", "paddress"},
        {"--camera", "nivra", "--missing-registers", "Width_pMax,OffsetX_pInc"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string text;
        for (const std::string& argument : arguments) text += argument + " ";
        SCOPED_TRACE(text);
        const CameraModel model(SettingsOf(arguments), CameraModel::Clock::now());
        const std::vector<std::string> faults = testing_support::GenApiSchemaFaults(DocumentOf(model));
        std::string listed;
        for (const std::string& fault : faults) listed += "\n  " + fault;
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << listed;
    }
}

// Whatever the camera calls itself, its document names it in the schema's forms; the
// ModelName and VendorName checks see to that.
TEST(CamsimDocumentSchema, EveryIdentityGivesADocumentOfTheSchemasForms) {
    std::vector<std::vector<std::string>> identities{{"--manufacturer", "Korvel Optics"},
                                                     {"--manufacturer", "3D Vision AG"},
                                                     {"--manufacturer", ""}};
    for (const std::string& preset : IdentityPresetNames()) identities.push_back({"--identity", preset});
    for (const char* camera : {"generic", "nivra"}) {
        for (const std::vector<std::string>& identity : identities) {
            std::vector<std::string> arguments{"--camera", camera};
            arguments.insert(arguments.end(), identity.begin(), identity.end());
            SCOPED_TRACE(arguments[1] + " " + arguments[2] + " '" + arguments[3] + "'");
            const CameraModel model(SettingsOf(arguments), CameraModel::Clock::now());
            const std::vector<std::string> faults = testing_support::GenApiSchemaFaults(DocumentOf(model));
            std::string listed;
            for (const std::string& fault : faults) listed += "\n  " + fault;
            EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << listed;
        }
    }
}

TEST(CamsimDocumentSchema, DocumentModelNameIsTheModelInTheSchemasForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"nivra", "nivra"},
        {"Nivra Simulator", "Nivra_Simulator"},
        {"nivra N1-GEV", "nivra_N1_GEV"},
        {"Cam_2", "Cam_2"},
        {"3D camera", "Camera_3D_camera"},
        {"_hidden", "Camera__hidden"},
        {"Kamera \xC3\xA4", "Kamera___"},  // each byte of a non-ASCII letter
        {"", "Camera"},
    };
    for (const auto& [model, expected] : cases) {
        EXPECT_EQ(DocumentModelName(model), expected) << model;
    }
}

// Only the document's own name changes: discovery and the model name register, which
// consumers show as the camera's model, keep it as the camera was given it.
TEST(CamsimDocumentSchema, TheCamerasModelNameStaysAsGiven) {
    CameraModel model(SettingsOf({"--model", "Nivra Simulator 2"}), CameraModel::Clock::now());
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(model.ReadMemory(kHost, bootstrap::kModelName, 32, bytes), gvcp::status::kSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Nivra Simulator 2");
    const std::vector<std::uint8_t> ack = model.DiscoveryAck(1);
    EXPECT_NE(std::string(ack.begin(), ack.end()).find(std::string("Nivra Simulator 2\0", 18)), std::string::npos);
    EXPECT_NE(DocumentOf(model).find("ModelName=\"Nivra_Simulator_2\""), std::string::npos);
}

// The same for the maker: only the document's VendorName takes a GenApi name's form, while
// discovery and the manufacturer name register, which consumers show, keep the maker's name.
TEST(CamsimDocumentSchema, TheCamerasManufacturerStaysAsGiven) {
    for (const char* camera : {"generic", "nivra"}) {
        SCOPED_TRACE(camera);
        CameraModel model(SettingsOf({"--camera", camera, "--identity", "other-maker"}), CameraModel::Clock::now());
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(model.ReadMemory(kHost, bootstrap::kManufacturerName, 32, bytes), gvcp::status::kSuccess);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Korvel Optics");
        const std::vector<std::uint8_t> ack = model.DiscoveryAck(1);
        EXPECT_NE(std::string(ack.begin(), ack.end()).find(std::string("Korvel Optics\0", 14)), std::string::npos);
        EXPECT_NE(DocumentOf(model).find("VendorName=\"Korvel_Optics\""), std::string::npos);
    }
}

}  // namespace
}  // namespace camsim
