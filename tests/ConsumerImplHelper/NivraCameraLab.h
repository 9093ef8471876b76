// Simulated Nivra cameras looking at a wall, in namespaces of the test's own, and the
// shipped producer started for the camera type of the viewer and the tool, found by the
// search path as a program finds it.
#pragma once

#include "GenTLCamera.h"
#include "NetnsLab.h"
#include "nivra/NivraRegisterTable.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace consumer_tests {

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr uint32_t kGrabTimeoutMs = 3000;
constexpr size_t kGrabBufferCount = 5;

class NivraCameraLab : public ::testing::Test {
protected:
    static constexpr int kCameraCount = 2;

    void SetUp() override {
        const std::string obstacle = camsim_test::NetworkTestObstacle();
        if (!obstacle.empty())
            GTEST_SKIP() << obstacle;
        const std::string shortfall = camsim_test::StreamingReceiveBufferShortfall();
        if (!shortfall.empty())
            GTEST_SKIP() << shortfall;
        lab_ = std::make_unique<camsim_test::NetnsLab>(kCameraCount);
        // The producer's threads start from this thread and so live in the host namespace too.
        host_ = std::make_unique<camsim_test::ScopedNamespace>(lab_->HostNamespace());
        for (int index = 0; index < kCameraCount; ++index) {
            // Serial numbers in camera order (the helper lists cameras sorted by serial),
            // hardware addresses of the maker's block.
            const std::vector<std::string> arguments{
                "--camera", "nivra", "--identity", "nivra", "--zip", "--scene", "wall:1500", "--frame-rate", "30",
                "--serial", SerialOf(index), "--mac", "02:4B:56:00:10:0" + std::to_string(index + 2)};
            cameras_.push_back(std::make_unique<camsim_test::CamsimProcess>(
                lab_->CameraNamespace(index), lab_->CameraAddress(index), arguments));
        }
        setenv("GENICAM_GENTL64_PATH", testing_support::BuildTreePath(SHIPPED_PRODUCER_DIR), 1);
        GenTLConsumerImplHelper::CNivraCameraT::InitProducer();
    }

    void TearDown() override {
        if (GenTLConsumerImplHelper::CNivraCameraT::IsProducerInitialized())
            GenTLConsumerImplHelper::CNivraCameraT::TerminateProducer();
    }

    static std::string SerialOf(int camera) { return "NV" + std::to_string(4711 + camera); }

    // Which simulated camera the helper opened.
    static int CameraIndexOf(const GenTLConsumerImplHelper::CNivraCameraT& opened) {
        for (int index = 0; index < kCameraCount; ++index)
            if (opened.GetCameraInfo().serialNumber == SerialOf(index))
                return index;
        ADD_FAILURE() << "opened an unknown camera " << opened.GetCameraInfo().serialNumber;
        return 0;
    }

    // Every simulated camera as the helper lists them. A listing waits only briefly for
    // answers, so a busy machine may need more than one.
    static std::list<GenTLConsumerImplHelper::CameraInfo> EnumerateAllCameras() {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        auto cameras = GenTLConsumerImplHelper::CNivraCameraT::EnumerateCameras();
        while (cameras.size() < static_cast<size_t>(kCameraCount) && std::chrono::steady_clock::now() < deadline)
            cameras = GenTLConsumerImplHelper::CNivraCameraT::EnumerateCameras();
        return cameras;
    }

    // The helper's OpenFirstCamera, asked again while a listing on a busy machine comes
    // back empty.
    static void OpenFirstCamera(GenTLConsumerImplHelper::CNivraCameraT& camera) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        for (;;) {
            try {
                camera.OpenFirstCamera();
                return;
            } catch (const GenICam::RuntimeException& error) {
                if (std::string(error.GetDescription()) != "No cameras found." ||
                    std::chrono::steady_clock::now() > deadline)
                    throw;
            }
        }
    }

    // What a simulated camera logged for each write of a register, by node name.
    std::vector<std::string> CameraWritesOf(int camera, const char* registerName) const {
        char address[24];
        std::snprintf(address, sizeof address, " 0x%X=", camsim::FindNivraRegister(registerName)->address);
        std::vector<std::string> writes;
        for (const std::string& line : cameras_.at(camera)->LogLines())
            if (line.find("cmd=WRITEREG") != std::string::npos && line.find(address) != std::string::npos)
                writes.push_back(line);
        return writes;
    }

    static bool AllSucceeded(const std::vector<std::string>& writes) {
        return std::all_of(writes.begin(), writes.end(),
                           [](const std::string& line) { return line.find("status=0x0000") != std::string::npos; });
    }

    std::unique_ptr<camsim_test::NetnsLab> lab_;
    std::unique_ptr<camsim_test::ScopedNamespace> host_;
    std::vector<std::unique_ptr<camsim_test::CamsimProcess>> cameras_;
};

// Counts delivered frames; a waiter blocks until a number of them arrived.
class FrameCounter {
public:
    void Add() {
        std::lock_guard<std::mutex> guard(mutex_);
        ++frames_;
        arrived_.notify_all();
    }
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> guard(mutex_);
        return arrived_.wait_for(guard, kDeadline, [&] { return frames_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    int frames_ = 0;
};

}  // namespace consumer_tests
