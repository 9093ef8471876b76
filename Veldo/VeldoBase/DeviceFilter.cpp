/*
 * Turns the VELDO_DEVICE_FILTER variable into device infos. ParseDeviceFilter splits it into
 * filters, ParseDeviceInfoConditions splits each filter on '&', and SplitCondition with Trimmed
 * turns each condition into a trimmed key and value that are set on the info.
 */
#include "DeviceFilter.h"

#include "BaseLogging.h"
#include "Environment.h"
#include "Utilities.h"

#include <string>

namespace Veldo {

namespace {

// Strips blanks at both ends; a text of blanks only becomes empty.
std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The first and second runs of characters other than '='; a further '=' and what follows
// it are dropped.
void SplitCondition(const std::string& condition, std::string& key, std::string& value) {
    std::string runs[2];
    size_t position = 0;
    // Each pass first skips a run of '=', so "a==b" yields "a" and "b", and "a=b=c" yields "a" and
    // "b" with "c" dropped.
    for (std::string& run : runs) {
        position = condition.find_first_not_of('=', position);
        if (position == std::string::npos) break;
        const size_t end = condition.find('=', position);
        run = condition.substr(position, end == std::string::npos ? std::string::npos : end - position);
        position = end;
        if (end == std::string::npos) break;
    }
    key = Trimmed(runs[0]);
    value = Trimmed(runs[1]);
}

}  // namespace

// A condition of '=' characters only is skipped like any other condition without a key.
unsigned ParseDeviceInfoConditions(const char* conditions, CInfoBase& info) {
    if (!conditions) return 0;
    const std::string text(conditions);
    unsigned set = 0;
    size_t position = 0;
    while ((position = text.find_first_not_of('&', position)) != std::string::npos) {
        const size_t end = text.find('&', position);
        std::string key, value;
        SplitCondition(text.substr(position, end == std::string::npos ? std::string::npos : end - position), key, value);
        // A condition such as "Model=" or " = x" is skipped and not counted. A repeated key counts
        // each time, and its last value is kept.
        if (!key.empty() && !value.empty()) {
            info.SetPropertyValue(key, value);
            ++set;
        }
        if (end == std::string::npos) break;
        // Resuming at the '&' is enough, since the loop's find_first_not_of skips it and any run
        // of '&' after it.
        position = end;
    }
    return set;
}

int ParseDeviceFilter(DeviceInfoList& filters) {
    filters.clear();
    GenICam::gcstring text;
    GetEnvironmentVariable("VELDO_DEVICE_FILTER", text);
    if (text.empty()) return 0;
    unsigned conditions = 0;
    GenICam::gcstring piece;
    for (size_t index = 0; GetToken(piece, text, index, "||"); ++index) {
        CDeviceInfo filter;
        const unsigned set = ParseDeviceInfoConditions(piece.c_str(), filter);
        // A piece that sets no property adds no filter and adds nothing to the condition count.
        if (set == 0) continue;
        conditions += set;
        filters.push_back(filter);
    }
    LogMessage(GetLoggerIndex("veldo.base.TlFactory"), BaseLogNotice,
               "Parsed %i filter device infos containing %i conditions from '%s'", static_cast<int>(filters.size()),
               static_cast<int>(conditions), text.c_str());
    return static_cast<int>(filters.size());
}

}  // namespace Veldo
