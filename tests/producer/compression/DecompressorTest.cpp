/*
 * Checks what Decompress reports for bad arguments and for a missing descriptor, and how the
 * Compression exception classes relate and keep their messages. Argument cases run as one
 * parameterised test, each naming which pointer is null or which size is zero. They expect an
 * InvalidArgumentException with the exact text. Static asserts pin the class hierarchy, and a copy
 * test shows that messages survive being copied into the base class.
 */
#include "compression/CompressionExceptions.h"
#include "compression/Decompressor.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <type_traits>

namespace {

// Each flag chooses between passing the real buffer and passing nullptr; sourceBytes is passed as
// the payload size, and text is the expected message.
struct ArgumentCase {
    const char* name;
    bool destination, size, source;
    size_t sourceBytes;
    const char* text;
};

// gtest prints a failing parameter through this overload, so only the case name appears.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class DecompressorArguments : public ::testing::TestWithParam<ArgumentCase> {};

// The decompressor here has no descriptor, so getting these argument messages instead of the
// missing-descriptor one shows the arguments are checked first.
TEST_P(DecompressorArguments, AreCheckedBeforeAnythingElse) {
    const ArgumentCase& c = GetParam();
    Compression::CDecompressor decompressor;
    uint8_t out[16];
    const uint8_t in[4] = {};
    size_t outSize = sizeof out;
    try {
        decompressor.Decompress(c.destination ? out : nullptr, c.size ? &outSize : nullptr,
                                c.source ? in : nullptr, c.sourceBytes);
        FAIL() << "no exception";
    } catch (const Compression::InvalidArgumentException& e) {
        EXPECT_EQ(std::string(c.text), e.what());
    }
}

// The last argument names each instantiation after its case, e.g.
// Texts/DecompressorArguments.NoSize/0 becomes …/NoSize.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecompressorArguments,
    ::testing::Values(ArgumentCase{"NoDestination", false, true, true, 4, "No output buffer passed."},
                      ArgumentCase{"NoSize", true, false, true, 4, "No output buffer size passed."},
                      ArgumentCase{"NoSource", true, true, false, 4, "No grab buffer passed."},
                      ArgumentCase{"EmptySource", true, true, true, 0, "Invalid payload size passed."}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// With every argument valid, the only thing left to refuse is the missing descriptor, which is a
// RuntimeException rather than an argument error.
TEST(Decompressor, WithoutDescriptorRefusesEveryPayload) {
    Compression::CDecompressor decompressor;
    uint8_t out[16];
    const uint8_t in[4] = {1, 2, 3, 4};
    size_t outSize = sizeof out;
    try {
        decompressor.Decompress(out, &outSize, in, sizeof in);
        FAIL() << "no exception";
    } catch (const Compression::RuntimeException& e) {
        EXPECT_STREQ("Decompressor does not have a compression descriptor.", e.what());
    }
    // A default-constructed Exception falls back to "Unknown error".
    EXPECT_STREQ("Unknown error", Compression::Exception().what());
}

}  // namespace

namespace {

// A caller tells the decompressor's own failures from the machinery's by the hierarchy.
static_assert(!std::is_base_of_v<std::exception, Compression::Exception>);
// All three derive from Compression::Exception, so one catch of Exception handles every
// decompressor failure, as the descriptor tests do.
static_assert(std::is_base_of_v<Compression::Exception, Compression::InvalidArgumentException>);
static_assert(std::is_base_of_v<Compression::Exception, Compression::RuntimeException>);
static_assert(std::is_base_of_v<Compression::Exception, Compression::BadAllocException>);

// A null message also falls back to "Unknown error". Copying or assigning a derived exception into
// a plain Exception keeps the derived message.
TEST(CompressionException, KeepsItsMessageThroughCopies) {
    EXPECT_STREQ("Unknown error", Compression::Exception(nullptr).what());
    const Compression::RuntimeException original("Could not parse chunk data.");
    Compression::Exception copy = original;
    EXPECT_STREQ("Could not parse chunk data.", copy.what());
    copy = Compression::InvalidArgumentException("No data passed.");
    EXPECT_STREQ("No data passed.", copy.what());
}

}  // namespace
