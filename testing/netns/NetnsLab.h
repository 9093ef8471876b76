// Test networks in namespaces of their own: a lab made by the netns scripts, a way into
// one of its namespaces for the calling thread, and camsim processes running inside it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace camsim_test {

// Why network tests cannot run here, or empty when they can.
std::string NetworkTestObstacle();

// Why the host is not set up to receive large frames without loss, or empty: tests that
// demand every frame complete need net.core.rmem_max as scripts/tune-network sets it, as
// the kernel's default holds a fraction of one frame, and skip without it.
std::string StreamingReceiveBufferShortfall();

class NetnsLab {
public:
    explicit NetnsLab(int cameras);
    ~NetnsLab();
    NetnsLab(const NetnsLab&) = delete;
    NetnsLab& operator=(const NetnsLab&) = delete;

    const std::string& HostNamespace() const { return host_; }
    const std::string& CameraNamespace(int index) const { return cameras_.at(index); }
    std::string CameraAddress(int index) const;  // "169.254.10.2" for camera 0
    static std::string HostAddress() { return "169.254.10.1"; }

private:
    std::string prefix_;
    std::string host_;
    std::vector<std::string> cameras_;
};

// Moves the calling thread into a namespace for its lifetime; sockets opened meanwhile
// stay in that namespace.
class ScopedNamespace {
public:
    explicit ScopedNamespace(const std::string& name);
    ~ScopedNamespace();
    ScopedNamespace(const ScopedNamespace&) = delete;
    ScopedNamespace& operator=(const ScopedNamespace&) = delete;

private:
    int original_ = -1;
};

// camsim serving in a camera namespace, with its request log and control socket in a
// private folder; ended when the object goes.
class CamsimProcess {
public:
    CamsimProcess(const std::string& cameraNamespace, const std::string& address,
                  const std::vector<std::string>& extraArguments = {});
    ~CamsimProcess();
    CamsimProcess(const CamsimProcess&) = delete;
    CamsimProcess& operator=(const CamsimProcess&) = delete;

    std::string Control(const std::string& command) const;
    std::vector<std::string> LogLines() const;
    const std::string& ControlPath() const { return controlPath_; }

private:
    std::string folder_;
    std::string controlPath_;
    std::string logPath_;
    pid_t pid_ = -1;
};

}  // namespace camsim_test
