// The DS functions: buffers, queues, acquisition and information of one data stream.
// Buffer handles are passed to the stream unchanged; the stream decides whether they name
// one of its buffers.
#include "api/ExportFrame.h"

#include "framework/IDevice.h"
#include "framework/IStream.h"

#include <string>

using namespace capi;

namespace {

// Every DS function but DSGetFlowInfo refuses a missing transport layer and a null handle alike.
Checks StreamChecks(DS_HANDLE hDataStream) {
    // Returned by value so that each caller can chain its own parameter checks after these two, as
    // DSGetInfo does with piType and piSize.
    Checks checks;
    checks.Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE).Fail(hDataStream == nullptr, GC_ERR_INVALID_HANDLE);
    return checks;
}

// Empty when the handle names no stream module. Every body below turns an empty result into
// GC_ERR_INVALID_HANDLE, so a non-null handle that names no stream is refused there rather than in
// the checks. The returned shared_ptr holds its own reference to the stream while the call runs.
std::shared_ptr<IStream> FindStream(DS_HANDLE hDataStream) { return FindModuleAs<IStream>(hDataStream); }

// Used only for tracing; the stream receives the raw value.
const char* QueueOperationName(ACQ_QUEUE_TYPE operation) {
    static const char* const kNames[] = {"ACQ_QUEUE_INPUT_TO_OUTPUT", "ACQ_QUEUE_OUTPUT_DISCARD",
                                         "ACQ_QUEUE_ALL_TO_INPUT", "ACQ_QUEUE_UNQUEUED_TO_INPUT",
                                         "ACQ_QUEUE_ALL_DISCARD"};
    const uint32_t index = static_cast<uint32_t>(operation);
    // Indexes by the enum's numeric value. For example, 2 gives "ACQ_QUEUE_ALL_TO_INPUT", while 5
    // or more gives "<...>", as does a negative value, which the cast to uint32_t makes large.
    return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "<...>";
}

}  // namespace

extern "C" GC_API GC_ERROR DSGetInfo(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                     void* pBuffer, size_t* piSize) {
    // Export gets the name and three lambdas: one that traces the parameters, one that builds the
    // checks and one that does the work. All three capture the parameters by reference.
    return Export(
        Named("DSGetInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDataStream,
                               static_cast<int>(iInfoCmd), static_cast<void*>(piType), pBuffer,
                               static_cast<void*>(piSize));
        },
        [&] {
            // pBuffer is not checked here and goes to the stream as passed, null included.
            return StreamChecks(hDataStream)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetInfo(iInfoCmd, piType, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t iSize, void* pPrivate,
                                                    BUFFER_HANDLE* phBuffer) {
    return Export(
        Named("DSAllocAndAnnounceBuffer"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, iSize=%lu, pPrivate=%p, phBuffer=%p", hDataStream,
                               static_cast<unsigned long>(iSize), pPrivate, static_cast<void*>(phBuffer));
        },
        [&] {
            // A zero size is refused here; pPrivate is neither checked nor read, only handed on to
            // the stream.
            return StreamChecks(hDataStream)
                .Fail(phBuffer == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(iSize == 0, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->AllocAndAnnounceBuffer(iSize, pPrivate, phBuffer) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, size_t iSize, void* pPrivate,
                                            BUFFER_HANDLE* phBuffer) {
    return Export(
        Named("DSAnnounceBuffer"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, pBuffer=%p, iSize=%llu, pPrivate=%p, phBuffer=%p", hDataStream, pBuffer,
                               static_cast<unsigned long long>(iSize), pPrivate, static_cast<void*>(phBuffer));
        },
        [&] {
            // Unlike DSAllocAndAnnounceBuffer, the memory comes from the caller, so a null pBuffer
            // is refused along with a zero size.
            return StreamChecks(hDataStream)
                .Fail(phBuffer == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(iSize == 0, GC_ERR_INVALID_PARAMETER)
                .Fail(pBuffer == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->AnnounceBuffer(pBuffer, iSize, pPrivate, phBuffer) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSFlushQueue(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation) {
    return Export(
        Named("DSFlushQueue"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, iOperation=%d:%s", hDataStream, static_cast<int>(iOperation),
                               QueueOperationName(iOperation));
        },
        [&] { return StreamChecks(hDataStream); },
        [&] {
            auto stream = FindStream(hDataStream);
            // FlushQueue receives iOperation unchecked; values outside the traced names are passed
            // on as they are.
            return stream ? stream->FlushQueue(iOperation) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSGetBufferID(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE* phBuffer) {
    return Export(
        Named("DSGetBufferID"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, iIndex=%d, phBuffer=%p", hDataStream, static_cast<int>(iIndex),
                               static_cast<void*>(phBuffer));
        },
        [&] { return StreamChecks(hDataStream).Fail(phBuffer == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetBufferID(iIndex, phBuffer) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd,
                                           INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Export(
        Named("DSGetBufferInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, hBuffer=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDataStream,
                               hBuffer, static_cast<int>(iInfoCmd), static_cast<void*>(piType), pBuffer,
                               static_cast<void*>(piSize));
        },
        [&] {
            // These use NullOrAllOnes rather than a plain null test, as DSGetFlowInfo and
            // DSGetBufferSegmentInfo also do; the other info functions compare with nullptr only.
            return StreamChecks(hDataStream)
                .Fail(NullOrAllOnes(piType), GC_ERR_INVALID_PARAMETER)
                .Fail(NullOrAllOnes(piSize), GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetBufferInfo(hBuffer, iInfoCmd, piType, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer) {
    return Export(
        Named("DSQueueBuffer"), [&] { GENTL_TRACE_PARAMS("hDataStream=%p, hBuffer=%p", hDataStream, hBuffer); },
        [&] { return StreamChecks(hDataStream).Fail(hBuffer == nullptr, GC_ERR_INVALID_HANDLE); },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->QueueBuffer(hBuffer) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** pBuffer,
                                          void** pPrivate) {
    return Export(
        Named("DSRevokeBuffer"), [&] { GENTL_TRACE_PARAMS("hDataStream=%p, hBuffer=%p", hDataStream, hBuffer); },
        [&] { return StreamChecks(hDataStream).Fail(hBuffer == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->RevokeBuffer(hBuffer, pBuffer, pPrivate) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSStartAcquisition(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags,
                                              uint64_t iNumToAcquire) {
    return Export(
        Named("DSStartAcquisition"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, iStartFlags%d, iNumToAcquire=%lu", hDataStream,
                               static_cast<int>(iStartFlags), static_cast<unsigned long>(iNumToAcquire));
        },
        [&] { return StreamChecks(hDataStream); },
        [&] {
            auto stream = FindStream(hDataStream);
            // Flags and count go to the stream unchecked; no value of iNumToAcquire is refused
            // here.
            return stream ? stream->StartAcquisition(iStartFlags, iNumToAcquire) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSStopAcquisition(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags) {
    return Export(
        Named("DSStopAcquisition"),
        [&] { GENTL_TRACE_PARAMS("hDataStream=%p, iStopFlags=%d", hDataStream, static_cast<int>(iStopFlags)); },
        [&] { return StreamChecks(hDataStream); },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->StopAcquisition(iStopFlags) : GC_ERR_INVALID_HANDLE;
        });
}

// A stream that reports success without any chunk is reported as "no data". The count is
// also looked at after an exception, so that a throw that left no chunks reads the same.
extern "C" GC_API GC_ERROR DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) {
    return Export(
        Named("DSGetBufferChunkData"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, hBuffer=%p, pChunkData=%p, piNumChunks=%p", hDataStream, hBuffer,
                               static_cast<void*>(pChunkData), static_cast<void*>(piNumChunks));
        },
        [&] { return StreamChecks(hDataStream).Fail(piNumChunks == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            // Set true whenever the lambda's result is not success, including
            // GC_ERR_INVALID_HANDLE for a handle that names no stream. A throw leaves it false.
            bool answered = false;
            // status holds the lambda's result, or whatever Run yields when the lambda throws.
            GC_ERROR status = StandardExceptions::Run([&] {
                auto stream = FindStream(hDataStream);
                const GC_ERROR result =
                    stream ? stream->GetBufferChunkData(hBuffer, pChunkData, piNumChunks) : GC_ERR_INVALID_HANDLE;
                answered = result != GC_ERR_SUCCESS;
                return result;
            });
            // Worked cases: success with *piNumChunks 3 stays success, and success with 0 becomes
            // GC_ERR_NO_DATA. GC_ERR_BUFFER_TOO_SMALL stays as returned, whatever the count. A
            // throw with a count of 0 becomes GC_ERR_NO_DATA. If the stream throws before writing
            // the count, the value the caller passed in is what is read here; piNumChunks was
            // checked non-null.
            if (!answered && *piNumChunks == 0)
                status = Refuse(GC_ERR_NO_DATA);
            // The final status is returned wrapped in Settled, unlike the bare GC_ERROR that the
            // other bodies return.
            return Settled{status};
        });
}

extern "C" GC_API GC_ERROR DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE* phDevice) {
    return Export(
        Named("DSGetParentDev"),
        [&] { GENTL_TRACE_PARAMS("hDataStream=%p, phDevice=%p", hDataStream, static_cast<void*>(phDevice)); },
        [&] { return StreamChecks(hDataStream).Fail(phDevice == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&]() -> GC_ERROR {
            auto stream = FindStream(hDataStream);
            if (!stream)
                return GC_ERR_INVALID_HANDLE;
            *phDevice = HandleToPointer<DEV_HANDLE>(stream->GetParent());
            return GC_ERR_SUCCESS;
        });
}

extern "C" GC_API GC_ERROR DSGetNumBufferParts(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t* piNumParts) {
    return Export(
        Named("DSGetNumBufferParts"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, hBuffer=%p, piNumParts=%p", hDataStream, hBuffer,
                               static_cast<void*>(piNumParts));
        },
        [&] { return StreamChecks(hDataStream).Fail(piNumParts == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetNumBufferParts(hBuffer, piNumParts) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t iPartIndex,
                                               BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                               size_t* piSize) {
    return Export(
        Named("DSGetBufferPartInfo"),
        [&] {
            GENTL_TRACE_PARAMS(
                "hDataStream=%p, hBuffer=%p, iPartIndex=%d, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDataStream,
                hBuffer, static_cast<int>(iPartIndex), static_cast<int>(iInfoCmd), static_cast<void*>(piType), pBuffer,
                static_cast<void*>(piSize));
        },
        [&] {
            // These are plain null tests, not NullOrAllOnes as in DSGetBufferInfo; iPartIndex is
            // left to the stream to bound.
            return StreamChecks(hDataStream)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetBufferPartInfo(hBuffer, iPartIndex, iInfoCmd, piType, pBuffer, piSize)
                          : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSAnnounceCompositeBuffer(DS_HANDLE hDataStream, size_t iNumSegments, void** ppSegments,
                                                     size_t* piSizes, void* pPrivate, BUFFER_HANDLE* phBuffer) {
    return Export(
        Named("DSAnnounceCompositeBuffer"),
        [&] {
            GENTL_TRACE_PARAMS(
                "hDataStream=%p, iNumSegements=%d, ppSegements=%p, piSizes=%p, pPrivate=%p, phBuffer==%p", hDataStream,
                static_cast<int>(iNumSegments), static_cast<void*>(ppSegments), static_cast<void*>(piSizes), pPrivate,
                static_cast<void*>(phBuffer));
        },
        [&] { return StreamChecks(hDataStream); },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->AnnounceCompositeBuffer(iNumSegments, ppSegments, piSizes, pPrivate, phBuffer)
                          : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSGetBufferInfoStacked(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                  DS_BUFFER_INFO_STACKED* pInfoStacked, size_t iNumInfos) {
    return Export(
        Named("DSGetBufferInfoStacked"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, hBuffer=%p, *pInfoStacked=%p, iNumInfos=%d", hDataStream, hBuffer,
                               static_cast<void*>(pInfoStacked), static_cast<int>(iNumInfos));
        },
        [&] { return StreamChecks(hDataStream).Fail(pInfoStacked == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetBufferInfoStacked(hBuffer, pInfoStacked, iNumInfos) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSGetBufferPartInfoStacked(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                      DS_BUFFER_PART_INFO_STACKED* pInfoStacked, size_t iNumInfos) {
    return Export(
        Named("DSGetBufferPartInfoStacked"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, hBuffer=%p, *pInfoStacked=%p, iNumInfos=%d", hDataStream, hBuffer,
                               static_cast<void*>(pInfoStacked), static_cast<int>(iNumInfos));
        },
        [&] {
            // Both a null array and a zero count are refused before the stream is reached.
            return StreamChecks(hDataStream)
                .Fail(pInfoStacked == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(iNumInfos == 0, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetBufferPartInfoStacked(hBuffer, pInfoStacked, iNumInfos) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSGetNumFlows(DS_HANDLE hDataStream, uint32_t* piNumFlows) {
    return Export(
        Named("DSGetNumFlows"),
        [&] { GENTL_TRACE_PARAMS("hDataStream=%p, *piNumFlows=%p", hDataStream, static_cast<void*>(piNumFlows)); },
        [&] { return StreamChecks(hDataStream).Fail(piNumFlows == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetNumFlows(piNumFlows) : GC_ERR_INVALID_HANDLE;
        });
}

// The only DS function that does not require an open transport layer: a stream that is
// still registered answers.
extern "C" GC_API GC_ERROR DSGetFlowInfo(DS_HANDLE hDataStream, uint32_t iFlowIndex, FLOW_INFO_CMD iInfoCmd,
                                         INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Export(
        Named("DSGetFlowInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, iFlowInfo=%d, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p",
                               hDataStream, static_cast<int>(iFlowIndex), static_cast<int>(iInfoCmd),
                               static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
        },
        [&] {
            // Starts from a fresh Checks instead of StreamChecks, so the transport-layer test is
            // dropped; the handle must still resolve through FindStream in the body.
            return Checks()
                .Fail(hDataStream == nullptr, GC_ERR_INVALID_HANDLE)
                .Fail(NullOrAllOnes(piType), GC_ERR_INVALID_PARAMETER)
                .Fail(NullOrAllOnes(piSize), GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetFlowInfo(iFlowIndex, iInfoCmd, piType, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSGetNumBufferSegments(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                  uint32_t* piNumSegments) {
    return Export(
        Named("DSGetNumBufferSegments"),
        [&] {
            GENTL_TRACE_PARAMS("hDataStream=%p, hBuffer=%p, *piNumSegments=%p", hDataStream, hBuffer,
                               static_cast<void*>(piNumSegments));
        },
        [&] {
            // Here a null hBuffer is refused as a handle error before the stream sees it, while
            // DSGetBufferSegmentInfo below leaves hBuffer to the stream.
            return StreamChecks(hDataStream)
                .Fail(hBuffer == nullptr, GC_ERR_INVALID_HANDLE)
                .Fail(piNumSegments == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetNumBufferSegments(hBuffer, piNumSegments) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSGetBufferSegmentInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t iSegmentIndex,
                                                  SEGMENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                                  size_t* piSize) {
    return Export(
        Named("DSGetBufferSegmentInfo"),
        [&] {
            GENTL_TRACE_PARAMS(
                "hDataStream=%p, hBuffer=%p, iPSegmentIndex=%d, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p",
                hDataStream, hBuffer, static_cast<int>(iSegmentIndex), static_cast<int>(iInfoCmd),
                static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
        },
        [&] {
            return StreamChecks(hDataStream)
                .Fail(NullOrAllOnes(piType), GC_ERR_INVALID_PARAMETER)
                .Fail(NullOrAllOnes(piSize), GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto stream = FindStream(hDataStream);
            return stream ? stream->GetBufferSegmentInfo(hBuffer, iSegmentIndex, iInfoCmd, piType, pBuffer, piSize)
                          : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR DSClose(DS_HANDLE hDataStream) {
    return Export(
        Named("DSClose"), [&] { GENTL_TRACE_PARAMS("hDataStream=%p", hDataStream); },
        [&] { return StreamChecks(hDataStream); },
        [&]() -> GC_ERROR {
            auto stream = FindStream(hDataStream);
            if (!stream)
                return GC_ERR_INVALID_HANDLE;
            // The stream is closed through its parent device, by ID. If the parent no longer
            // resolves to a device, nothing is closed and the handle is reported invalid.
            auto device = FindModuleAs<IDevice>(stream->GetParent());
            if (!device)
                return GC_ERR_INVALID_HANDLE;
            // The ID is held in a local string, so the pointer handed to CloseDataStream does not
            // depend on the stream object while the device closes it.
            const std::string id = stream->GetID();
            return device->CloseDataStream(id.c_str());
        });
}
