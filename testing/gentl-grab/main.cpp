// Grabs frames from a GenTL producer through its C API and checks them:
//
//   gentl-grab [--buffers N] [--frames N] [--seconds S] [--stop-file FILE] [--timeout MS] [--allow-lost]
//              [--check-every N] [--frame-log FILE] [--start-camera] [--pattern test-producer|camsim]
//              [--scene wall:MM|tilted:NEAR:FAR [--invalid-every N] [--intensity-scaling N]
//               [--gendc|--multipart]] PRODUCER.cti
//
// Announces N buffers (default 5) on the first stream of the first device, starts with an
// automatic stop after the requested frames (default 10000), waits with EventGetData,
// checks each complete frame against the test pattern and queues its buffer again. Prints
// the delivered, incomplete and lost counts, the wake-up latency and, when the frames
// stopped coming before the requested count, why. A second line counts the frames by their
// ids (FrameIdLedger.h): distinct ids delivered, ids delivered again, ids delivered after a
// newer one, and ids never seen; lost in the first line is the never seen: ids between the
// first and the newest of the camera's run that never arrived (what the camera sent before
// the first or after the last frame to arrive only the camera can count). Ids far from the
// camera's (a forged frame) are counted apart as foreign, and a camera that begins its ids
// again is followed, also within its first frames, where the frames' time stamps tell its
// new frames from frames delivered again.
// When the producer dropped frames for want of a queued buffer (underruns), a third line
// tells how many of them the consumer caused: those that came while half the buffers or
// more waited for it to take them (a consumer behind on a busy machine), the rest being
// the producer's own holding.
//
// --seconds S ends the grab after S seconds even when fewer frames arrived (a grab for a
// time, not a count; the time is up before the waiting for a frame times out). --stop-file
// FILE ends it as the time does once FILE exists (looked for before each frame), so that a
// check ends the grab when it has seen enough of the camera. --check-every N
// checks the content of the first frame and then of every N-th only, and counts the
// others, so that the checking keeps up with a fast camera on a slow host. --frame-log
// writes a line per delivered frame: when it arrived (milliseconds of the monotonic
// clock), its frame id, complete or incomplete, right, wrong or unchecked, when the wait
// for it returned in CLOCK_REALTIME nanoseconds (the clock of the kernel's packet
// timestamps), and the underruns the consumer had caused as it took the frame (the third
// line's count so far), so that a check can tell which frames came when and which of the
// camera's frames found no buffer free.
//
// With --start-camera the camera is driven through the GenApi document of its remote
// port, as a consumer drives any GigE Vision camera: TLParamsLocked, AcquisitionStart and
// AcquisitionStop, and its PayloadSize where the stream defines none. --pattern camsim
// checks every complete frame byte for byte against the camera simulator's pattern
// instead of the test producer's.
//
// With --scene the device is a Nivra camera looking at that scene: the camera's
// acquisition is started and stopped through its AcquisitionStart and AcquisitionStop,
// its intrinsics are read from it, the payload is switched to GenDC or multi-part when
// asked, and each complete frame's parts (part information, or the GenDC container) are
// checked instead of the pattern: range or point cloud, intensity and confidence. The
// camera's identity, the camera's frame rate (the frames it sent from the first id that came
// to the newest, arrived or not, over the time between their stamps, run by run where it
// began its ids again; none for fewer than 2 frames) and a few points of the cloud are
// printed too.
//
// Exit status 0 when every requested frame arrived, every complete frame is right, no
// frame was delivered twice and (unless --allow-lost) none was lost and, with --scene, none
// was incomplete; 1 otherwise, also when the grab or the camera's stop failed on the way
// (the camera went away: the counts are printed with the reason); 2 for a usage or setup
// error, "No cameras found." among them, and when standard output could not take the
// report (said on standard error). A wrong argument is named before the usage;
// --help (-h) prints the usage on standard output and exits with status 0.
#include "FrameIdLedger.h"
#include "GrabSession.h"
#include "NivraHostRegisters.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr char kUsage[] =
    "usage: gentl-grab [--buffers N] [--frames N] [--seconds S] [--stop-file FILE] [--timeout MS]\n"
    "                  [--allow-lost]\n"
    "                  [--check-every N] [--frame-log FILE] [--start-camera]\n"
    "                  [--pattern test-producer|camsim]\n"
    "                  [--scene wall:MM|tilted:NEAR:FAR [--invalid-every N] [--intensity-scaling N]\n"
    "                   [--gendc|--multipart]] PRODUCER.cti\n";

struct Options {
    bool help = false;
    size_t buffers = 5;
    uint64_t frames = 10000;
    uint64_t timeoutMs = 3000;
    std::optional<std::chrono::milliseconds> duration;
    bool allowLost = false;
    uint64_t checkEvery = 1;
    std::string frameLog;
    std::string stopFile;
    gentl_grab::FramePattern pattern = gentl_grab::FramePattern::TestProducer;
    std::string producer;
    std::optional<gentl_grab::DepthScene> scene;
    gentl_grab::CameraSetup camera;
};

// A whole number, all of `text` as C reads it (decimal, hexadecimal after 0x, octal after
// 0), at least `least` and at most `most`.
bool ReadWhole(const char* text, uint64_t least, uint64_t most, uint64_t& value) {
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long read = std::strtoull(text, &end, 0);
    if (*end != '\0' || errno == ERANGE || read < least || read > most)
        return false;
    value = read;
    return true;
}

// A number of seconds above 0, all of `text`.
bool ReadSeconds(const char* text, std::chrono::milliseconds& value) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(seconds > 0.0) || seconds > 1e9)
        return false;
    value = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    return value.count() > 0;
}

// Reads the command line into `options`; on a wrong argument returns what is wrong with it,
// else an empty text.
std::string ParseOptions(int argc, char** argv, Options& options) {
    constexpr uint64_t kAny = std::numeric_limits<uint64_t>::max();
    constexpr uint64_t kAny32 = std::numeric_limits<uint32_t>::max();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return std::string();
        }
        if (arg == "--allow-lost") {
            options.allowLost = true;
            continue;
        }
        if (arg == "--start-camera") {
            options.camera.startThroughGenApi = true;
            continue;
        }
        if (arg == "--gendc" || arg == "--multipart") {
            options.camera.genDC = arg == "--gendc";
            continue;
        }
        if (arg.empty() || arg[0] != '-') {
            if (!options.producer.empty())
                return "unexpected argument '" + arg + "': the producer is " + options.producer;
            options.producer = arg;
            continue;
        }
        static const char* const kValued[] = {"--buffers", "--frames",  "--timeout", "--check-every",
                                              "--seconds", "--stop-file", "--frame-log", "--pattern",
                                              "--scene",   "--invalid-every", "--intensity-scaling"};
        if (std::find_if(std::begin(kValued), std::end(kValued), [&](const char* name) { return arg == name; }) ==
            std::end(kValued))
            return "unknown option " + arg;
        if (i + 1 >= argc)
            return "option " + arg + " needs a value";
        const char* value = argv[++i];
        const auto bad = [&](const std::string& what) {
            return "bad value for " + arg + ": \"" + value + "\" (" + what + ")";
        };
        uint64_t number = 0;
        if (arg == "--buffers") {
            if (!ReadWhole(value, 1, kAny32, number))
                return bad("a whole number above 0");
            options.buffers = static_cast<size_t>(number);
        } else if (arg == "--frames") {
            if (!ReadWhole(value, 1, kAny, options.frames))
                return bad("a whole number above 0");
        } else if (arg == "--timeout") {
            if (!ReadWhole(value, 0, kAny32, options.timeoutMs))
                return bad("a whole number of milliseconds");
        } else if (arg == "--check-every") {
            if (!ReadWhole(value, 1, kAny, options.checkEvery))
                return bad("a whole number above 0");
        } else if (arg == "--seconds") {
            std::chrono::milliseconds duration{};
            if (!ReadSeconds(value, duration))
                return bad("a number of seconds above 0");
            options.duration = duration;
        } else if (arg == "--frame-log") {
            if (*value == '\0')
                return bad("a file");
            options.frameLog = value;
        } else if (arg == "--stop-file") {
            if (*value == '\0')
                return bad("a file");
            options.stopFile = value;
        } else if (arg == "--pattern") {
            if (std::string(value) == "camsim")
                options.pattern = gentl_grab::FramePattern::Camsim;
            else if (std::string(value) == "test-producer")
                options.pattern = gentl_grab::FramePattern::TestProducer;
            else
                return bad("test-producer or camsim");
        } else if (arg == "--scene") {
            options.scene.emplace();
            if (!gentl_grab::ParseDepthScene(value, *options.scene))
                return bad("wall:MM or tilted:NEAR:FAR");
        } else if (!options.scene) {
            return "option " + arg + " belongs to --scene, which must come before it";
        } else if (!ReadWhole(value, 0, kAny32, number)) {
            return bad("a whole number");
        } else if (arg == "--invalid-every") {
            options.scene->invalidEvery = static_cast<uint32_t>(number);
        } else {
            options.scene->intensityScaling = static_cast<uint32_t>(number);
        }
    }
    options.camera.startCamera = options.scene.has_value();
    // The Nivra host device is started through its own registers, not a GenApi document.
    if (options.scene && options.camera.startThroughGenApi)
        return "--start-camera does not go with --scene: a Nivra camera is started through its own registers";
    if (options.producer.empty())
        return "no PRODUCER.cti given";
    return std::string();
}

const char* PayloadName(uint64_t type) {
    switch (type) {
    case PAYLOAD_TYPE_MULTI_PART:
        return "multi-part";
    case PAYLOAD_TYPE_GENDC:
        return "GenDC";
    case PAYLOAD_TYPE_UNKNOWN:
        return "none complete";
    default:
        return "other";
    }
}

void PrintIdentity(const gentl_grab::DeviceIdentity& camera) {
    std::printf("camera: %s %s, serial number %s, version %s\n", camera.vendor.c_str(), camera.model.c_str(),
                camera.serialNumber.c_str(), camera.version.c_str());
    std::printf("        id %s, shown as \"%s\"\n", camera.id.c_str(), camera.displayName.c_str());
}

int64_t MonotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Why the wait for the next frame ended without one, in words: frames that stop coming end
// it with a time-out, anything else the producer's last error describes.
std::string WaitFailure(GC_ERROR status, uint64_t timeoutMs, const gentl_probe::GenTLLibrary& gentl) {
    if (status == GC_ERR_TIMEOUT)
        return "no frame came within " + std::to_string(timeoutMs) + " ms";
    if (status == GC_ERR_ABORT)
        return "the wait for a frame was aborted";
    GC_ERROR code = GC_ERR_SUCCESS;
    char text[512] = {};
    size_t size = sizeof text;
    if (gentl->GCGetLastError(&code, text, &size) == GC_ERR_SUCCESS && text[0] != '\0')
        return std::string("waiting for a frame failed: ") + text;
    return "waiting for a frame failed with GenTL status " + std::to_string(status);
}

double Microseconds(int64_t ns) { return static_cast<double>(ns) / 1000.0; }

// "ids 1 to 600", or per run when the camera began its ids again.
std::string RunsText(const std::vector<gentl_grab::FrameIdCounts::Run>& runs) {
    if (runs.empty())
        return "no ids";
    std::string text = "ids " + std::to_string(runs[0].first) + " to " + std::to_string(runs[0].last);
    for (size_t i = 1; i < runs.size(); ++i)
        text += ", then " + std::to_string(runs[i].first) + " to " + std::to_string(runs[i].last);
    if (runs.size() > 1)
        text += ": the ids began again " + std::to_string(runs.size() - 1) + (runs.size() == 2 ? " time" : " times");
    return text;
}

void PrintFrameIds(const gentl_grab::FrameIdCounts& ids) {
    std::printf("frame ids: %" PRIu64 " distinct, %" PRIu64 " repeated, %" PRIu64 " out of order, %" PRIu64
                " never seen, %" PRIu64 " foreign (%s)\n",
                ids.distinct, ids.repeated, ids.outOfOrder, ids.neverSeen, ids.foreign, RunsText(ids.runs).c_str());
    if (ids.foreign == 0)
        return;
    std::string shown;
    for (uint64_t id : ids.firstForeign)
        shown += " " + std::to_string(id);
    std::printf("foreign ids, far from the camera's and counted apart:%s%s\n", shown.c_str(),
                ids.foreign > ids.firstForeign.size() ? " ..." : "");
}

// The rate at which the camera sent its frames, by their ids and time stamps
// (FrameIdLedger::FrameRate). Neither the camera's start, nor a frame the consumer took late
// on a busy machine, nor frames lost on the way or dropped while the consumer was behind,
// nor the wait after the last (a grab that stopped short waited out its time-out) moves it.
// `stamped`: the frames that came with a stamp.
void PrintFrameRate(uint64_t stamped, const std::vector<gentl_grab::FrameIdCounts::Run>& runs) {
    double seconds = 0.0;
    const double rate = gentl_grab::FrameIdLedger::FrameRate(runs, seconds);
    if (rate <= 0.0) {
        std::printf("frame rate not measured: it takes 2 frames with the camera's time stamps, %" PRIu64 " came\n",
                    stamped);
        return;
    }
    std::printf("%.1f frames/s over %.2f s\n", rate, seconds);
}

// The value below which the given share of the sorted samples lies.
int64_t Percentile(const std::vector<int64_t>& sorted, double share) {
    if (sorted.empty())
        return 0;
    const size_t index = static_cast<size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

// Whether everything printed reached standard output; says why not on standard error, as
// the dump tool does: a report lost in silence would pass for a grab that went well.
bool StandardOutputWritten() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const int error = errno;
    std::fprintf(stderr, "gentl-grab: Cannot write standard output%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return false;
}

int Run(int argc, char** argv) {
    Options options;
    const std::string wrong = ParseOptions(argc, argv, options);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!wrong.empty()) {
        std::fprintf(stderr, "gentl-grab: %s\n%s", wrong.c_str(), kUsage);
        return 2;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> frameLog(nullptr, &std::fclose);
    if (!options.frameLog.empty()) {
        frameLog.reset(std::fopen(options.frameLog.c_str(), "w"));
        if (!frameLog) {
            std::fprintf(stderr, "gentl-grab: cannot write %s: %s\n", options.frameLog.c_str(), std::strerror(errno));
            return 2;
        }
    }
    uint64_t delivered = 0;
    uint64_t incomplete = 0;
    uint64_t patternErrors = 0;
    uint64_t checked = 0;
    uint64_t firstIncomplete = 0;
    uint64_t underruns = 0;
    // Underruns the consumer caused: a producer drops a frame for want of a queued buffer
    // either because the consumer holds or has not taken the others (it fell behind), or
    // because the producer holds them itself. Those counted from the consumer's last take to
    // the next are its own when, as it came for the next frame, at least half the buffers
    // waited for it: no take came between, so at least as many waited when the frame was
    // dropped, while the consumer held one buffer at most.
    uint64_t consumerUnderruns = 0;
    uint64_t underrunsSeen = 0;
    uint64_t awaiting = 0;
    const auto chargeUnderruns = [&](uint64_t now) {
        if (now > underrunsSeen && awaiting * 2 >= options.buffers)
            consumerUnderruns += now - underrunsSeen;
        underrunsSeen = std::max(underrunsSeen, now);
    };
    gentl_grab::FrameIdLedger frameIds;
    // Why the frames stopped coming before the requested count (a wait that failed, or an
    // error while grabbing), and why the stop failed: both end up in the summary.
    bool stoppedShort = false;
    bool timeUp = false;
    std::string stopReason;
    std::string stopFailure;
    std::vector<int64_t> latencies;
    uint64_t stampedFrames = 0;
    uint64_t payloadType = 0;
    std::string firstDepthFault;
    std::vector<gentl_grab::Point3> samples;
    // The principal point's pixel and the corners: the wall's points that show the rays.
    std::vector<std::pair<uint32_t, uint32_t>> samplePixels;
    std::unique_ptr<gentl_grab::GrabSession> session;
    try {
        session = std::make_unique<gentl_grab::GrabSession>(options.producer);
        session->CheckPattern(options.pattern);
        session->CheckEvery(options.checkEvery);
        // The stream runs until the stop, not for a count of frames: a stream started for N
        // frames counts every frame the camera begins after the Nth as an underrun, and a
        // consumer that lags behind would then see underruns that lost nothing it asked for.
        // Underruns while the stream runs are real losses.
        session->Start(options.buffers, GENTL_INFINITE, options.camera);
        if (options.scene) {
            PrintIdentity(session->Identity());
            session->ReadDepthSettings(*options.scene);
            std::printf("intrinsics: principal point (%.2f, %.2f), focal length %.2f pixels; gamma correction %s\n",
                        options.scene->principalPointU, options.scene->principalPointV, options.scene->focalLength,
                        options.scene->gammaCorrection ? "on" : "off");
            const auto u = static_cast<uint32_t>(options.scene->principalPointU);
            const auto v = static_cast<uint32_t>(options.scene->principalPointV);
            samplePixels = {{u, v}, {0, 0}, {2 * u - 1, 0}, {0, 2 * v - 1}, {2 * u - 1, 2 * v - 1}};
            session->CheckDepth(*options.scene,
                                {gentl_grab::PartPurpose::Range, gentl_grab::PartPurpose::Intensity,
                                 gentl_grab::PartPurpose::Confidence},
                                samplePixels);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gentl-grab: %s\n", e.what());
        return 2;
    }

    latencies.reserve(static_cast<size_t>(options.frames));
    const auto began = std::chrono::steady_clock::now();
    try {
        while (delivered < options.frames) {
            if (!options.stopFile.empty() && access(options.stopFile.c_str(), F_OK) == 0) {
                timeUp = true;
                break;
            }
            gentl_grab::Frame frame;
            uint64_t waitMs = options.timeoutMs;
            if (options.duration) {
                const auto left = *options.duration - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          std::chrono::steady_clock::now() - began);
                if (left.count() <= 0) {
                    timeUp = true;
                    break;
                }
                if (static_cast<uint64_t>(left.count()) < waitMs) {
                    waitMs = static_cast<uint64_t>(left.count());
                    timeUp = true;
                }
            }
            awaiting = session->AwaitingDelivery();
            const GC_ERROR waited = session->NextFrame(waitMs, frame);
            if (waited != GC_ERR_SUCCESS) {
                if (!(timeUp && waited == GC_ERR_TIMEOUT)) {
                    timeUp = false;
                    stoppedShort = true;
                    stopReason = WaitFailure(waited, options.timeoutMs, session->Library());
                }
                break;
            }
            timeUp = false;
            if (frame.timestampNs != 0)
                ++stampedFrames;
            chargeUnderruns(frame.underrunsAtTake);
            ++delivered;
            frameIds.Add(frame.frameId, frame.timestamp, frame.timestampNs);
            latencies.push_back(frame.wakeUpLatencyNs);
            if (frame.incomplete) {
                if (incomplete++ == 0)
                    firstIncomplete = frame.frameId;
            } else if (!frame.checked) {
                // Counted only.
            } else if (options.scene) {
                payloadType = frame.payloadType;
                if (!frame.depth.ok() && patternErrors++ == 0)
                    firstDepthFault = "frame " + std::to_string(frame.frameId) + ": " + frame.depth.fault;
                if (samples.empty())
                    samples = frame.samples;
            } else if (!frame.patternRight) {
                ++patternErrors;
            }
            if (frame.checked && !frame.incomplete)
                ++checked;
            if (frameLog) {
                const bool right = options.scene ? frame.depth.ok() : frame.patternRight;
                std::fprintf(frameLog.get(), "%" PRId64 " %" PRIu64 " %s %s %" PRId64 " %" PRIu64 "\n",
                             MonotonicMilliseconds(), frame.frameId, frame.incomplete ? "incomplete" : "complete",
                             frame.incomplete || !frame.checked ? "unchecked" : right ? "right" : "wrong",
                             frame.wokeRealtimeNs, consumerUnderruns);
            }
        }
    } catch (const std::exception& e) {
        timeUp = false;
        stoppedShort = true;
        stopReason = e.what();
    }
    // A camera that went away fails its stop; what the grab saw is still told.
    try {
        // Those since the last frame taken are the consumer's when it had stopped taking them.
        awaiting = session->AwaitingDelivery();
        underruns = session->Underruns();
        chargeUnderruns(underruns);
        const GC_ERROR stopped = session->Stop();
        if (stopped != GC_ERR_SUCCESS)
            std::fprintf(stderr, "DSStopAcquisition answered %d\n", static_cast<int>(stopped));
    } catch (const std::exception& e) {
        stopFailure = e.what();
    }
    session.reset();
    const gentl_grab::FrameIdCounts ids = frameIds.Count();

    std::sort(latencies.begin(), latencies.end());
    std::printf("requested %" PRIu64 " frames with %zu buffers\n", options.frames, options.buffers);
    std::printf("delivered %" PRIu64 ", incomplete %" PRIu64 ", lost %" PRIu64 " (underruns %" PRIu64
                "), pattern errors %" PRIu64 "\n",
                delivered, incomplete, ids.neverSeen, underruns, patternErrors);
    PrintFrameIds(ids);
    if (underruns > 0)
        std::printf("underruns while the consumer was behind: %" PRIu64 " of %" PRIu64
                    " (half the buffers or more waited for it)\n",
                    consumerUnderruns, underruns);
    if (incomplete > 0)
        std::printf("first incomplete: frame %" PRIu64 "\n", firstIncomplete);
    if (options.checkEvery > 1)
        std::printf("content checked in %" PRIu64 " complete frames (one in %" PRIu64 "), the others counted\n",
                    checked, options.checkEvery);
    if (options.scene) {
        std::printf("payload: %s; frames with a wrong part: %" PRIu64 "\n", PayloadName(payloadType), patternErrors);
        if (!firstDepthFault.empty())
            std::printf("first fault: %s\n", firstDepthFault.c_str());
        PrintFrameRate(stampedFrames, ids.runs);
        for (size_t i = 0; i < samples.size() && i < samplePixels.size(); ++i)
            std::printf("point at pixel (%u, %u): x %.2f mm, y %.2f mm, z %.2f mm\n", samplePixels[i].first,
                        samplePixels[i].second, samples[i].x, samples[i].y, samples[i].z);
    }
    // A camera stamps frames with its own clock: no latency can be told from it.
    if (!options.scene && !options.camera.startThroughGenApi)
        std::printf("wake-up latency: median %.1f us, p99 %.1f us, max %.1f us\n",
                    Microseconds(Percentile(latencies, 0.5)), Microseconds(Percentile(latencies, 0.99)),
                    Microseconds(latencies.empty() ? 0 : latencies.back()));
    if (timeUp)
        std::printf("time up after %" PRIu64 " frames\n", delivered);
    if (stoppedShort)
        std::printf("stopped after %" PRIu64 " frames: %s\n", delivered, stopReason.c_str());
    if (!stopFailure.empty())
        std::printf("stopping the camera failed: %s\n", stopFailure.c_str());
    // A depth frame must arrive whole: packet resend is there to make it so.
    const bool lostTooMany =
        !options.allowLost && (ids.neverSeen > 0 || underruns > 0 || (options.scene && incomplete > 0));
    return (delivered == options.frames || timeUp) && patternErrors == 0 && ids.repeated == 0 && !lostTooMany &&
                   stopFailure.empty()
               ? 0
               : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = Run(argc, argv);
    return StandardOutputWritten() ? status : 2;
}
