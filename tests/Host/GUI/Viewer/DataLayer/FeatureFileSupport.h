// Files and errors for the feature-file tests: a private folder, whole-file reads and
// writes, and the description of the GenICam exception an operation throws.
#pragma once

#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace feature_file_tests {

constexpr char kGuidLine[] = "# {05D8C294-F295-4dfb-9D01-096BD04049F4}\n";
constexpr char kStep[] = "[SEQUENCE_STEP]\n";

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/feature-files-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder for the test");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // The names of the files in the folder: a leftover temporary file shows here.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The description of the GenICam exception that `operation` throws; "" when it returns.
// Any other exception fails the test.
template <class Operation>
std::string ErrorOf(Operation&& operation) {
    try {
        operation();
        return std::string();
    } catch (const GenICam::GenericException& error) {
        return error.GetDescription();
    } catch (...) {
        ADD_FAILURE() << "an exception that is no GenICam exception";
        return "<other exception>";
    }
}

}  // namespace feature_file_tests
