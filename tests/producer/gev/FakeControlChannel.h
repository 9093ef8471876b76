// A control channel without a camera: registers, memory and properties in maps, every
// access counted, chosen addresses failing. Registers hold host-order values; memory holds
// bytes as the camera would (registers read through memory come out big-endian).
#pragma once

#include "gx/ControlChannel.h"
#include "gx/CompressionRegisterMap.h"

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace gevtest {

class FakeControlChannel : public Gx::ControlChannel {
public:
    // A register read of an address missing here answers 0 and inserts the entry, because
    // operator[] default-constructs it; after that, ReadMemory finds it too.
    std::map<uint32_t, uint32_t> registers;
    // A memory read is served only when it lies wholly inside one block; blocks are tried in
    // address order and the first that covers it answers.
    std::map<uint32_t, std::vector<uint8_t>> memory;  // blocks by start address
    // Register reads, register writes and memory reads check this first and then return failure.
    // Writes earlier in the same WriteRegisters call stay stored and recorded.
    std::set<uint32_t> failingAddresses;
    // Only ReadRegisters consults this set, and only after failingAddresses, so an address in both
    // returns failure.
    std::set<uint32_t> writeOnlyAddresses;  // reads refused as a camera refuses them
    std::vector<std::pair<uint32_t, uint32_t>> registerWrites;
    // Appended before any check, so refused and misaligned reads are counted too.
    std::vector<size_t> memoryReadLengths;
    // While false, GetProperty answers a value-initialized map instead of compressionMap.
    bool hasCompressionMap = false;
    CompressionRegisterMap compressionMap{};
    uint64_t decompressedPayloadSize = 0;
    // Answered to its property query as a single byte, like sourcePortRegisters.
    uint8_t resendCapability = 1;
    uint8_t sourcePortRegisters = 0;
    sockaddr_in streamDestination{};
    int openStreamChannels = 0;
    int closeStreamChannels = 0;
    GxStatus failure = GX_E_DEVICE_INVALID_ADDRESS;
    // Runs after every register write, outside the channel's lock (a camera's reaction).
    std::function<void(uint32_t address, uint32_t value)> onWrite;

    GxStatus Release() override { return GX_S_OK; }

    // The caller must pass exactly the value's size: a whole compression map, 8 bytes for the
    // payload size, 1 byte for each capability. Any other size or property id returns
    // GX_E_INVALID_PARAMETER and leaves buffer untouched.
    GxStatus GetProperty(uint32_t id, void* buffer, size_t size, size_t* sizeOut) override {
        std::lock_guard<std::mutex> guard(mutex_);
        auto answer = [&](const void* value, size_t valueSize) {
            if (size != valueSize)
                return GX_E_INVALID_PARAMETER;
            std::memcpy(buffer, value, valueSize);
            if (sizeOut)
                *sizeOut = valueSize;
            return GX_S_OK;
        };
        switch (id) {
        case Gx::kPropertyCompressionMap: {
            const CompressionRegisterMap none{};
            return answer(hasCompressionMap ? &compressionMap : &none, sizeof compressionMap);
        }
        case Gx::kPropertyDecompressedPayloadSize:
            return answer(&decompressedPayloadSize, sizeof decompressedPayloadSize);
        case Gx::kPropertyPacketResendSupported:
            return answer(&resendCapability, 1);
        case Gx::kPropertyStreamSourcePortSupported:
            return answer(&sourcePortRegisters, 1);
        default:
            return GX_E_INVALID_PARAMETER;
        }
    }
    GxStatus SetProperty(uint32_t, const void*, size_t) override { return GX_E_NOT_IMPLEMENTED; }

    GxStatus ReadRegisters(const uint32_t* addresses, uint32_t* values, size_t count) override {
        std::lock_guard<std::mutex> guard(mutex_);
        for (size_t i = 0; i < count; ++i) {
            if (failingAddresses.count(addresses[i]))
                return failure;
            if (writeOnlyAddresses.count(addresses[i]))
                return GX_E_DEVICE_ACCESS_DENIED;
            values[i] = registers[addresses[i]];
        }
        return GX_S_OK;
    }
    GxStatus WriteRegisters(const uint32_t* addresses, const uint32_t* values, size_t count) override {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            for (size_t i = 0; i < count; ++i) {
                if (failingAddresses.count(addresses[i]))
                    return failure;
                registers[addresses[i]] = values[i];
                registerWrites.emplace_back(addresses[i], values[i]);
            }
        }
        // The guard's scope has ended, so onWrite may call back into this channel without
        // deadlocking on the non-recursive mutex. It runs only when every address of the call was
        // written.
        if (onWrite)
            for (size_t i = 0; i < count; ++i)
                onWrite(addresses[i], values[i]);
        return GX_S_OK;
    }
    // Whole words only, as GVCP moves them.
    GxStatus ReadMemory(uint32_t address, void* buffer, size_t length) override {
        std::lock_guard<std::mutex> guard(mutex_);
        memoryReadLengths.push_back(length);
        if (failingAddresses.count(address))
            return failure;
        // Both must be multiples of 4: 6 bytes at 0x100, or 4 bytes at 0x102, give
        // GX_E_DEVICE_BAD_ALIGNMENT.
        if (length % 4 != 0 || address % 4 != 0)
            return GX_E_DEVICE_BAD_ALIGNMENT;
        // Example: a 16-byte block at 0x1000 serves 8 bytes at 0x1008, which ends at 0x1010, but
        // not 8 bytes at 0x100C, which would run past its end.
        for (const auto& block : memory)
            if (address >= block.first && address + length <= block.first + block.second.size()) {
                std::memcpy(buffer, block.second.data() + (address - block.first), length);
                return GX_S_OK;
            }
        // Fallback for a single word at a register address, sent big-endian through htonl. count()
        // inserts nothing, so an unknown address ends in GX_E_DEVICE_INVALID_ADDRESS.
        if (length == 4 && registers.count(address)) {
            const uint32_t value = htonl(registers[address]);
            std::memcpy(buffer, &value, 4);
            return GX_S_OK;
        }
        return GX_E_DEVICE_INVALID_ADDRESS;
    }
    GxStatus WriteMemory(uint32_t, const void*, size_t) override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus OpenStreamChannel(uint32_t, const sockaddr* destination) override {
        std::lock_guard<std::mutex> guard(mutex_);
        // Copies sizeof(sockaddr_in) bytes, so destination must point at an IPv4 address at least
        // that large.
        std::memcpy(&streamDestination, destination, sizeof streamDestination);
        ++openStreamChannels;
        return GX_S_OK;
    }
    GxStatus CloseStreamChannel(uint32_t) override {
        std::lock_guard<std::mutex> guard(mutex_);
        ++closeStreamChannels;
        return GX_S_OK;
    }
    GxStatus SetHeartbeatTimeout(uint32_t) override { return GX_S_OK; }
    GxStatus SetSendTwice(bool) override { return GX_S_OK; }
    GxStatus SetSurpriseRemovalCallback(SurpriseRemovalCallback*) override { return GX_S_OK; }
    GxStatus OpenMessageChannel(const sockaddr*, uint32_t, uint32_t) override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus CloseMessageChannel() override { return GX_S_OK; }
    GxStatus Close() override { return GX_S_OK; }
    void OnSurpriseRemoval() override {}
    bool IsDeviceLost() const override { return false; }

    sockaddr_in StreamDestination() {
        std::lock_guard<std::mutex> guard(mutex_);
        return streamDestination;
    }

private:
    std::mutex mutex_;
};

}  // namespace gevtest
