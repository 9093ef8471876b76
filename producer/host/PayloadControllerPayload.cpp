// The part list handed to the payload builder, the payload size, the payload format and
// the GenDC descriptor and flow table registers.
#include "host/PayloadController.h"

#include "api/GenTLTrace.h"
#include "host/LittleEndian.h"
#include "host/PayloadRegionCaches.h"

#include <gsl/narrow>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace ProducerHost {

namespace {

// The GenDC flow mapping table: one flow that carries the whole container.
constexpr size_t kFlowTableSize = 24;
constexpr uint16_t kFlowTableType = 0x7000;
constexpr uint16_t kFlowCount = 1;
constexpr uint16_t kFlowId = 1;

std::array<uint8_t, kFlowTableSize> flowMappingTable(uint64_t flowSize) {
    std::array<uint8_t, kFlowTableSize> table{};
    gsl::span<uint8_t> bytes(table.data(), table.size());
    storeLittleEndian<uint16_t>(bytes, 0, kFlowTableType);
    storeLittleEndian<uint16_t>(bytes, 2, 0);
    storeLittleEndian<uint32_t>(bytes, 4, kFlowTableSize);
    storeLittleEndian<uint16_t>(bytes, 8, kFlowCount);
    storeLittleEndian<uint16_t>(bytes, 10, 0);
    storeLittleEndian<uint16_t>(bytes, 12, kFlowId);
    storeLittleEndian<uint16_t>(bytes, 14, 0);
    storeLittleEndian<uint64_t>(bytes, 16, flowSize);
    return table;
}

// Parts come in this order, whatever their component numbers.
constexpr uint32_t kPartOrder[] = {Component::Range, Component::Intensity, Component::Confidence};

}  // namespace

bool PayloadController::isGenDCActive() const {
    const uint32_t test = testPayloadFormatMode_.load();
    return test == TestPayloadFormatMode::GenDC ||
           (genDCStreamingMode_.load() && test != TestPayloadFormatMode::MultiPart);
}

std::shared_ptr<PayloadBuilder> PayloadController::getPayloadBuilder() {
    std::lock_guard<std::mutex> lock(payloadMutex_);
    updatePayloadDescription();
    builderHandedOut_ = true;
    return payloadBuilder_;
}

uint32_t PayloadController::getPayloadSize() {
    std::shared_ptr<PayloadBuilder> builder;
    {
        std::lock_guard<std::mutex> lock(payloadMutex_);
        updatePayloadDescription();
        builder = payloadBuilder_;
    }
    return gsl::narrow<uint32_t>(builder->requiredSize());
}

// A new configuration goes into a new builder: one that was handed out may be in the
// middle of a frame on the grab thread and is never changed under it. The part list is
// handed over here, on the consumer's thread, so that the grab thread's next query finds
// the builder configured and never reads the region caches (or the camera behind them)
// while a consumer write may be changing them.
void PayloadController::refreshPayload() {
    std::lock_guard<std::mutex> lock(payloadMutex_);
    payloadBuilder_ = std::make_shared<PayloadBuilder>();
    builderHandedOut_ = false;
    updateGenDCRegisters();
    updatePayloadDescription();
}

std::vector<PartDescriptor> PayloadController::currentParts() {
    std::vector<PartDescriptor> parts;
    for (const uint32_t component : kPartOrder) {
        if (!componentEnable_[component].load())
            continue;
        PartDescriptor part;
        part.componentId = componentIdValues_[component];
        part.pixelFormat = getPixelFormat(component);
        // The height cache answers one plane's height while both planes share the camera's.
        part.height = regions_->height.lastKnown();
        part.width = regions_->width.lastKnown();
        part.offsetX = regions_->offsetX.lastKnown();
        part.offsetY = regions_->offsetY.lastKnown();
        part.paddingX = 0;
        parts.push_back(part);
    }
    return parts;
}

void PayloadController::updatePayloadDescription() {
    // Configured once after each refresh.
    if (payloadBuilder_->state() != PayloadBuilder::State::Idle)
        return;
    // One whose configuration failed may be in a grab thread's hands already: the next
    // attempt goes into a builder of its own.
    if (builderHandedOut_) {
        payloadBuilder_ = std::make_shared<PayloadBuilder>();
        builderHandedOut_ = false;
    }
    payloadBuilder_->setParts(currentParts(), isGenDCActive() ? PayloadFormat::GenDC : PayloadFormat::MultiPart);
}

void PayloadController::updateGenDCRegisters() {
    NivraRegisters& r = *registers_;
    const bool active = isGenDCActive();
    r.GenDCDescriptor_pIsAvailable->set(active ? 1 : 0);
    r.GenDCFlowMappingTable_pIsAvailable->set(active ? 1 : 0);
    if (!active) {
        r.GenDCDescriptor_pLength->set(0);
        r.GenDCFlowMappingTable_pLength->set(0);
        return;
    }

    updatePayloadDescription();
    payloadBuilder_->writeDescriptor(genDCDescriptorBytes_);
    const size_t required = genDCDescriptorBytes_.size();
    const size_t length = std::min<size_t>(required, r.GenDCDescriptor->size());
    if (length < required)
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                    "PayloadController: Insufficient register size to store GenDC descriptor. Required size: %d",
                    static_cast<int>(required));
    r.GenDCDescriptor_pLength->set(static_cast<unsigned int>(length));
    r.GenDCDescriptor->write(genDCDescriptorBytes_.data(), length, 0);

    const auto table = flowMappingTable(payloadBuilder_->requiredSize());
    const size_t tableLength = std::min<size_t>(table.size(), r.GenDCFlowMappingTable->size());
    if (tableLength < table.size())
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                    "PayloadController: Insufficient register size to store GenDC flow mapping table. Required size: %d",
                    static_cast<int>(table.size()));
    r.GenDCFlowMappingTable->write(table.data(), tableLength, 0);
    r.GenDCFlowMappingTable_pLength->set(static_cast<unsigned int>(tableLength));
}

void PayloadController::setGenDCStreamingMode(uint32_t value) {
    const bool on = value != 0;
    if (genDCStreamingMode_.exchange(on) != on)
        refreshPayload();
}

void PayloadController::setTestPayloadFormatMode(uint32_t value) {
    if (value > TestPayloadFormatMode::GenDC) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "TestPayloadFormat: invalid value %ud", value);
        return;
    }
    if (testPayloadFormatMode_.exchange(value) != value)
        refreshPayload();
}

}  // namespace ProducerHost
