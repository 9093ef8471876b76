// Turns a received compressed payload (with its chunk trailers) into the plain image
// followed by the rewritten trailers. Shared by a data stream and every buffer it queues;
// each call holds the decompressor's read lock, so calls from several threads may overlap.
#pragma once

#include "compression/DecompressionResult.h"

#include <pthread.h>

#include <cstddef>

class CDecompressor {
public:
    CDecompressor();
    virtual ~CDecompressor();
    CDecompressor(const CDecompressor&) = delete;
    CDecompressor& operator=(const CDecompressor&) = delete;

    // `inOutSize`: the destination's capacity in, the bytes written out. Failures are
    // thrown as Compression exceptions; a returned result always has status 0.
    virtual DecompressionResult Decompress(void* destination, size_t* inOutSize, const void* source,
                                           size_t sourceSize);

protected:
    // Held shared for each decompression; a change of the compression descriptor takes it
    // exclusively.
    pthread_rwlock_t descriptorLock;
};
