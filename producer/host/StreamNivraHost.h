// The data stream of a Nivra host device.
//
// Towards the consumer it is an ordinary GigE Vision data stream. Underneath, the GVSP
// grabber never writes into the consumer's buffers: it fills internal camera buffers
// of the stream's own, and a grab thread per acquisition turns each completed camera frame
// into the next consumer buffer (depth processing and payload layout), puts that buffer
// into the output queue and raises the ready event. The framework then collects it as it
// would collect a buffer the grabber had filled.
//
//   consumer queue --GxQueueBuffer--> input queue --grab thread--> output queue --GxRetrieveBuffer--> framework
//   internal buffers <--> GVSP grabber (CStreamGEV)
//
// A frame that finds no consumer buffer is dropped and counted as an underrun, or in
// OldestFirstOverwrite mode overwrites the oldest uncollected one. A consumer buffer the frame cannot go into (too
// small, or a frame the processing refuses) is delivered incomplete with the reason as its
// error, never kept back: kept back, it would take every later frame the same way and the
// consumer would neither get a buffer nor learn why.
//
// Threads: the consumer's calls run under the module lock; the grab thread never takes it
// (a stop holds it while it joins the thread) and shares only the queues (their own
// mutex), the buffer handling mode (an atomic copy) and the internal buffers, which are
// made before the thread starts and destroyed after it has been joined.
#pragma once

#include "gev/StreamBufferGEV.h"
#include "gev/StreamGEV.h"
#include "host/HostStreamQueues.h"
#include "host/ImageProcessor.h"
#include "host/NivraRegisters.h"
#include "host/PayloadController.h"
#include "host/PipeEvent.h"

#include <gsl/span>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class CStreamNivraHost : public CStreamGEV {
public:
    // The grabber hands frames over in the order they began, so a frame waiting for
    // resent packets holds the oldest buffer while the frames behind it fill the others;
    // a frame that finds none is lost. Sixteen cover about 170 ms at 96 frames/s, four
    // repeats of a lost resend at the default packet time-out.
    static constexpr uint32_t kInternalBufferCount = 16;
    // STREAM_INFO_FLOW_TABLE: one flow that carries the whole payload.
    static constexpr size_t kFlowTableBytes = 24;

    // The arguments of CStreamGEV, then the device's register map and payload controller.
    CStreamNivraHost(std::shared_ptr<IEnumerationInfo> streamInfo, GenTLHandle parentHandle,
                     const StreamEndpoints& endpoints, uint16_t channelIndex, Gx::ControlChannel* controlChannel,
                     IPort* devicePort, int32_t accessStatus, std::shared_ptr<ProducerHost::NivraRegisters> registers,
                     std::shared_ptr<ProducerHost::PayloadController> payloadController);
    ~CStreamNivraHost() override;

    GC_ERROR Initialize() override;
    void Close() override;
    GC_ERROR GetInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetNumFlows(uint32_t* piNumFlows) override;
    GC_ERROR GetFlowInfo(uint32_t iFlowIndex, FLOW_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                         size_t* piSize) override;
    void CreatePortInfo() override;
    bool OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) override;

    // The engine operations the host stream replaces.
    GC_ERROR OnAcquisitionStart() override;
    GC_ERROR OnAcquisitionStop() override;
    uint64_t GetDecompressedPayloadSize() override;
    GC_ERROR GxOpenStream(uint32_t numberOfBuffers, uint64_t largestBufferSize) override;
    bool IsGrabPrepared() override { return IsStreamOpen(); }
    bool IsStreamOpen() const { return (flags.load() & kOpenBit) != 0; }
    bool IsStarted() const { return (flags.load() & kStartedBit) != 0; }
    // The ready event: raised while processed consumer buffers wait.
    SignalPipe* GetGrabEventHandle() override;
    GC_ERROR GxRetrieveBuffer(CStreamBufferGEV** buffer, uint32_t timeoutMs) override;
    GC_ERROR GxQueueBuffer(CStreamBufferGEV& buffer) override;
    GC_ERROR GxRevokeBuffer(CStreamBufferGEV& buffer) override;
    GC_ERROR GxFlush() override;
    GC_ERROR GxCloseStream() override;
    void GxDestroyStreamGrabber() override;

protected:
    // The camera side: the GVSP grabber of the base that fills the internal buffers.
    // Virtual so that a test can stand in for the camera.
    virtual GC_ERROR CameraOpen(uint32_t numberOfBuffers, uint64_t bufferSize);
    // Readable while completed camera buffers wait; -1 when there is none.
    virtual int CameraGrabEventDescriptor();
    // One completed camera buffer, without waiting.
    virtual GC_ERROR CameraRetrieve(CStreamBufferGEV** buffer);
    virtual GC_ERROR CameraQueue(CStreamBufferGEV& buffer);
    virtual GC_ERROR CameraRevoke(CStreamBufferGEV& buffer);
    virtual GC_ERROR CameraFlush();

    uint64_t FramesDroppedWithoutBuffer() const override { return framesWithoutBuffer.load(); }

    // The consumer buffers between the framework and the grab thread; null only when the
    // ready event could not be made.
    std::unique_ptr<HostStreamQueues<CStreamBufferGEV>> queues;

private:
    static constexpr uint32_t kOpenBit = 1;
    static constexpr uint32_t kStartedBit = 2;

    void grabLoop();
    // One camera buffer: into a consumer buffer, or dropped.
    void deliverFrame(CStreamBufferGEV& cameraBuffer);
    void releaseInternalBuffers();
    void writeFlowTable(gsl::span<uint8_t> table);

    std::shared_ptr<ProducerHost::NivraRegisters> registers;
    std::shared_ptr<ProducerHost::PayloadController> payloadController;
    std::unique_ptr<ProducerHost::ImageProcessor> imageProcessor;
    std::unique_ptr<PipeEvent> readyEvent;
    std::unique_ptr<PipeEvent> terminationEvent;
    std::vector<std::unique_ptr<CStreamBufferGEV>> internalBuffers;
    std::thread grabThread;
    // The StreamBufferHandlingMode for the grab thread, which cannot take the module lock.
    std::atomic<uint32_t> handlingMode{0};
    std::atomic<uint32_t> flags{0};
    // Frames the grab thread dropped for want of a consumer buffer, since the stream opened.
    std::atomic<uint64_t> framesWithoutBuffer{0};
};
