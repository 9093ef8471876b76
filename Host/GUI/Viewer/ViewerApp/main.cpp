#include "RunViewer.h"

#include <malloc.h>

namespace {

// Every frame brings buffers of several megabytes (points, colours, depth, intensity and
// confidence maps) that live until the next frame. Above glibc's mmap threshold each one
// would be a fresh mapping, and so page faults on every first touch and an munmap with its
// TLB shootdown across the grab, worker and GUI threads when it goes. Keeping them on the
// heap, and not trimming the heap back after every frame, reuses the same pages frame after
// frame. 32 MiB lies above any one buffer of a frame (the points of 640 x 480 pixels take
// 3.7 MB) and within what the arena of a thread other than the main one can hold.
constexpr int kFrameBufferMmapThreshold = 32 * 1024 * 1024;
constexpr int kHeapTrimThreshold = 256 * 1024 * 1024;

}  // namespace

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, kFrameBufferMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
    return runViewer(argc, argv);
}
