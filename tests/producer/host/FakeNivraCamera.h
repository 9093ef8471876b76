// A Nivra camera in process, behind the port read and write functions the register access
// forwarder takes: 4-byte registers by node name at camera addresses of its own, a GenApi
// document that names them (served through the first URL register), the stream channel
// bootstrap registers, and a log of every register access.
//
// What the payload controller relies on behaves as on the camera: ComponentSelector picks
// the plane that ComponentEnable switches, IntensityScaling follows GammaCorrection, and
// Scan3dTransformValue is kept per Scan3dCoordinateTransformSelector. Any register can be
// made to fail its reads or its writes.
#pragma once

#include "host/DeviceXml.h"

#include <gentl/GenTL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

// Named registers sit 4 bytes apart from kRegisterBase in the order they are added, and the
// generated document names them at those addresses, so a port reader that parses the document
// finds each one. All state is kept in memory. Reads and writes arrive through the lambdas from
// readFunction and writeFunction. Each access to a named register is appended to the log, whether
// it succeeds or fails.
class FakeNivraCamera {
public:
    // One entry of the access log. Equality compares all three fields, so a test can compare a
    // whole log against a vector of expected entries.
    struct Access {
        char kind;  // 'R' read, 'W' write
        std::string name;
        // For a read, the value the camera answered, which is the derived value for
        // IntensityScaling and Scan3dTransformValue. For a write, the value sent. It is recorded
        // even when the access then fails.
        uint32_t value;
        bool operator==(const Access& other) const {
            return kind == other.kind && name == other.name && value == other.value;
        }
    };

    // The nth register added gets address kRegisterBase + 4n. For example, the third register is
    // at 0x20008.
    static constexpr uint64_t kRegisterBase = 0x20000;
    // The URL served at the first URL register points here. A read that starts exactly at this
    // address returns the document text.
    static constexpr uint64_t kDocumentAddress = 0x100000;
    // Reads at this address and at kStreamChannelConfiguration are answered from capability_ and
    // configuration_. They are not named registers, so they are never logged and cannot be made to
    // fail.
    static constexpr uint64_t kStreamChannelCapability = 0x0D20;
    static constexpr uint64_t kStreamChannelConfiguration = 0x0D24;

    // Adds a register (before the camera is first read through its port).
    void add(const std::string& name, uint32_t value, bool isFloat = false) {
        // The address comes from the number of registers already added.
        const uint64_t address = kRegisterBase + 4 * registers_.size();
        registers_[name] = Register{address, value, isFloat};
        byAddress_[address] = name;
    }
    // Stores the float's bit pattern as the raw value and marks the register as FloatReg in the
    // document. floatValue turns the bits back into a float.
    void addFloat(const std::string& name, float value) { add(name, bitsOf(value), true); }

    // at() throws std::out_of_range for a name that was never added. value() behaves the same way.
    void set(const std::string& name, uint32_t value) { registers_.at(name).value = value; }
    uint32_t value(const std::string& name) const { return registers_.at(name).value; }
    float floatValue(const std::string& name) const {
        float f;
        const uint32_t bits = value(name);
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // A failing read is logged first and then returns GC_ERR_IO. A failing write is logged and
    // then returns GC_ERR_ACCESS_DENIED without storing the value.
    void failReads(const std::string& name) { failingReads_.insert(name); }
    void failWrites(const std::string& name) { failingWrites_.insert(name); }
    // Clears every injected failure at once. No single name can be cleared on its own.
    void heal() {
        failingReads_.clear();
        failingWrites_.clear();
    }

    // The camera's intensity scaling with its gamma correction on and off.
    void setIntensityScaling(uint32_t gammaOn, uint32_t gammaOff) { scaling_ = {gammaOff, gammaOn}; }
    // The selector indexes the six-slot transform table, and at() throws for 6 or more. A port
    // write with an out-of-range selector is ignored instead.
    void setTransform(uint32_t selector, float value) { transform_.at(selector) = bitsOf(value); }
    float transform(uint32_t selector) const {
        float f;
        std::memcpy(&f, &transform_.at(selector), sizeof f);
        return f;
    }
    // Bits of the stream channel registers as the GigE Vision bootstrap space numbers them.
    void setStreamChannel(uint32_t capability, uint32_t configuration) {
        capability_ = capability;
        configuration_ = configuration;
    }

    // Both plane flags start true. Only a port write of ComponentEnable_pValue changes them. Index
    // 0 is the intensity plane and index 1 the range plane.
    bool intensityPlane() const { return planes_[0]; }
    bool rangePlane() const { return planes_[1]; }

    const std::vector<Access>& log() const { return log_; }
    // Keeps the 'W' entries in log order, including writes that were rejected.
    std::vector<Access> writes() const {
        std::vector<Access> result;
        std::copy_if(log_.begin(), log_.end(), std::back_inserter(result), [](const Access& a) { return a.kind == 'W'; });
        return result;
    }
    // Counts reads of one named register, including failed reads. URL, document and stream channel
    // reads never enter the log, so they are not counted.
    size_t readsOf(const std::string& name) const {
        return std::count_if(log_.begin(), log_.end(), [&](const Access& a) { return a.kind == 'R' && a.name == name; });
    }
    void clearLog() { log_.clear(); }

    // Both lambdas capture this. The camera must stay alive at the same address for as long as the
    // lambdas are held.
    ProducerHost::PortReadFunction readFunction() {
        return [this](uint64_t address, void* buffer, size_t* size) { return read(address, buffer, size); };
    }
    std::function<int32_t(uint64_t, const void*, size_t*)> writeFunction() {
        return [this](uint64_t address, const void* buffer, size_t* size) { return write(address, buffer, size); };
    }

private:
    struct Register {
        uint64_t address = 0;
        uint32_t value = 0;
        bool isFloat = false;
    };

    static uint32_t bitsOf(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    // The text is rebuilt on each call from registers_. std::map orders registers_ by name, so the
    // nodes appear alphabetically rather than in address order.
    std::string document() const {
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RegisterDescription ModelName=\"nivra\">\n";
        for (const auto& [name, reg] : registers_) {
            const char* kind = reg.isFloat ? "FloatReg" : "IntReg";
            text += std::string("  <") + kind + " Name=\"" + name + "\"><Address>0x" + hex(reg.address) +
                    "</Address><Length>4</Length></" + kind + ">\n";
        }
        return text + "</RegisterDescription>\n";
    }

    // Lower-case hex with no 0x prefix. 24 characters hold the 16 digits of any 64-bit value plus
    // the NUL.
    static std::string hex(uint64_t value) {
        char text[24];
        snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
        return text;
    }

    int32_t read(uint64_t address, void* buffer, size_t* size) {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        // The whole buffer is zeroed first. A URL or document shorter than the buffer is therefore
        // padded with NULs, and the second URL register reads as all zeros.
        std::memset(out, 0, *size);
        if (address == ProducerHost::kFirstUrlAddress) {
            // The URL has the form Local:nivra.xml;<address>;<size> in hex. For this camera the
            // address part is always 100000.
            const std::string url = "Local:nivra.xml;" + hex(kDocumentAddress) + ";" + hex(document().size());
            std::memcpy(out, url.data(), std::min(url.size(), *size));
            return GC_ERR_SUCCESS;
        }
        if (address == ProducerHost::kSecondUrlAddress)
            return GC_ERR_SUCCESS;
        // The document is served only for a read that starts at its first byte. A read at an
        // offset inside the document falls through to the register checks.
        if (address == kDocumentAddress) {
            const std::string text = document();
            // The text is cut to the buffer size. A read of exactly the advertised size receives
            // the text without a terminating NUL.
            std::memcpy(out, text.data(), std::min(text.size(), *size));
            return GC_ERR_SUCCESS;
        }
        // Every other address is a 4-byte register. Any other read size fails before the address
        // is looked up.
        if (*size != 4)
            return GC_ERR_INVALID_PARAMETER;
        if (address == kStreamChannelCapability || address == kStreamChannelConfiguration) {
            const uint32_t bits = address == kStreamChannelCapability ? capability_ : configuration_;
            // These registers are sent most significant byte first. For example, 0x80000001 goes
            // out as 80 00 00 01. Named registers are copied in host byte order instead.
            const uint8_t wire[4] = {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
            std::memcpy(out, wire, 4);
            return GC_ERR_SUCCESS;
        }
        const auto found = byAddress_.find(address);
        if (found == byAddress_.end())
            return GC_ERR_INVALID_ADDRESS;
        const std::string& name = found->second;
        // Derived values are computed before logging, so the log shows what the camera answered.
        const uint32_t value = currentValue(name);
        log_.push_back({'R', name, value});
        // The read is logged before the failure, so readsOf counts failed attempts too.
        if (failingReads_.count(name))
            return GC_ERR_IO;
        std::memcpy(out, &value, 4);
        return GC_ERR_SUCCESS;
    }

    int32_t write(uint64_t address, const void* buffer, size_t* size) {
        const auto found = byAddress_.find(address);
        // Only named registers accept writes. The URL, document and stream channel addresses, and
        // any write that is not 4 bytes, get GC_ERR_INVALID_ADDRESS.
        if (*size != 4 || found == byAddress_.end())
            return GC_ERR_INVALID_ADDRESS;
        const std::string& name = found->second;
        uint32_t value;
        std::memcpy(&value, buffer, 4);
        // The write is logged before the failure check, so writes() also lists rejected writes.
        log_.push_back({'W', name, value});
        if (failingWrites_.count(name))
            return GC_ERR_ACCESS_DENIED;
        registers_[name].value = value;
        if (name == "ComponentEnable_pValue" && has("ComponentSelector_pValue"))
            planes_.at(std::min<uint32_t>(this->value("ComponentSelector_pValue"), 1)) = value != 0;
        if (name == "Scan3dTransformValue_pValue" && has("Scan3dCoordinateTransformSelector_pValue")) {
            const uint32_t selector = this->value("Scan3dCoordinateTransformSelector_pValue");
            // A selector of 6 or more still stores the register value, but the transform table is
            // left unchanged.
            if (selector < transform_.size())
                transform_[selector] = value;
        }
        return GC_ERR_SUCCESS;
    }

    bool has(const std::string& name) const { return registers_.count(name) != 0; }

    uint32_t currentValue(const std::string& name) const {
        // When GammaCorrection exists, the stored IntensityScaling value is ignored. The read
        // returns scaling_[1] while gamma is non-zero and scaling_[0] otherwise. By default both
        // are 32.
        if (name == "IntensityScaling_pValue" && has("GammaCorrection_pValue"))
            return scaling_[value("GammaCorrection_pValue") != 0 ? 1 : 0];
        if (name == "Scan3dTransformValue_pValue" && has("Scan3dCoordinateTransformSelector_pValue")) {
            // Returns the slot chosen by the selector's current value, so writing the selector
            // first changes what later reads return. A selector of 6 or more reads 0.
            const uint32_t selector = value("Scan3dCoordinateTransformSelector_pValue");
            return selector < transform_.size() ? transform_[selector] : 0;
        }
        return value(name);
    }

    std::map<std::string, Register> registers_;
    std::map<uint64_t, std::string> byAddress_;
    std::set<std::string> failingReads_;
    std::set<std::string> failingWrites_;
    std::vector<Access> log_;
    std::array<bool, 2> planes_{{true, true}};
    // Index 0 holds the value with gamma off and index 1 the value with gamma on.
    // setIntensityScaling takes them in the opposite order and swaps them into place.
    std::array<uint32_t, 2> scaling_{{32, 32}};
    std::array<uint32_t, 6> transform_{};
    // Raw bit patterns. They are converted to wire byte order only when read.
    uint32_t capability_ = 0;
    uint32_t configuration_ = 0;
};
