// What the network tests of the GigE Vision modules share: a lab with one simulated
// camera, addresses, discovery of the camera's answer, and control channels that go back
// when a test ends.
#pragma once

#include "gev/DeviceInfoGEV.h"
#include "gx/ControlChannel.h"
#include "gx/Discovery.h"

#include "NetnsLab.h"
#include "support/ControlChannelHolder.h"
#include "support/SlowHostControlChannel.h"
#include "support/SocketAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <vector>

namespace gev_test {

using test_support::Address;
using test_support::AsSockaddr;
using ChannelHolder = test_support::ControlChannelHolder;

// The first discovery answer, as the interface module receives it.
struct DiscoveredCamera {
    sockaddr_in source{};
    GxDeviceDiscoveryData record{};
    sockaddr_in adapter{};
};

class FirstAnswer final : public Gx::Enumerator::Callee {
public:
    GxStatus operator()(const sockaddr_in& source, const GxDeviceDiscoveryData* data,
                        const sockaddr_in& adapter) override {
        if (!answer)
            answer = DiscoveredCamera{source, *data, adapter};
        return GX_S_OK;
    }
    std::optional<DiscoveredCamera> answer;
};

// One camsim in a lab of its own; the test thread works in the host namespace.
class GevLab : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string obstacle = camsim_test::NetworkTestObstacle();
        if (!obstacle.empty())
            GTEST_SKIP() << obstacle;
        lab_ = std::make_unique<camsim_test::NetnsLab>(1);
        device_ = Address(lab_->CameraAddress(0), Gx::kGvcpPort);
    }

    camsim_test::CamsimProcess& StartCamera(const std::vector<std::string>& arguments = {}) {
        camera_.reset();  // one camera per address
        camera_ = std::make_unique<camsim_test::CamsimProcess>(lab_->CameraNamespace(0), lab_->CameraAddress(0),
                                                              arguments);
        return *camera_;
    }

    void EnterHost() { host_ = std::make_unique<camsim_test::ScopedNamespace>(lab_->HostNamespace()); }

    // Unicast discovery of the camera; call from the host namespace.
    std::optional<DiscoveredCamera> Discover() const {
        FirstAnswer callee;
        const sockaddr_in target = Address(lab_->CameraAddress(0), 0);
        EXPECT_EQ(GX_S_OK, GxDiscoverDevices(&callee, 500, 0, AsSockaddr(target)));
        return callee.answer;
    }

    // The channel waits for the simulator as long as a slow host needs (SlowHostControlChannel.h).
    GxStatus Open(uint32_t access, ChannelHolder& holder) const {
        const GxStatus status = GxOpenControlChannel(AsSockaddr(device_), nullptr, access, 3000, false, &holder.channel);
        if (status == GX_S_OK && !test_support::AllowForASlowHost(holder.channel))
            ADD_FAILURE() << "the control channel refused the slow host's time-outs";
        return status;
    }

    void TearDown() override {
        host_.reset();
        camera_.reset();
        lab_.reset();
    }

    std::unique_ptr<camsim_test::NetnsLab> lab_;
    std::unique_ptr<camsim_test::CamsimProcess> camera_;
    std::unique_ptr<camsim_test::ScopedNamespace> host_;
    sockaddr_in device_{};
};

}  // namespace gev_test
