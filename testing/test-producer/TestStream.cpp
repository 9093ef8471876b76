/*
 * Runs the test stream's acquisition by handing CDefaultStream's buffers to a CTestEngine. A
 * buffer submitted while the engine runs goes straight to it through the to-fill queue; otherwise
 * it waits in the input queue until StartGrab or UpdateQueues feeds it. UpdateQueues moves
 * finished buffers to the output queue and copies the engine's underrun count. Finishing a grab
 * sends the unfinished buffers back to the input queue, so the next start fills them again.
 */
#include "TestStream.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

CTestStream::CTestStream(std::shared_ptr<IEnumerationInfo> streamInfo, GenTLHandle parent)
    : CDefaultStream(std::move(streamInfo), parent), engine(CTestEngine::Settings::FromEnvironment()) {}

CTestStream::~CTestStream() { engine.Stop(); }

void CTestStream::Close() {
    Guard guard(lock);
    engine.Stop();
    CDefaultStream::Close();
}

void CTestStream::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE, "Korvel nivra GenTL Stream Port",
                                                  "DataStream", "StreamPort", "Korvel", "Test producer stream",
                                                  "1.0.0", "GEV");
}

std::shared_ptr<CDefaultStreamBuffer> CTestStream::CreateStreamBuffer(uint64_t index) {
    return std::make_shared<CTestStreamBuffer>(index, GetHandle());
}

GC_ERROR CTestStream::PrepareGrab() {
    // The reservation follows the announced buffer count, both here and on each announce.
    engine.Reserve(buffers.size());
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestStream::StartGrab() {
    engine.Start(numToAcquire);
    // Buffers queued while stopped are fed oldest first, and only after the engine is running.
    while (auto* waiting = inputQueue.Oldest())
        FeedEngine(static_cast<CDefaultStreamBuffer&>(*waiting));
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestStream::StopGrab() {
    engine.Stop();
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestStream::FinishGrab() {
    engine.Stop();
    // Frames finished before the stop are delivered; the rest go back for the next start.
    CollectFinished();
    // Released only after collecting, so finished frames reach the output queue instead of going
    // back to the input queue.
    engine.Release();
    inputQueue.TakeAllFrom(toFillQueue);
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestStream::FlushToFillQueue(uint32_t destination) {
    // The engine fills under its own lock, so once it lets go nothing is being written.
    engine.Release();
    GetQueue(destination).TakeAllFrom(toFillQueue);
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestStream::OnBufferAnnounced(CDefaultStreamBuffer&) {
    engine.Reserve(buffers.size());
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestStream::OnBufferRevoke(CDefaultStreamBuffer&) { return GC_ERR_SUCCESS; }

void CTestStream::FeedEngine(CDefaultStreamBuffer& buffer) {
    toFillQueue.MoveHere(buffer);
    // The buffer is put in the to-fill queue before the engine gets it, so it never sits in the
    // input queue while the engine holds it.
    engine.Give(static_cast<CTestStreamBuffer&>(buffer));
}

GC_ERROR CTestStream::SubmitBuffer(CDefaultStreamBuffer& buffer) {
    if (engine.IsRunning())
        FeedEngine(buffer);
    else
        inputQueue.MoveHere(buffer);
    return GC_ERR_SUCCESS;
}

SignalPipe* CTestStream::GetGrabEventPipe() { return engine.GrabPipe(); }

void CTestStream::CollectFinished() {
    engine.CollectFinished([this](CTestStreamBuffer& buffer) { outputQueue.MoveHere(buffer); });
}

GC_ERROR CTestStream::UpdateQueues() {
    CollectFinished();
    if (engine.IsRunning())
        while (auto* waiting = inputQueue.Oldest())
            FeedEngine(static_cast<CDefaultStreamBuffer&>(*waiting));
    // underrunCount is overwritten with the engine's total on every update, not added to.
    underrunCount = engine.Underruns();
    return GC_ERR_SUCCESS;
}

uint64_t CTestStream::GetPayloadSize() { return engine.GetSettings().payloadSize; }
