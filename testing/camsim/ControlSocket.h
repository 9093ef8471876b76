// A Unix stream socket on which tests change the running camera: each connection sends
// one line (a fault command, or "slow ADDRESS MS") and gets one line back, "ok" or
// "error: ...".
#pragma once

#include <functional>
#include <string>

#include "UniqueFd.h"

namespace camsim {

class ControlSocket {
public:
    explicit ControlSocket(std::string path);
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    int Fd() const { return listener_.Get(); }
    // Serves one waiting connection with `execute`, which turns a line into the answer.
    void ServeOne(const std::function<std::string(const std::string&)>& execute);

private:
    std::string path_;
    UniqueFd listener_;
};

// The client side, for tools and tests: sends `line`, returns the answer line.
std::string SendControlCommand(const std::string& path, const std::string& line);

}  // namespace camsim
