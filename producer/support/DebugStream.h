// The process-wide debug stream: text collected in it goes to standard error at every
// flush, once. It never fails because of standard error.
#pragma once

#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

namespace SupportLib {
namespace Internal {

// Only the narrow form is built: nothing writes wide text to the trace.
template <class Char, class Traits = std::char_traits<Char>>
class TPrintfDbgStreamBuf : public std::basic_stringbuf<Char, Traits> {
    static_assert(sizeof(Char) == 1, "the debug stream writes narrow text");

public:
    TPrintfDbgStreamBuf() : std::basic_stringbuf<Char, Traits>(std::ios_base::in | std::ios_base::out) {}
    ~TPrintfDbgStreamBuf() override { writePending(); }

protected:
    int sync() override {
        writePending();
        return 0;
    }

private:
    void writePending() {
        const std::basic_string<Char, Traits> text = this->str();
        if (text.empty())
            return;
        std::fputs(reinterpret_cast<const char*>(text.c_str()), stderr);
        this->str(std::basic_string<Char, Traits>());
    }
};

template <class Char, class Traits = std::char_traits<Char>>
class TPrintfDbgStream : public std::basic_ostream<Char, Traits> {
public:
    TPrintfDbgStream()
        : std::basic_ostream<Char, Traits>(nullptr), buffer_(std::make_unique<TPrintfDbgStreamBuf<Char, Traits>>()) {
        this->rdbuf(buffer_.get());
    }
    // The buffer outlives the stream's use of it and writes what is still pending.
    ~TPrintfDbgStream() override { this->rdbuf(nullptr); }
    TPrintfDbgStream(const TPrintfDbgStream&) = delete;
    TPrintfDbgStream& operator=(const TPrintfDbgStream&) = delete;

private:
    std::unique_ptr<TPrintfDbgStreamBuf<Char, Traits>> buffer_;
};

}  // namespace Internal

// Written only by `Trace`, under its lock.
extern Internal::TPrintfDbgStream<char> DebugStream;

}  // namespace SupportLib
