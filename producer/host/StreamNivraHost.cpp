// The host data stream: construction, initialisation, close, the stream information it
// adds (flow table and flow queries) and its port information.
#include "host/StreamNivraHost.h"

#include "api/GenTLTrace.h"
#include "framework/InfoCopy.h"
#include "framework/PortInfo.h"
#include "host/LittleEndian.h"
#include "host/ProcessingSettings.h"
#include "host/ProducerIdentity.h"

#include <cstring>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The flow table's one entry: its type word, the table length, one flow of the whole payload.
constexpr uint16_t kFlowTableType = 0x7000;
constexpr uint16_t kFlowCount = 1;
constexpr uint16_t kFlowIndex = 1;

}  // namespace

// queues is made only when the ready event exists; Initialize reports its absence, so the
// constructor itself never fails on it.
CStreamNivraHost::CStreamNivraHost(std::shared_ptr<IEnumerationInfo> streamInfo, GenTLHandle parentHandle,
                                   const StreamEndpoints& endpoints, uint16_t channelIndex,
                                   Gx::ControlChannel* controlChannel, IPort* devicePort, int32_t accessStatus,
                                   std::shared_ptr<ProducerHost::NivraRegisters> hostRegisters,
                                   std::shared_ptr<ProducerHost::PayloadController> controller)
    : CStreamGEV(std::move(streamInfo), parentHandle, endpoints, channelIndex, controlChannel, devicePort,
                 accessStatus),
      registers(std::move(hostRegisters)),
      payloadController(std::move(controller)),
      imageProcessor(std::make_unique<ProducerHost::ImageProcessor>()),
      readyEvent(PipeEvent::create()),
      terminationEvent(PipeEvent::create()) {
    if (readyEvent)
        queues = std::make_unique<HostStreamQueues<CStreamBufferGEV>>(*readyEvent);
}

// The stop comes first, so the grab thread is joined before the base closes and the grabber and
// its buffers are destroyed. The calls are qualified, so this class's own versions run.
CStreamNivraHost::~CStreamNivraHost() {
    Guard guard(lock);
    CStreamNivraHost::OnAcquisitionStop();
    CStreamGEV::Close();
    CStreamNivraHost::GxDestroyStreamGrabber();
    if (grabThread.joinable())
        std::terminate();  // a stop always joins it; a thread left would run on a freed stream
}

GC_ERROR CStreamNivraHost::Initialize() {
    Guard guard(lock);
    // Without its events the stream could neither wake its grab thread nor signal a frame.
    if (!queues || !terminationEvent)
        return GC_ERR_RESOURCE_EXHAUSTED;
    const GC_ERROR base = CStreamGEV::Initialize();
    if (base != GC_ERR_SUCCESS)
        return base;
    // Written only after the base initialised successfully; both buffer handling modes are
    // declared implemented.
    registerMap.WriteUInt32(REG_OLDEST_FIRST_OVERWRITE_IMPLEMENTED, 1);
    registerMap.WriteUInt32(REG_NEWEST_ONLY_IMPLEMENTED, 1);
    // The processor is set up last, from the registers and the controller's processing settings,
    // once nothing else can fail.
    imageProcessor->setup(registers, ProducerHost::processingSettingsOf(payloadController));
    return GC_ERR_SUCCESS;
}

void CStreamNivraHost::Close() {
    Guard guard(lock);
    // A stream that was never started goes straight to the base's Close.
    if (IsStarted())
        OnAcquisitionStop();
    CStreamGEV::Close();
}

bool CStreamNivraHost::OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) {
    const bool handled = CStreamGEV::OnRegisterWrite(address, data, length);
    // The base has already stored the written mode in bufferHandlingMode; the atomic copy is what
    // the grab thread reads.
    if (address == REG_BUFFER_HANDLING_MODE)
        handlingMode = bufferHandlingMode;
    return handled;
}

uint64_t CStreamNivraHost::GetDecompressedPayloadSize() {
    return payloadController ? payloadController->getPayloadSize() : 0;
}

// Fills 24 bytes in little-endian order. The type word goes at 0, the table length 24 at 4, the
// flow count 1 at 8, the flow index 1 at 12 and the payload size as 64 bits at 16, with zero at 2,
// 10 and 14. The caller ensures the span holds kFlowTableBytes.
void CStreamNivraHost::writeFlowTable(gsl::span<uint8_t> table) {
    using ProducerHost::storeLittleEndian;
    const uint64_t payload = static_cast<uint32_t>(GetDecompressedPayloadSize());
    storeLittleEndian<uint16_t>(table, 0, kFlowTableType);
    storeLittleEndian<uint16_t>(table, 2, 0);
    storeLittleEndian<uint32_t>(table, 4, static_cast<uint32_t>(kFlowTableBytes));
    storeLittleEndian<uint16_t>(table, 8, kFlowCount);
    storeLittleEndian<uint16_t>(table, 10, 0);
    storeLittleEndian<uint16_t>(table, 12, kFlowIndex);
    storeLittleEndian<uint16_t>(table, 14, 0);
    storeLittleEndian<uint64_t>(table, 16, payload);
}

GC_ERROR CStreamNivraHost::GetInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    // The base's refusal clears the size; the flow table needs the one the caller gave.
    const size_t given = piSize ? *piSize : 0;
    const GC_ERROR base = CStreamGEV::GetInfo(iInfoCmd, piType, pBuffer, piSize);
    // Only a flow-table query the base does not implement is taken over; every other result,
    // success included, is passed on.
    if (base != GC_ERR_NOT_IMPLEMENTED || iInfoCmd != STREAM_INFO_FLOW_TABLE)
        return base;
    Guard guard(lock);
    if (piSize)
        *piSize = given;
    // Without an active GenDC payload there is no flow table to give.
    if (!payloadController || !payloadController->isGenDCActive())
        return GC_ERR_NO_DATA;
    if (!piSize)
        return GC_ERR_INVALID_PARAMETER;
    if (piType)
        *piType = INFO_DATATYPE_BUFFER;
    // A null buffer is a size query and reports 24 bytes.
    if (!pBuffer) {
        *piSize = kFlowTableBytes;
        return GC_ERR_SUCCESS;
    }
    // A buffer too small is refused with the caller's size left in *piSize.
    if (*piSize < kFlowTableBytes)
        return GC_ERR_BUFFER_TOO_SMALL;
    writeFlowTable({static_cast<uint8_t*>(pBuffer), kFlowTableBytes});
    *piSize = kFlowTableBytes;
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamNivraHost::GetNumFlows(uint32_t* piNumFlows) {
    Guard guard(lock);
    // The checks run in a fixed order, so a closed stream reports GC_ERR_NOT_INITIALIZED even when
    // given a null pointer.
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (!payloadController || !payloadController->isGenDCActive())
        return GC_ERR_NO_DATA;
    if (!piNumFlows)
        return GC_ERR_INVALID_PARAMETER;
    *piNumFlows = 1;
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamNivraHost::GetFlowInfo(uint32_t iFlowIndex, FLOW_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                       void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (!payloadController || !payloadController->isGenDCActive())
        return GC_ERR_NO_DATA;
    // Only flow 0 exists, and only its size is answered.
    if (iFlowIndex != 0)
        return GC_ERR_INVALID_INDEX;
    if (iInfoCmd != FLOW_INFO_SIZE)
        return GC_ERR_NOT_IMPLEMENTED;
    if (!piSize)
        return GC_ERR_INVALID_PARAMETER;
    if (piType)
        *piType = INFO_DATATYPE_SIZET;
    if (!pBuffer) {
        *piSize = sizeof(size_t);
        return GC_ERR_SUCCESS;
    }
    if (*piSize < sizeof(size_t))
        return GC_ERR_BUFFER_TOO_SMALL;
    // Copied in native byte order as sizeof(size_t) bytes, which is also the size reported.
    const size_t value = static_cast<size_t>(GetDecompressedPayloadSize());
    std::memcpy(pBuffer, &value, sizeof value);
    *piSize = sizeof value;
    GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_RESULT, "Identifier '%s' (INFO_DATATYPE_SIZET type, %llu size) : %llu ",
                "-", static_cast<unsigned long long>(sizeof value), static_cast<unsigned long long>(value));
    return GC_ERR_SUCCESS;
}

void CStreamNivraHost::CreatePortInfo() {
    // The port describes itself as big-endian.
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_BIG, "Korvel nivra GenTL Stream Port",
                                                  "TLDataStream", "StreamPort", kProducerVendor,
                                                  "nivra GenTL Producer", kProducerVersion, kProducerTLType);
}
