// Runs a program in a fresh process and collects what it wrote. Library state of the
// producer is process-wide, so every scenario that depends on it runs this way.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// `environment` entries ("NAME=value") are added to (or replace) the caller's environment;
// names listed in `unset` are removed from it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {},
                         const std::vector<std::string>& unset = {});

std::vector<std::string> SplitLines(const std::string& text);

}  // namespace testing_support
