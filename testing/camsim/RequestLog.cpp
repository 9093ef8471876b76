/*
 * Formats each request record as one text line and keeps every record in memory under a mutex, so
 * that tests can copy them out with Records(). When a path was given, each record and each
 * free-text note is also appended to that file and flushed at once by std::endl.
 */
#include "RequestLog.h"

#include <cstdio>
#include <stdexcept>

namespace camsim {

std::string RequestRecord::ToLine() const {
    char status_text[8];
    // Eight bytes hold "0x", four hex digits of the 16-bit status and the terminator, e.g.
    // "0x0000".
    std::snprintf(status_text, sizeof status_text, "0x%04X", status);
    std::string line = "t=" + std::to_string(milliseconds) + " from=" + FormatPeer(from) + " cmd=" + command +
                       " req=" + std::to_string(requestId);
    if (!detail.empty()) line += " " + detail;
    return line + " status=" + status_text + " ack=" + fate;
}

RequestLog::RequestLog(const std::string& path) {
    // An empty path keeps the log in memory only; Add and Note then skip the file.
    if (path.empty()) return;
    file_.open(path, std::ios::out | std::ios::app);
    if (!file_) throw std::runtime_error("cannot open request log " + path);
}

void RequestLog::Add(const RequestRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(record);
    if (file_.is_open()) file_ << record.ToLine() << std::endl;
}

void RequestLog::Note(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_.is_open()) file_ << "# " << line << std::endl;
}

std::vector<RequestRecord> RequestLog::Records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

}  // namespace camsim
