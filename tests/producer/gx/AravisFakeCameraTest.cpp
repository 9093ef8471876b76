// Our control channel against an independent camera: the fake GigE Vision camera of
// Debian's aravis tools, in a network namespace of its own.
#include "gx/ControlChannel.h"
#include "gx/GvcpProtocol.h"
#include "gx/MonotonicClock.h"

#include "NetnsLab.h"

#include "support/SocketAddress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <memory>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment, which posix_spawnp hands on to the spawned command.
extern char** environ;

namespace {

using camsim_test::NetnsLab;
using camsim_test::NetworkTestObstacle;
using camsim_test::ScopedNamespace;
namespace Bootstrap = GxImp::Bootstrap;

constexpr const char* kFakeCamera = "/usr/bin/arv-fake-gv-camera-0.8";
// Bound on how long OpenWhenReady keeps retrying, in milliseconds.
constexpr int64_t kStartDeadlineMs = 10000;

// Runs the camera program inside the given namespace through `ip netns exec`; the destructor sends
// SIGTERM to the spawned process and waits for it.
class FakeCamera {
public:
    FakeCamera(const std::string& cameraNamespace, const std::string& address) {
        std::vector<std::string> arguments{"ip", "netns", "exec", cameraNamespace, kFakeCamera, "-i", address,
                                           "-s", "GX0001"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // posix_spawnp looks up "ip" on PATH; if the spawn fails, pid_ stays -1, so Started()
        // reports false and the destructor sends no signal.
        if (::posix_spawnp(&pid_, "ip", nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~FakeCamera() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// The camera's control port at `ip`.
sockaddr_in Address(const std::string& ip) { return test_support::Address(ip, GxImp::Gvcp::kPort); }

GxStatus Open(const sockaddr_in& device, uint32_t access, uint32_t heartbeatMs, Gx::ControlChannel** channel) {
    return GxOpenControlChannel(reinterpret_cast<const sockaddr*>(&device), nullptr, access, heartbeatMs, false,
                                channel);
}

uint32_t ReadRegister(Gx::ControlChannel* channel, uint32_t address) {
    // Starts at all ones, so a read that fails without writing the value returns that pattern
    // rather than 0.
    uint32_t value = 0xFFFFFFFF;
    EXPECT_EQ(channel->ReadRegisters(&address, &value, 1), GX_S_OK) << std::hex << address;
    return value;
}

class AravisFakeCameraTest : public ::testing::Test {
protected:
    // Skips when the network lab cannot be built or the camera program is missing; the camera
    // starts in its own namespace before this thread enters the host namespace.
    void SetUp() override {
        const std::string obstacle = NetworkTestObstacle();
        if (!obstacle.empty())
            GTEST_SKIP() << obstacle;
        if (::access(kFakeCamera, X_OK) != 0)
            GTEST_SKIP() << kFakeCamera << " is not installed (Debian package aravis-tools)";
        lab_ = std::make_unique<NetnsLab>(1);
        camera_ = std::make_unique<FakeCamera>(lab_->CameraNamespace(0), lab_->CameraAddress(0));
        ASSERT_TRUE(camera_->Started());
        host_ = std::make_unique<ScopedNamespace>(lab_->HostNamespace());
        device_ = Address(lab_->CameraAddress(0));
    }
    // Leaves the host namespace first, then stops the camera, then removes the lab, in the reverse
    // order of SetUp.
    void TearDown() override {
        host_.reset();
        camera_.reset();
        lab_.reset();
    }

    // The camera is ready once it answers.
    Gx::ControlChannel* OpenWhenReady(uint32_t heartbeatMs) {
        // Retries the open with no sleep until it succeeds or the deadline passes; only the last
        // status is checked.
        Gx::ControlChannel* channel = nullptr;
        const int64_t deadline = GxImp::MonotonicMilliseconds() + kStartDeadlineMs;
        GxStatus opened;
        while ((opened = Open(device_, Gx::kAccessControl, heartbeatMs, &channel)) != GX_S_OK &&
               GxImp::MonotonicMilliseconds() < deadline) {
        }
        EXPECT_EQ(opened, GX_S_OK);
        return channel;
    }

    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<FakeCamera> camera_;
    std::unique_ptr<ScopedNamespace> host_;
    sockaddr_in device_{};
};

TEST_F(AravisFakeCameraTest, ControlIsTakenTheBootstrapAndUrlAreReadAndControlIsGivenBack) {
    Gx::ControlChannel* channel = OpenWhenReady(3000);
    ASSERT_NE(channel, nullptr);
    // Only the low two bits of the privilege register are compared with the access that was asked
    // for.
    EXPECT_EQ(ReadRegister(channel, Bootstrap::kControlChannelPrivilege) & 0x3u, Gx::kAccessControl);
    // The camera reports the heartbeat time-out exactly as it was requested: 3000 ms.
    EXPECT_EQ(ReadRegister(channel, Bootstrap::kHeartbeatTimeout), 3000u);

    char vendor[33] = {};
    // Manufacturer name at 0x0048 (32 bytes) and serial number at 0x00D8 (16 bytes), as in the
    // GigE Vision bootstrap map; each buffer has one extra zeroed byte, so even a full field ends
    // in NUL.
    ASSERT_EQ(channel->ReadMemory(0x0048, vendor, 32), GX_S_OK);
    EXPECT_STREQ(vendor, "Aravis");
    char serial[17] = {};
    ASSERT_EQ(channel->ReadMemory(0x00D8, serial, 16), GX_S_OK);
    EXPECT_STREQ(serial, "GX0001");
    char url[513] = {};
    ASSERT_EQ(channel->ReadMemory(Bootstrap::kFirstUrl, url, 512), GX_S_OK);
    // At most the first six characters, lowercased, so a scheme written "Local:" also matches.
    std::string scheme(url, std::min<size_t>(6, std::char_traits<char>::length(url)));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(scheme, "local:") << url;

    // Given back: a new controller is taken at once, long before the camera's time-out.
    EXPECT_EQ(channel->Release(), GX_S_OK);
    // This second open with control access can succeed only because the first channel gave control
    // back.
    Gx::ControlChannel* next = nullptr;
    EXPECT_EQ(Open(device_, Gx::kAccessControl, 3000, &next), GX_S_OK);
    if (next)
        next->Release();
}

}  // namespace
