// The data stream of a test device: a CDefaultStream whose engine (CTestEngine) fills
// every queued buffer with the test pattern (TestPattern.h), so that a consumer can grab
// through the C API.
#pragma once

#include "TestEngine.h"

#include "framework/DefaultStream.h"

class CTestStream : public CDefaultStream {
public:
    CTestStream(std::shared_ptr<IEnumerationInfo> streamInfo, GenTLHandle parent);
    // Stops the engine.
    ~CTestStream() override;

    // Stops the engine, then the CDefaultStream close.
    void Close() override;
    void CreatePortInfo() override;

protected:
    std::shared_ptr<CDefaultStreamBuffer> CreateStreamBuffer(uint64_t index) override;
    GC_ERROR PrepareGrab() override;
    GC_ERROR FlushToFillQueue(uint32_t destination) override;
    GC_ERROR FinishGrab() override;
    GC_ERROR StartGrab() override;
    GC_ERROR StopGrab() override;
    GC_ERROR OnBufferAnnounced(CDefaultStreamBuffer& buffer) override;
    GC_ERROR OnBufferRevoke(CDefaultStreamBuffer& buffer) override;
    GC_ERROR SubmitBuffer(CDefaultStreamBuffer& buffer) override;
    SignalPipe* GetGrabEventPipe() override;
    GC_ERROR UpdateQueues() override;
    uint64_t GetPayloadSize() override;

private:
    // Finished buffers go to the output queue, oldest first.
    void CollectFinished();
    void FeedEngine(CDefaultStreamBuffer& buffer);

    CTestEngine engine;
};
