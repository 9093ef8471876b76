// Every request the camera saw and what it did with it, one line each, for tests to
// assert on. Lines look like
//   t=1234 from=169.254.10.1:40312 cmd=WRITEREG req=7 0xA00=0x2 status=0x0000 ack=sent
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Peer.h"

namespace camsim {

struct RequestRecord {
    std::int64_t milliseconds = 0;  // since the camera started
    Peer from;
    std::string command;
    std::uint16_t requestId = 0;
    std::string detail;
    std::uint16_t status = 0;
    std::string fate;  // sent, dropped, delayed=MS, duplicated, pending=MS, silent, no-ack

    std::string ToLine() const;
};

class RequestLog {
public:
    // Lines also go to `path` (flushed at once) when it is not empty.
    explicit RequestLog(const std::string& path = {});

    void Add(const RequestRecord& record);
    void Note(const std::string& line);  // free text, e.g. "privilege released"
    std::vector<RequestRecord> Records() const;

private:
    mutable std::mutex mutex_;
    std::vector<RequestRecord> records_;
    std::ofstream file_;
};

}  // namespace camsim
