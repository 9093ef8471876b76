/*
 * Lays out one payload through a small state machine. setParts turns the part list into both a
 * GenTL part table and a GenDC descriptor. begin binds the consumer's buffer, and each nextPart
 * hands out the next part's bytes and records them in the table. finish copies the table out and,
 * for GenDC, writes the descriptor at the buffer's start. Part sizes and GenDC offsets come from
 * the descriptor builder, multi-part offsets are the running sum of earlier sizes, and toState
 * guards every transition.
 */
#include "host/PayloadBuilder.h"

#include <stdexcept>

namespace ProducerHost {

namespace {

// Shared by begin's own check and by toState's refusal of Building while Idle, so both failures
// read the same.
constexpr const char* kCannotBuild =
    "Invalid state transition requested. Payload builder either already building or no part descriptor set.";
constexpr const char* kNotBuilding = "Invalid state transition requested. Payload builder not yet in 'building' state.";

// The GenTL part data type of a host component.
int32_t partDataType(uint64_t componentId) {
    switch (componentId) {
    case ComponentId::Intensity:
        return PART_DATATYPE_2D_IMAGE;
    case ComponentId::Range:
        return PART_DATATYPE_3D_IMAGE;
    case ComponentId::Confidence:
        return PART_DATATYPE_CONFIDENCE_MAP;
    default:
        throw std::logic_error("Unsupported component ID");
    }
}

// The span library ends the process when a span's precondition fails; a consumer's
// process must survive a broken layout, so the preconditions are checked here first and
// fail with an exception the grab thread reports.
gsl::span<uint8_t> partSpan(uint8_t* bufferBase, uint64_t bufferSize, uint64_t offset, uint64_t size) {
    if (bufferBase == nullptr) {
        if (size != 0)
            throw std::logic_error("A payload part has no memory: the output buffer is null.");
        return {};
    }
    // offset is compared first, so bufferSize - offset cannot wrap. Example: bufferSize 100,
    // offset 96, size 8 fails because 8 > 4, without ever computing offset + size.
    if (offset > bufferSize || size > bufferSize - offset || size == gsl::dynamic_extent)
        throw std::out_of_range("A payload part lies outside the output buffer.");
    return gsl::span<uint8_t>(bufferBase + offset, size);
}

}  // namespace

PayloadBuilder::PayloadBuilder() { parts_.reserve(BufferPartTable::kMaxParts); }

// Only Idle clears the configuration; PartsSet only rewinds the cursor. Building is refused from
// Idle alone, so begin may restart from PartsSet, Building or Complete. Complete is accepted only
// from Building or Complete.
void PayloadBuilder::toState(State next) {
    switch (next) {
    case State::Idle:
        parts_.clear();
        table_ = BufferPartTable{};
        bufferSize_ = 0;
        bufferBase_ = nullptr;
        descriptor_.reset();
        nextPart_ = 0;
        runningOffset_ = 0;
        break;
    case State::PartsSet:
        nextPart_ = 0;
        runningOffset_ = 0;
        break;
    case State::Building:
        if (state_ == State::Idle)
            throw std::logic_error(kCannotBuild);
        break;
    case State::Complete:
        if (state_ != State::Building && state_ != State::Complete)
            throw std::logic_error(kNotBuilding);
        break;
    }
    state_ = next;
}

void PayloadBuilder::reset() { toState(State::Idle); }

void PayloadBuilder::setParts(const std::vector<PartDescriptor>& parts, PayloadFormat format) {
    if (parts.size() > BufferPartTable::kMaxParts)
        throw std::runtime_error("Too many parts.");
    // Running after the part-count check, so too many parts leave the old configuration intact.
    // Everything after this point rebuilds the part list, the table and the descriptor from empty.
    toState(State::Idle);
    parts_ = parts;
    format_ = format;
    table_.count = parts.size();
    // By this point parts_ and table_.count are already replaced, but the builder stays Idle, so
    // begin refuses to use them.
    if (format != PayloadFormat::MultiPart && format != PayloadFormat::GenDC)
        throw std::logic_error("Unsupported output buffer payload format.");

    // Also for multi-part: the part headers are where every part's size and place live.
    descriptor_.beginContainer(static_cast<uint32_t>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        const PartDescriptor& part = parts[i];
        // Each component gets exactly one part, which nextPart reads back as part 0 of component
        // i. Image padding is always passed as 0.
        descriptor_.addComponent(1, part.pixelFormat, part.componentId, part.offsetX, part.offsetY);
        descriptor_.addPart(part.pixelFormat, part.width, part.height, part.paddingX, 0);
        BufferPartRecord& record = table_.records[i];
        record.dataType = partDataType(part.componentId);
        record.dataFormat = part.pixelFormat;
        record.dataPurposeId = part.componentId;
        record.width = part.width;
        record.height = part.height;
        record.xOffset = part.offsetX;
        record.yOffset = part.offsetY;
        record.xPadding = part.paddingX;
    }
    toState(State::PartsSet);
}

// Multi-part payloads carry no descriptor in the buffer, so requiredSize adds 0 for them.
uint64_t PayloadBuilder::descriptorSize() const {
    return format_ == PayloadFormat::GenDC ? descriptor_.descriptorSize() : 0;
}

uint64_t PayloadBuilder::requiredSize() const { return descriptor_.dataSize() + descriptorSize(); }

void PayloadBuilder::begin(uint64_t bufferSize, void* bufferBase) {
    if (state_ == State::Idle)
        throw std::logic_error(kCannotBuild);
    // Every check comes before the first member is written, so a failed begin leaves the previous
    // payload's state untouched.
    if (bufferSize < requiredSize())
        throw std::runtime_error("Insufficient output buffer format");
    bufferSize_ = bufferSize;
    bufferBase_ = static_cast<uint8_t*>(bufferBase);
    nextPart_ = 0;
    runningOffset_ = 0;
    // A payload finished early must not report places in the previous frame's buffer
    // for the parts it never reached.
    for (BufferPartRecord& record : table_.records) {
        record.base = nullptr;
        record.dataSize = 0;
    }
    toState(State::Building);
    // With no parts there is nothing for nextPart to hand out, so the payload is immediately ready
    // for finish.
    if (parts_.empty())
        toState(State::Complete);
}

gsl::span<uint8_t> PayloadBuilder::nextPart(PartDescriptor* descriptor) {
    if (state_ != State::Building && state_ != State::Complete)
        throw std::logic_error(kNotBuilding);
    if (nextPart_ >= parts_.size())
        return {};

    // Example with multi-part parts of 96 and 32 bytes: they land at offsets 0 and 96. For GenDC,
    // the offset comes from the descriptor, which places the data after the descriptor itself.
    const uint64_t size = descriptor_.partDataSize(nextPart_, 0);
    const uint64_t offset =
        format_ == PayloadFormat::MultiPart ? runningOffset_ : descriptor_.partDataOffset(nextPart_, 0);
    // Bounds are checked before the record or the cursor changes, so a throw here leaves the same
    // part to be asked for again.
    const gsl::span<uint8_t> place = partSpan(bufferBase_, bufferSize_, offset, size);

    BufferPartRecord& record = table_.records[nextPart_];
    record.base = place.data();
    record.dataSize = size;
    runningOffset_ += size;
    if (descriptor)
        *descriptor = parts_[nextPart_];
    ++nextPart_;
    // Handing out the last part moves the builder to Complete. Later calls return the empty span.
    if (nextPart_ == parts_.size())
        toState(State::Complete);
    return place;
}

void PayloadBuilder::finish(uint64_t containerId, uint64_t timestamp, BufferPartTable* partTable,
                            std::vector<uint8_t>* descriptor, bool force) {
    // With force, parts that were never reached keep the null base and zero size that begin set.
    if (!force && state_ != State::Complete)
        throw std::logic_error("Cannot finish payload buffer, add all parts first.");
    if (partTable)
        *partTable = table_;
    if (descriptor) {
        descriptor->resize(descriptor_.descriptorSize());
        descriptor_.write(*descriptor, containerId, timestamp, true);
    }
    if (format_ == PayloadFormat::GenDC) {
        // Finishing by force before any begin has no buffer to write into.
        if (bufferBase_ == nullptr)
            throw std::logic_error("Cannot finish payload buffer, there is no output buffer.");
        const uint64_t size = descriptor_.descriptorSize();
        // bufferBase_ and bufferSize_ come from the last begin. requiredSize already covered the
        // descriptor then, but this check does not rely on that.
        if (size > bufferSize_)
            throw std::out_of_range("The GenDC descriptor does not fit the output buffer.");
        descriptor_.write(gsl::span<uint8_t>(bufferBase_, size), containerId, timestamp, true);
    }
}

bool PayloadBuilder::writeDescriptor(std::vector<uint8_t>& descriptor) const {
    // Only Idle has no descriptor to serve. In every other state the descriptor reflects the
    // current parts.
    if (state_ == State::Idle) {
        descriptor.clear();
        return false;
    }
    descriptor.resize(descriptor_.descriptorSize());
    // Container ID and timestamp are 0 because the register copy is not tied to any frame.
    descriptor_.write(descriptor, 0, 0, true);
    return true;
}

}  // namespace ProducerHost
