// The key lines of one feature block, "<indentation><key>: <value>". A line goes out whole
// and only once its value has been read, so a read that fails never leaves half a line:
// the key is written with the error as its value, in double quotes that a YAML reader
// takes whatever the error says, and the block ends there, every later line of it left
// out. Each line is flushed, so an abandoned run still shows how far it got.
#pragma once

#include "DumpTexts.h"

#include <GenICam/GCException.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace FeatureDumper {

// The value a failed read leaves: this, then ": " and the description of a GenICam
// exception, or "." for any other exception, which has none.
constexpr char kFeatureFailed[] = "ERROR: Failed to dump feature";

class KeyLines {
public:
    KeyLines(std::ostream& out, std::string indent) : out_(out), indent_(std::move(indent)) {}
    KeyLines(const KeyLines&) = delete;
    KeyLines& operator=(const KeyLines&) = delete;

    // The value as `read` gives it, between double quotes and otherwise as it comes.
    template <class Read>
    void Quoted(const char* key, Read read) {
        Line(key, [&] { return std::optional<std::string>(Framed(read())); });
    }

    template <class Read>
    void Bare(const char* key, Read read) {
        Line(key, [&] { return std::optional<std::string>(read()); });
    }

    // A line only when `read` gives a value (a unit, a float's increment), written as given.
    template <class Read>
    void Line(const char* key, Read read) {
        if (failed_)
            return;
        std::optional<std::string> value;
        try {
            value = read();
        } catch (const GenICam::GenericException& e) {
            Fail(key, std::string(kFeatureFailed) + ": " + e.GetDescription());
            return;
        } catch (...) {
            Fail(key, std::string(kFeatureFailed) + ".");
            return;
        }
        if (value)
            Write(key, *value);
    }

    // Whether a read failed, which the block then ends with.
    bool Failed() const { return failed_; }

    static std::string Framed(const std::string& text) { return '"' + text + '"'; }

private:
    void Write(const char* key, const std::string& value) {
        out_ << indent_ << key << ": " << value << '\n' << std::flush;
    }

    void Fail(const char* key, const std::string& error) {
        failed_ = true;
        Write(key, YamlDoubleQuoted(error));
    }

    std::ostream& out_;
    const std::string indent_;
    bool failed_ = false;
};

}  // namespace FeatureDumper
