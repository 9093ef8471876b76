// Grabs frames from a GigE Vision camera through the GigE Vision library's socket stream
// grabber and the GVSP reassembly library, and reports how the stream went:
//
//   gx-grab --camera 169.254.10.2 --frames 1000 --payload-size 1228800 --start 0x124=1
//
// Opens a control channel with control access, sets or detects the packet size, opens a
// grabber and stream channel 0 towards it (or a multicast group), writes the --start
// registers (a camera's acquisition start), takes the frames and writes the --stop
// registers. Prints frames, incomplete frames, resend requests and packets, packets/s and
// the receive thread's CPU time per frame, one "name: value" per line.
#include "GrabOptions.h"
#include "GrabRun.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    gx_grab::GrabOptions options;
    const std::string problem = gx_grab::ParseGrabOptions(argc, argv, options);
    if (!problem.empty()) {
        std::fprintf(stderr, "gx-grab: %s\n%s", problem.c_str(), gx_grab::kGrabUsage);
        return 2;
    }
    return gx_grab::RunGrab(options);
}
