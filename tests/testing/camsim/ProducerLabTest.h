// A producer file loaded with dlopen and driven through the GenTL C API against camsim
// cameras in a lab of the test's own (host 169.254.10.1, cameras 169.254.10.2 and up).
// The calling thread joins the host namespace when the interface opens, so every socket
// and thread of the producer lives there. Whatever the test left open is closed, and the
// library closed, before the lab goes.
#pragma once

#include "GenTLLibrary.h"
#include "NetnsLab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace camsim_test {

class ProducerLabTest : public ::testing::Test {
protected:
    ProducerLabTest(std::string producerPath, int cameras) : producerPath_(std::move(producerPath)), cameraCount_(cameras) {}

    void SetUp() override {
        const std::string obstacle = NetworkTestObstacle();
        if (!obstacle.empty())
            GTEST_SKIP() << obstacle;
        // A test that shortens the heartbeat leaves it short for no other.
        ::unsetenv("GEV_HEARTBEAT_TIMEOUT");
        lab_ = std::make_unique<NetnsLab>(cameraCount_);
        library_ = std::make_unique<gentl_probe::GenTLLibrary>(producerPath_);
    }

    void TearDown() override {
        if (library_) {
            for (DEV_HANDLE device : devices_)
                gentl()->DevClose(device);
            if (iface_)
                gentl()->IFClose(iface_);
            if (tl_)
                gentl()->TLClose(tl_);
            gentl()->GCCloseLib();
        }
        host_.reset();
        library_.reset();
        cameras_.clear();
        ::unsetenv("GEV_HEARTBEAT_TIMEOUT");
    }

    const gentl_probe::GenTLLibrary& gentl() const { return *library_; }

    // camsim at the lab's camera `index`, replacing the one that served there.
    CamsimProcess& StartCamera(int index, const std::vector<std::string>& arguments = {}) {
        cameras_.resize(cameraCount_);
        cameras_.at(index).reset();
        cameras_[index] = std::make_unique<CamsimProcess>(lab_->CameraNamespace(index), lab_->CameraAddress(index),
                                                          arguments);
        return *cameras_[index];
    }

    // GCInitLib, TLOpen and the interface, from the host namespace.
    void OpenInterface(const char* interfaceId) {
        host_ = std::make_unique<ScopedNamespace>(lab_->HostNamespace());
        ASSERT_EQ(gentl()->GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl()->TLOpen(&tl_), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl()->TLUpdateInterfaceList(tl_, nullptr, 0), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl()->TLOpenInterface(tl_, interfaceId, &iface_), GC_ERR_SUCCESS);
    }

    std::string DeviceIdAt(uint32_t index) {
        char id[256] = {};
        size_t size = sizeof id;
        EXPECT_EQ(gentl()->IFGetDeviceID(iface_, index, id, &size), GC_ERR_SUCCESS);
        return id;
    }

    // Opens a listed device; an opened one is closed when the test ends.
    GC_ERROR Open(const std::string& id, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* device) {
        const GC_ERROR status = gentl()->IFOpenDevice(iface_, id.c_str(), flags, device);
        if (status == GC_ERR_SUCCESS)
            devices_.push_back(*device);
        return status;
    }

    void CloseDevice(DEV_HANDLE device) {
        EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
        devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
    }

    uint32_t ReadU32(PORT_HANDLE port, uint64_t address) {
        uint32_t value = 0;
        size_t size = sizeof value;
        EXPECT_EQ(gentl()->GCReadPort(port, address, &value, &size), GC_ERR_SUCCESS);
        return value;
    }

    std::unique_ptr<NetnsLab> lab_;
    std::vector<std::unique_ptr<CamsimProcess>> cameras_;
    std::unique_ptr<gentl_probe::GenTLLibrary> library_;
    std::unique_ptr<ScopedNamespace> host_;
    TL_HANDLE tl_ = nullptr;
    IF_HANDLE iface_ = nullptr;
    std::vector<DEV_HANDLE> devices_;

private:
    std::string producerPath_;
    int cameraCount_;
};

}  // namespace camsim_test
