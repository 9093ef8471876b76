// Writes support-library trace lines so that a test can see which ones the environment
// lets through and how they look. Arguments:
//   grid       one line for every level 0..5 in the categories 0x1, 0x4, 0x8 and 0x400
//   settings   prints the level and the category mask read at load
//   width      two level-2 lines, in categories 0x1234 and 0x123456
//   threads    eight threads write 200 level-2 lines each at once
//   register   reads a register whose provider fails, then prints the result and how
//              often the exception's text was asked for
#include "register_layer/Register.h"
#include "support/Trace.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: support-trace-probe grid | settings | width | threads | register\n");
    return 2;
}

class CountedFailure : public std::exception {
public:
    explicit CountedFailure(int& asked) : asked_(asked) {}
    const char* what() const noexcept override {
        ++asked_;
        return "provider failed";
    }

private:
    int& asked_;
};

void TraceHere(uint32_t level, uint32_t category, const std::string& text) {
    SupportLib::Trace(level, category, __FILE__, __LINE__, "main", text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "grid") {
        for (uint32_t level = 0; level <= 5; ++level)
            for (uint32_t category : {0x1u, 0x4u, 0x8u, 0x400u}) {
                char text[64];
                std::snprintf(text, sizeof text, "level %u category 0x%x", level, category);
                TraceHere(level, category, text);
            }
    } else if (command == "settings") {
        std::printf("level=0x%x categories=0x%x\n", SupportLib::TraceLevel(), SupportLib::TraceCategories());
    } else if (command == "width") {
        TraceHere(2, 0x1234, "four digits");
        TraceHere(2, 0x123456, "six digits");
    } else if (command == "threads") {
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t)
            writers.emplace_back([t] {
                for (int i = 0; i < 200; ++i)
                    TraceHere(2, 0x4, "thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        for (std::thread& writer : writers)
            writer.join();
    } else if (command == "register") {
        int asked = 0;
        auto reg = std::make_shared<register_layer::Register<unsigned int>>(
            0x1000, [&]() -> unsigned int { throw CountedFailure(asked); }, [](const unsigned int&) {});
        unsigned char bytes[4];
        const bool result = reg->read(bytes, 4, 0);
        std::printf("result=%d asked=%d\n", result ? 1 : 0, asked);
    } else {
        return Usage();
    }
    return 0;
}
