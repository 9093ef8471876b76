// What the viewer camera's grab thread costs per frame with the shipped producer and a
// simulated Nivra camera at 30 frames/s in namespaces of its own (root):
//
//   grab-thread-cpu-bench [--frames N]
//
// Prints the grab thread's CPU time per frame (median, 90th percentile and maximum, from
// the thread's own clock read by a direct receiver at each frame, and the mean from
// /proc, where Linux keeps the thread's name cut to "Camera::GrabThr"), and the GVCP
// requests the camera received per frame: all of them, and the reads of "DepthMin" and
// "DepthMax" the frame intake does.
#include "Camera.h"
#include "DataLayer.h"
#include "DeviceLister.h"
#include "NetnsLab.h"
#include "nivra/NivraRegisterTable.h"
#include "paths/BuildTreePath.h"

#include <QCoreApplication>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bounds both the device search and the wait for the first frame; the wait for all frames gets its
// own budget of frames / 10 + 30 seconds, so 300 frames allow 60 s.
constexpr auto kDeadline = std::chrono::seconds(30);
// Compared exactly with a thread's comm entry once its trailing newline is dropped.
constexpr const char kGrabThreadName[] = "Camera::GrabThr";

// CPU time of the calling thread. Called from the direct receiver, it runs on the thread that
// emits the frame, so it reads the grab thread's clock. For example, 2 s and 500,000 ns give
// 2000.5 ms.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The user and system time of this process's thread of that name in ms, or -1.
double namedThreadCpuMs(const char* name)
{
    // closedir is the deleter, so the directory is closed on every return.
    std::unique_ptr<DIR, int (*)(DIR*)> tasks(opendir("/proc/self/task"), closedir);
    if (!tasks) {
        return -1;
    }
    // The first thread whose name matches is measured. Entries whose comm cannot be read give an
    // empty string and fail the comparison.
    while (const dirent* entry = readdir(tasks.get())) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm = readFile(task + "/comm");
        if (!comm.empty() && comm.back() == '\n') {
            comm.pop_back();
        }
        if (comm != name) {
            continue;
        }
        // The name may hold blanks and parentheses: the fields follow the last ')'.
        const std::string stat = readFile(task + "/stat");
        const size_t end = stat.rfind(')');
        if (end == std::string::npos) {
            return -1;
        }
        // Skipping the ')' and the blank after it starts the stream at field 3, the state.
        std::istringstream fields(stat.substr(end + 2));
        std::string field;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        // Fields 3 to 13 come before utime (14) and stime (15).
        for (int i = 3; i <= 13 && (fields >> field); ++i) {
        }
        // The loop has consumed the 11 fields from 3 to 13, so these two reads get fields 14 and
        // 15.
        fields >> utime >> stime;
        // Clock ticks to ms. With 100 ticks per second, 250 ticks give 2500 ms, so the resolution
        // is one tick.
        return static_cast<double>(utime + stime) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

struct RequestCounts {
    size_t all = 0;
    size_t depthRangeReads = 0;
};

// Every log line counts as a request, and the counts are cumulative, so callers subtract two
// snapshots. The pattern matches READ commands that name either register's address in upper-case
// hex, delimited by '=', a blank or a comma.
RequestCounts requestCounts(const camsim_test::CamsimProcess& camera)
{
    char pattern[96];
    std::snprintf(pattern, sizeof pattern, "cmd=READ.*[= ,]0x(%X|%X)([ ,]|$)",
                  camsim::FindNivraRegister("DepthMin_pValue")->address,
                  camsim::FindNivraRegister("DepthMax_pValue")->address);
    const std::regex depthRange(pattern);
    RequestCounts counts;
    for (const std::string& line : camera.LogLines()) {
        ++counts.all;
        counts.depthRangeReads += std::regex_search(line, depthRange) ? 1 : 0;
    }
    return counts;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    // The index is share × size, cut down to the last element. With 300 values, 0.5 picks 150, 0.9
    // picks 270, and 1.0 gives 300, which is capped to 299, the maximum.
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

int run(int frames)
{
    const std::string obstacle = camsim_test::NetworkTestObstacle();
    if (!obstacle.empty()) {
        std::fprintf(stderr, "cannot run: %s\n", obstacle.c_str());
        // 77 is the conventional exit status for a skipped test.
        return 77;
    }
    camsim_test::NetnsLab lab(1);
    camsim_test::CamsimProcess camsim(lab.CameraNamespace(0), lab.CameraAddress(0),
                                      {"--camera", "nivra", "--identity", "nivra", "--zip", "--scene", "wall:1500",
                                       "--frame-rate", "30", "--serial", "NV4711", "--mac", "02:4B:56:00:10:02"});
    camsim_test::ScopedNamespace host(lab.HostNamespace());
    // Set after entering the host namespace and before the data layer starts, so the shipped
    // producer is the one loaded there.
    setenv("GENICAM_GENTL64_PATH", testing_support::BuildTreePath(SHIPPED_PRODUCER_DIR), 1);
    if (!DataLayer::init()) {
        std::fprintf(stderr, "the data layer did not start\n");
        return 1;
    }
    DeviceLister::Devices devices;
    const auto listingEnd = std::chrono::steady_clock::now() + kDeadline;
    // Enumeration repeats without pause until a device appears or the deadline passes.
    while (devices.empty() && std::chrono::steady_clock::now() < listingEnd) {
        DeviceLister().EnumerateDevices(devices);
    }
    if (devices.empty()) {
        std::fprintf(stderr, "no camera found\n");
        return 1;
    }
    int result = 1;
    {
        Camera camera(devices.front().first);
        if (!camera.open()) {
            std::fprintf(stderr, "the camera did not open\n");
            // This return bypasses the cleanUp at the end of the function, so it cleans up here.
            DataLayer::cleanUp();
            return 1;
        }
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<double> cpuAtFrame;
        // frames + 1 samples, because each frame's cost is the difference between two consecutive
        // samples: 301 samples give 300 intervals.
        cpuAtFrame.reserve(static_cast<size_t>(frames) + 1);
        QObject::connect(
            &camera, &Camera::depthDataAvailable, &camera,
            [&](DepthDataSetPtr) {
                const double cpu = threadCpuMs();
                std::lock_guard<std::mutex> guard(mutex);
                // Frames that arrive after the last sample, until the grab stops, are ignored.
                if (cpuAtFrame.size() <= static_cast<size_t>(frames)) {
                    cpuAtFrame.push_back(cpu);
                    arrived.notify_all();
                }
            },
            Qt::DirectConnection);

        camera.startContinuousGrab();
        std::unique_lock<std::mutex> lock(mutex);
        // The baselines are taken only after one frame has arrived, so the grab thread's start-up
        // is left out of the /proc and request means. The lock is released so the receiver is not
        // blocked while /proc and the log are read.
        const bool first = arrived.wait_for(lock, kDeadline, [&] { return !cpuAtFrame.empty(); });
        lock.unlock();
        const double procStart = namedThreadCpuMs(kGrabThreadName);
        const RequestCounts requestsStart = requestCounts(camsim);
        lock.lock();
        const bool all = first && arrived.wait_for(lock, std::chrono::seconds(frames / 10 + 30), [&] {
                             return cpuAtFrame.size() > static_cast<size_t>(frames);
                         });
        lock.unlock();
        const double procEnd = namedThreadCpuMs(kGrabThreadName);
        const RequestCounts requestsEnd = requestCounts(camsim);
        camera.stopContinuousGrab();

        // The end readings and the stop come first, so the results can be reported after the grab
        // has ended.
        if (!all) {
            std::fprintf(stderr, "only %zu frames arrived\n", cpuAtFrame.size());
        } else if (procStart < 0) {
            // A negative baseline means no thread of that name was found.
            std::fprintf(stderr, "no thread named %s in /proc/self/task\n", kGrabThreadName);
        } else {
            std::vector<double> perFrame;
            for (size_t i = 1; i < cpuAtFrame.size(); ++i) {
                perFrame.push_back(cpuAtFrame[i] - cpuAtFrame[i - 1]);
            }
            // Both means divide by frames, the same number of intervals as the per-frame samples
            // between the first and the last frame.
            const double count = static_cast<double>(frames);
            std::printf("frames %d at 30/s, grab thread CPU per frame in ms: median %.3f, p90 %.3f, max %.3f, "
                        "/proc mean %.3f\n",
                        frames, percentile(perFrame, 0.5), percentile(perFrame, 0.9), percentile(perFrame, 1.0),
                        (procEnd - procStart) / count);
            std::printf("GVCP requests per frame: all %.2f, reads of DepthMin/DepthMax %.2f\n",
                        static_cast<double>(requestsEnd.all - requestsStart.all) / count,
                        static_cast<double>(requestsEnd.depthRangeReads - requestsStart.depthRangeReads) / count);
            result = 0;
        }
        // Closed inside the block, so the camera is destroyed before the data layer is cleaned up.
        camera.close();
    }
    DataLayer::cleanUp();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int frames = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, which is raised to 1. Any other argument
            // prints the usage and exits with 2.
            frames = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: grab-thread-cpu-bench [--frames N]\n");
            return 2;
        }
    }
    return run(frames);
}
