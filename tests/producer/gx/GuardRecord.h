// Reads what the connection-guard stand-in (testing/connection-guard) wrote about its run.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace gx_test {

using GuardRecord = std::map<std::string, std::string>;

// Splits each line at its first '=', so a value may itself contain '='. Lines without '=' are
// skipped, a repeated key keeps its last value, and a missing file gives an empty record.
inline GuardRecord ReadGuardRecord(const std::string& path) {
    GuardRecord record;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            record[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return record;
}

// The descriptors value is read as whitespace-separated integers and stops at the first
// non-number. A missing key gives an empty list.
inline std::vector<int> RecordedDescriptors(const GuardRecord& record) {
    std::vector<int> descriptors;
    const auto found = record.find("descriptors");
    if (found == record.end())
        return descriptors;
    std::istringstream list(found->second);
    int descriptor = 0;
    while (list >> descriptor)
        descriptors.push_back(descriptor);
    return descriptors;
}

}  // namespace gx_test
