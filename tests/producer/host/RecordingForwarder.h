// A forwarder over plain memory for tests of the host register map: every host register is a
// run of bytes at its host address, kept exactly as written (no byte order of its own), and
// every call is recorded. The register tables can be given or left out.
#pragma once

#include "host/RegisterForwarding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class RecordingForwarder : public ProducerHost::RegisterForwarding {
public:
    // One recorded access: the name of the override that was called and the address it got;
    // operator== lets a test compare whole call lists.
    struct Call {
        std::string operation;
        uint64_t address;
        bool operator==(const Call& other) const { return operation == other.operation && address == other.address; }
    };

    // Bytes at a host address, for the test to set up and inspect.
    void setBytes(uint64_t address, const void* bytes, size_t size) {
        // operator[] creates the entry on first use, and assign replaces the whole earlier run, so
        // a shorter write also shortens what a later read finds there.
        auto& stored = memory_[address];
        stored.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    }
    // Lookup is by exact start address only: after setBytes(0x10, 8 bytes), bytes(0x14, 4) finds
    // no entry and returns four zeros.
    std::vector<uint8_t> bytes(uint64_t address, size_t size) const {
        auto found = memory_.find(address);
        std::vector<uint8_t> result(size, 0);
        if (found != memory_.end()) {
            // A stored run shorter than size leaves the tail zero, and a longer one is cut to
            // size, so the memcpy never runs past either buffer.
            std::memcpy(result.data(), found->second.data(), std::min(size, found->second.size()));
        }
        return result;
    }

    const std::vector<Call>& calls() const { return calls_; }
    void setTables(std::shared_ptr<const ProducerHost::RegisterTables> tables) { tables_ = std::move(tables); }

    // The typed reads copy the stored bytes unchanged into the value, so they come back in the
    // byte order of the machine that runs the test.
    uint32_t readUnsigned(uint64_t address) override { return read<uint32_t>("readUnsigned", address); }
    int32_t readSigned(uint64_t address) override { return read<int32_t>("readSigned", address); }
    float readFloat(uint64_t address) override { return read<float>("readFloat", address); }
    void readBytes(uint64_t address, uint8_t* bytes, size_t size) override {
        calls_.push_back({"readBytes", address});
        // Goes through bytes() so that an unset address or a short run fills the caller's buffer
        // with zeros, never with leftovers.
        const auto stored = this->bytes(address, size);
        std::memcpy(bytes, stored.data(), size);
    }

    void writeUnsigned(uint64_t address, uint32_t value) override { write("writeUnsigned", address, value); }
    void writeSigned(uint64_t address, int32_t value) override { write("writeSigned", address, value); }
    void writeFloat(uint64_t address, float value) override { write("writeFloat", address, value); }
    void writeBytes(uint64_t address, const uint8_t* bytes, size_t size) override {
        calls_.push_back({"writeBytes", address});
        setBytes(address, bytes, size);
    }

    uint32_t readDevice(uint64_t address) override {
        // The call is recorded before the failure check, so a device access that throws still
        // shows up in calls().
        calls_.push_back({"readDevice", address});
        if (failDevice_) {
            throw std::runtime_error("camera gone");
        }
        // nullptr tells read() not to record again, because the readDevice entry was pushed just
        // above.
        return read<uint32_t>(nullptr, address);
    }
    void writeDevice(uint64_t address, uint32_t value) override {
        calls_.push_back({"writeDevice", address});
        if (failDevice_) {
            throw std::runtime_error("camera gone");
        }
        setBytes(address, &value, sizeof value);
    }
    // The flag is never cleared, so every later device access of this forwarder throws.
    void failDeviceAccess() { failDevice_ = true; }
    // Stays false even after failDeviceAccess, so only the device calls themselves fail.
    bool cameraLost() const override { return false; }

    // Whatever setTables last gave, or null when it was never called.
    std::shared_ptr<const ProducerHost::RegisterTables> mapper() const override { return tables_; }

private:
    template <class T>
    T read(const char* operation, uint64_t address) {
        // A null operation means the caller has already recorded the call.
        if (operation != nullptr) {
            calls_.push_back({operation, address});
        }
        T value{};
        const auto stored = bytes(address, sizeof value);
        std::memcpy(&value, stored.data(), sizeof value);
        return value;
    }

    template <class T>
    void write(const char* operation, uint64_t address, T value) {
        calls_.push_back({operation, address});
        setBytes(address, &value, sizeof value);
    }

    // Keyed by the exact start address given; runs that overlap are kept apart and never merged.
    std::map<uint64_t, std::vector<uint8_t>> memory_;
    std::vector<Call> calls_;
    std::shared_ptr<const ProducerHost::RegisterTables> tables_;
    bool failDevice_ = false;
};
