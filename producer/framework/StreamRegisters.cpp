// What the data stream tells about itself: its register space behind the stream port,
// the STREAM_INFO answers and its ID.
#include "framework/DefaultStream.h"

#include "framework/InfoCopy.h"
#include "framework/ModuleXml.h"
#include "framework/RegisterValue.h"

#include <stdexcept>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Reported both as a register and as STREAM_INFO_BUF_ANNOUNCE_MIN.
constexpr uint32_t kAnnounceBufferMinimum = 1;
// Reported both as a register and as STREAM_INFO_BUF_ALIGNMENT.
constexpr uint32_t kBufferAlignment = 1;
// Writes to REG_BUFFER_HANDLING_MODE above this value throw, so only modes 0, 1 and 2 are stored.
constexpr uint32_t kHighestBufferHandlingMode = 2;
// Byte length declared for the string register that holds the stream ID.
constexpr uint64_t kStreamIdLength = 256;
// Size of a 32-bit register value. A read of REG_STARTED_FRAME_COUNT into a data buffer shorter
// than this throws std::invalid_argument.
constexpr uint64_t kValueBytes = 4;

// Keeps the low 32 bits for the 32-bit registers: 0x100000005 becomes 5.
uint32_t Low32(uint64_t value) { return static_cast<uint32_t>(value); }

}  // namespace

// The stream ID and type are read from info once, here. OnRegisterRead has no case for the
// overwrite, newest-only, announce-minimum and alignment registers, so the values given here are
// all this code supplies for them.
void CDefaultStream::DeclareRegisters() {
    constexpr uint32_t R = CRegisterMap::ACCESS_READ;
    constexpr uint32_t RW = CRegisterMap::ACCESS_READ_WRITE;
    registerMap.DeclareString(REG_STREAM_ID, R, InfoToString(info, STREAM_INFO_ID).c_str(), kStreamIdLength, nullptr);
    registerMap.DeclareUInt32(REG_STREAM_TYPE, R, TLTypeValue(info), nullptr);
    registerMap.DeclareUInt32(REG_ANNOUNCED_BUFFER_COUNT, R, 0, this);
    registerMap.DeclareUInt32(REG_BUFFER_HANDLING_MODE, RW, 0, this);
    registerMap.DeclareUInt32(REG_OLDEST_FIRST_OVERWRITE_IMPLEMENTED, R, 0, this);
    registerMap.DeclareUInt32(REG_NEWEST_ONLY_IMPLEMENTED, R, 0, this);
    registerMap.DeclareUInt32(REG_ANNOUNCE_BUFFER_MINIMUM, R, kAnnounceBufferMinimum, this);
    registerMap.DeclareUInt32(REG_DELIVERED_FRAME_COUNT, R, 0, this);
    registerMap.DeclareUInt32(REG_INPUT_BUFFER_COUNT, R, 0, this);
    registerMap.DeclareUInt32(REG_OUTPUT_BUFFER_COUNT, R, 0, this);
    registerMap.DeclareUInt32(REG_STARTED_FRAME_COUNT, R, 0, this);
    // Starts from the payloadSize member; OnRegisterRead refreshes the value on each read.
    registerMap.DeclareUInt32(REG_PAYLOAD_SIZE, R, Low32(payloadSize), this);
    registerMap.DeclareUInt32(REG_IS_GRABBING, R, 0, this);
    registerMap.DeclareUInt32(REG_BUFFER_ALIGNMENT, R, kBufferAlignment, this);
    registerMap.DeclareUInt32(REG_ANNOUNCE_ANYTIME_ENABLE, RW, announceAnytimeEnable ? 1 : 0, this);
    registerMap.DeclareUInt32(REG_AUTO_BUFFER_PROPERTIES, RW, autoBufferProperties ? 1 : 0, this);
    registerMap.DeclareUInt32(REG_MAX_NUM_BUFFER, RW, maxNumBuffer, this);
    registerMap.DeclareUInt32(REG_MAX_BUFFER_SIZE, RW, maxBufferSize, this);
}

// Registers are declared before CreatePortInfo. The XML document register is added only when
// SelectModuleXml finds a document for the port's ID. isOpen is set last, after all setup. The
// method always returns GC_ERR_SUCCESS, so a missing document or signal pipe does not fail it.
GC_ERROR CDefaultStream::Initialize() {
    Guard guard(lock);
    DeclareRegisters();
    CreatePortInfo();
    std::vector<uint8_t> xml;
    std::shared_ptr<CDefaultUrlInfo> url;
    if (portInfo && SelectModuleXml(portInfo->GetID(), xml, url, REG_XML_DOCUMENT)) {
        registerMap.Declare(REG_XML_DOCUMENT, CRegisterMap::ACCESS_READ, xml.data(), xml.size(), nullptr);
        urls.Add(url);
    }
    // Without the pipe the stream still works; only a new-buffer event has nothing to
    // wait on.
    outputQueue.CreateSignalPipe();
    // Resets the arrival count that REG_STARTED_FRAME_COUNT reports.
    toFillQueue.ResetArrivals();
    isOpen = true;
    return GC_ERR_SUCCESS;
}

std::string CDefaultStream::GetID() {
    Guard guard(lock);
    return InfoToString(info, STREAM_INFO_ID);
}

// Only the two queue-count answers update the queues first. NUM_ANNOUNCED and NUM_STARTED are read
// from the queues as they stand.
GC_ERROR CDefaultStream::GetInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iInfoCmd == STREAM_INFO_NUM_QUEUED || iInfoCmd == STREAM_INFO_NUM_AWAIT_DELIVERY)
        UpdateQueues();
    return AnswerInfo(iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR CDefaultStream::AnswerInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    const auto sizeT = [&](uint64_t value, const char* name) {
        return CopyInfoSizeT(piType, pBuffer, piSize, static_cast<size_t>(value), name);
    };
    const auto uint64 = [&](uint64_t value, const char* name) {
        return CopyInfoUInt64(piType, pBuffer, piSize, value, name);
    };
    const auto bool8 = [&](bool value, const char* name) { return CopyInfoBool8(piType, pBuffer, piSize, value, name); };
    const auto count = [](const BufferQueue& queue) { return static_cast<uint64_t>(queue.Count()); };

    switch (iInfoCmd) {
    case STREAM_INFO_ID:
    case STREAM_INFO_TLTYPE:
        if (!info)
            return InfoNotImplemented(piType, piSize);
        return info->GetInfo(static_cast<uint32_t>(iInfoCmd), piType, pBuffer, piSize);
    case STREAM_INFO_NUM_DELIVERED:
        return uint64(deliveredCount, "STREAM_INFO_NUM_DELIVERED");
    case STREAM_INFO_NUM_UNDERRUN:
        return uint64(underrunCount, "STREAM_INFO_NUM_UNDERRUN");
    case STREAM_INFO_NUM_ANNOUNCED:
        return sizeT(count(unqueuedQueue) + count(inputQueue) + count(toFillQueue) + count(outputQueue),
                     "STREAM_INFO_NUM_ANNOUNCED");
    case STREAM_INFO_NUM_QUEUED:
        return sizeT(count(inputQueue) + count(toFillQueue), "STREAM_INFO_NUM_QUEUED");
    case STREAM_INFO_NUM_AWAIT_DELIVERY:
        return sizeT(count(outputQueue), "STREAM_INFO_NUM_AWAIT_DELIVERY");
    // Reports how many buffers the to-fill queue holds now, not the arrival total that
    // REG_STARTED_FRAME_COUNT reports.
    case STREAM_INFO_NUM_STARTED:
        return uint64(count(toFillQueue), "STREAM_INFO_NUM_STARTED");
    case STREAM_INFO_PAYLOAD_SIZE:
        return sizeT(GetPayloadSize(), "STREAM_INFO_PAYLOAD_SIZE");
    case STREAM_INFO_IS_GRABBING:
        return bool8(acquiring, "STREAM_INFO_IS_GRABBING");
    case STREAM_INFO_DEFINES_PAYLOADSIZE:
        return bool8(GetPayloadSize() != 0, "STREAM_INFO_DEFINES_PAYLOADSIZE");
    // Zero, in line with the buffers' chunk query, which always answers GC_ERR_NOT_IMPLEMENTED.
    case STREAM_INFO_NUM_CHUNKS_MAX:
        return sizeT(0, "STREAM_INFO_NUM_CHUNKS_MAX");
    case STREAM_INFO_BUF_ANNOUNCE_MIN:
        return sizeT(kAnnounceBufferMinimum, "STREAM_INFO_BUF_ANNOUNCE_MIN");
    case STREAM_INFO_BUF_ALIGNMENT:
        return sizeT(kBufferAlignment, "STREAM_INFO_BUF_ALIGNMENT");
    default:
        return InfoNotImplemented(piType, piSize);
    }
}

// Returns true when this code supplies the value, which StoreRegisterValue32 then writes into
// data. Returns false for any address without a case, such as the ID, type and XML registers.
bool CDefaultStream::OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) {
    uint32_t value;
    switch (address) {
    case REG_ANNOUNCED_BUFFER_COUNT:
        value = Low32(AnnouncedBufferCount());
        break;
    case REG_BUFFER_HANDLING_MODE:
        value = bufferHandlingMode;
        break;
    case REG_DELIVERED_FRAME_COUNT:
        value = Low32(deliveredCount);
        break;
    case REG_INPUT_BUFFER_COUNT:
        // Counts the to-fill queue as well, like STREAM_INFO_NUM_QUEUED, but the queues are not
        // updated first here.
        value = Low32(static_cast<uint64_t>(inputQueue.Count() + toFillQueue.Count()));
        break;
    case REG_OUTPUT_BUFFER_COUNT:
        value = Low32(static_cast<uint64_t>(outputQueue.Count()));
        break;
    case REG_STARTED_FRAME_COUNT:
        if (data && length < kValueBytes)
            throw std::invalid_argument("uiRegisterDataSize is to small");
        // Every buffer the engine took for filling since the stream opened.
        value = Low32(toFillQueue.Arrivals());
        break;
    case REG_PAYLOAD_SIZE:
        payloadSize = GetPayloadSize();
        value = Low32(payloadSize);
        break;
    case REG_IS_GRABBING:
        value = acquiring ? 1 : 0;
        break;
    case REG_ANNOUNCE_ANYTIME_ENABLE:
        value = announceAnytimeEnable ? 1 : 0;
        break;
    case REG_AUTO_BUFFER_PROPERTIES:
        value = autoBufferProperties ? 1 : 0;
        break;
    case REG_MAX_NUM_BUFFER:
        value = maxNumBuffer;
        break;
    case REG_MAX_BUFFER_SIZE:
        value = maxBufferSize;
        break;
    default:
        return false;
    }
    StoreRegisterValue32(value, data, length);
    return true;
}

// Handles the writable registers and returns false for any other address. Each value is taken as
// 32 bits by LoadWrittenValue32.
bool CDefaultStream::OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) {
    switch (address) {
    case REG_BUFFER_HANDLING_MODE: {
        const uint32_t mode = LoadWrittenValue32(data, length);
        // The throw leaves the stored mode unchanged: writing 3 throws and the previous mode
        // stays.
        if (mode > kHighestBufferHandlingMode)
            throw std::invalid_argument("Unsupported buffer handling mode.");
        bufferHandlingMode = mode;
        return true;
    }
    case REG_PAYLOAD_SIZE:
        // A written payload size stays in payloadSize only until the next read of this register,
        // which replaces it with GetPayloadSize's answer.
        payloadSize = LoadWrittenValue32(data, length);
        return true;
    case REG_ANNOUNCE_ANYTIME_ENABLE:
        // Any non-zero write enables it: writing 2 stores true, and a later read of the register
        // gives 1.
        announceAnytimeEnable = LoadWrittenValue32(data, length) != 0;
        return true;
    case REG_AUTO_BUFFER_PROPERTIES:
        autoBufferProperties = LoadWrittenValue32(data, length) != 0;
        return true;
    case REG_MAX_NUM_BUFFER:
        maxNumBuffer = LoadWrittenValue32(data, length);
        return true;
    case REG_MAX_BUFFER_SIZE:
        maxBufferSize = LoadWrittenValue32(data, length);
        return true;
    default:
        return false;
    }
}
