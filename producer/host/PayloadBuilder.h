// Lays out one delivered frame in the consumer's buffer, as a GenTL multi-part payload
// (parts back to back from the start of the buffer) or as a GenDC container (the
// descriptor first, then the parts).
//
// The payload controller configures the parts while the builder is idle (setParts);
// the grab thread then, per frame, calls begin with the consumer's buffer, takes each
// part's place with nextPart, writes the pixels there, and calls finish to get the part
// table and, for GenDC, the descriptor written in front of the data. The builder does
// no pixel work, takes no lock and allocates nothing per frame. Only its state may be read
// from another thread while it builds.
//
//   Idle --setParts--> PartsSet --begin--> Building --last nextPart--> Complete
//   begin is accepted again in Building and Complete (the next payload); setParts and
//   reset are accepted in every state.
//
// Every failure is an exception derived from std::exception.
#pragma once

#include "host/BufferPartTable.h"
#include "host/GenDCDescriptorBuilder.h"
#include "host/PartDescriptor.h"

#include <gsl/span>

#include <atomic>
#include <cstdint>
#include <vector>

namespace ProducerHost {

class PayloadBuilder {
public:
    enum class State : uint32_t { Idle = 0, PartsSet = 1, Building = 2, Complete = 3 };

    PayloadBuilder();

    void reset();
    // At most BufferPartTable::kMaxParts parts, each of component 1, 4 or 6 and a pixel
    // format of known size. Too many parts leave the previous configuration; any other
    // failure leaves the builder Idle.
    void setParts(const std::vector<PartDescriptor>& parts, PayloadFormat format);

    // Bytes the consumer's buffer needs: all parts' data, plus the descriptor for GenDC.
    uint64_t requiredSize() const;
    // The descriptor in front of the data: its size for GenDC, 0 for multi-part.
    uint64_t descriptorSize() const;

    // Starts one payload in the consumer's buffer (not owned). Throws std::logic_error
    // while Idle and std::runtime_error for a buffer below requiredSize; a failed begin
    // changes nothing.
    void begin(uint64_t bufferSize, void* bufferBase);
    // The place of the next part in the consumer's buffer, or an empty span with a null
    // pointer once every part has been handed out. When `descriptor` is given it
    // receives the part's descriptor.
    gsl::span<uint8_t> nextPart(PartDescriptor* descriptor = nullptr);
    // Completes the payload: copies the part table and the descriptor out when asked
    // for, and for GenDC writes the descriptor at the start of the consumer's buffer.
    // Without `force` every part must have been handed out.
    void finish(uint64_t containerId, uint64_t timestamp, BufferPartTable* partTable,
                std::vector<uint8_t>* descriptor, bool force);

    // The descriptor as the GenDCDescriptor register serves it: container ID 0,
    // timestamps 0, flag bit set. False, with `descriptor` emptied, while Idle.
    bool writeDescriptor(std::vector<uint8_t>& descriptor) const;

    // Atomic: the controller asks, under its own lock, while a grab thread builds.
    State state() const { return state_.load(); }
    PayloadFormat format() const { return format_; }

private:
    void toState(State next);

    std::vector<PartDescriptor> parts_;
    std::atomic<State> state_{State::Idle};
    PayloadFormat format_ = PayloadFormat::MultiPart;
    BufferPartTable table_;
    GenDCDescriptorBuilder descriptor_;
    uint64_t bufferSize_ = 0;
    uint8_t* bufferBase_ = nullptr;
    uint64_t nextPart_ = 0;
    uint64_t runningOffset_ = 0;
};

}  // namespace ProducerHost
