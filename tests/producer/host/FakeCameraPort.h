// A camera register space in memory behind port read and write functions, as the device
// port hands them to the register access forwarder: a GenApi document named by the Second
// URL register, 4-byte and longer registers at their camera addresses, every access counted
// by address, and failures or short reads injected per address.
#pragma once

#include "api/LastError.h"
#include "host/DeviceXml.h"
#include "host/RegAccessForwarder.h"

#include <gentl/GenTL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class FakeCameraPort {
public:
    static constexpr uint64_t kDocumentAddress = 0x8000000;

    // Serves `document` (plain XML) through the URL register.
    void serveDocument(const std::string& document) {
        char url[ProducerHost::kUrlRegisterSize] = {};
        std::snprintf(url, sizeof url, "local:camera.xml;%llx;%zx", static_cast<unsigned long long>(kDocumentAddress),
                      document.size());
        memory_[ProducerHost::kSecondUrlAddress].assign(url, url + sizeof url);
        memory_[kDocumentAddress].assign(document.begin(), document.end());
    }

    void setWord(uint64_t address, uint32_t value) { setBytes(address, &value, sizeof value); }
    uint32_t word(uint64_t address) const {
        uint32_t value = 0;
        const auto found = memory_.find(address);
        if (found != memory_.end())
            std::memcpy(&value, found->second.data(), std::min(sizeof value, found->second.size()));
        return value;
    }
    void setBytes(uint64_t address, const void* bytes, size_t size) {
        memory_[address].assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    }
    std::vector<uint8_t> bytes(uint64_t address) const {
        const auto found = memory_.find(address);
        return found == memory_.end() ? std::vector<uint8_t>{} : found->second;
    }

    // Every read (or write) at `address` answers `status` until cleared with 0. A `reason`
    // is left as the thread's last error with the status, as the GigE Vision port leaves
    // what the camera answered.
    void failReads(uint64_t address, int32_t status, const std::string& reason = {}) {
        readFailures_[address] = status;
        reasons_[address] = reason;
    }
    void failWrites(uint64_t address, int32_t status, const std::string& reason = {}) {
        writeFailures_[address] = status;
        reasons_[address] = reason;
    }
    // Every access answers `status`: the camera has gone (0 brings it back).
    void failEverything(int32_t status) { everything_ = status; }
    // Reads at `address` succeed but fill only `count` bytes.
    void fillOnly(uint64_t address, size_t count) { fillOnly_[address] = count; }

    int reads(uint64_t address) const { return count(reads_, address); }
    int writes(uint64_t address) const { return count(writes_, address); }
    int accesses() const { return totalAccesses_; }

    ProducerHost::PortReadFunction reader() {
        return [this](uint64_t address, void* buffer, size_t* size) { return read(address, buffer, size); };
    }
    ProducerHost::PortWriteFunction writer() {
        return [this](uint64_t address, const void* buffer, size_t* size) { return write(address, buffer, size); };
    }

private:
    static int count(const std::map<uint64_t, int>& counts, uint64_t address) {
        const auto found = counts.find(address);
        return found == counts.end() ? 0 : found->second;
    }
    static int32_t failure(const std::map<uint64_t, int32_t>& failures, uint64_t address) {
        const auto found = failures.find(address);
        return found == failures.end() ? 0 : found->second;
    }

    int32_t fail(uint64_t address, int32_t status) const {
        const auto reason = reasons_.find(address);
        if (reason != reasons_.end() && !reason->second.empty())
            SetLastErrorText(status, reason->second.c_str());
        return status;
    }

    int32_t read(uint64_t address, void* buffer, size_t* size) {
        ++reads_[address];
        ++totalAccesses_;
        if (everything_ != 0)
            return everything_;
        if (const int32_t status = failure(readFailures_, address))
            return fail(address, status);
        const auto& stored = memory_[address];
        size_t filled = std::min(*size, stored.size());
        const auto shortened = fillOnly_.find(address);
        if (shortened != fillOnly_.end())
            filled = std::min(filled, shortened->second);
        std::memcpy(buffer, stored.data(), filled);
        *size = filled;
        return GC_ERR_SUCCESS;
    }

    int32_t write(uint64_t address, const void* buffer, size_t* size) {
        ++writes_[address];
        ++totalAccesses_;
        if (everything_ != 0)
            return everything_;
        if (const int32_t status = failure(writeFailures_, address))
            return fail(address, status);
        setBytes(address, buffer, *size);
        return GC_ERR_SUCCESS;
    }

    std::map<uint64_t, std::vector<uint8_t>> memory_;
    std::map<uint64_t, int32_t> readFailures_;
    std::map<uint64_t, int32_t> writeFailures_;
    std::map<uint64_t, size_t> fillOnly_;
    std::map<uint64_t, std::string> reasons_;
    std::map<uint64_t, int> reads_;
    std::map<uint64_t, int> writes_;
    int totalAccesses_ = 0;
    int32_t everything_ = 0;
};

// A camera GenApi document with one register node per entry.
struct CameraNode {
    const char* kind;  // IntReg, FloatReg, StringReg
    const char* name;
    const char* address;
    int length;
};

inline std::string CameraDocument(const std::vector<CameraNode>& nodes) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RegisterDescription ModelName=\"nivra\">\n";
    for (const auto& node : nodes)
        text += std::string("  <") + node.kind + " Name=\"" + node.name + "\"><Address>" + node.address +
                "</Address><Length>" + std::to_string(node.length) + "</Length></" + node.kind + ">\n";
    return text + "</RegisterDescription>\n";
}
