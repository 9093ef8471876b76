// The register layer's trace texts written while a piece of test code runs.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace register_layer_test {

// Runs `action` and returns the texts of the lines it traced, each checked for the
// register layer's level and category.
template <class Action>
std::vector<std::string> TracedBy(Action&& action) {
    testing::internal::CaptureStderr();
    action();
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> texts;
    std::istringstream lines(err);
    const std::string prefix = "[l2][c00004] ";
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0) {
            ADD_FAILURE() << "not a register-layer trace line: " << line;
            continue;
        }
        texts.push_back(line.substr(prefix.size()));
    }
    return texts;
}

using Texts = std::vector<std::string>;

}  // namespace register_layer_test
