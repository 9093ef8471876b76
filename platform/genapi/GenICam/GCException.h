// The GenICam exception tree. Deliberately not derived from std::exception: callers catch
// GenICam exceptions first, then standard ones, then everything else.
//
// Thrown through GENICAM_THROW(Type, format, ...), which formats printf-style into at most
// 255 characters and records the source file and line and the type's name. Texts that come
// from outside (a node name, a file name) are always arguments, never the format.
#pragma once

#include <string>

namespace GenICam {

class GenericException {
public:
    GenericException(const char* description, const char* sourceFile = "", unsigned sourceLine = 0);
    GenericException(const char* description, const char* sourceFile, unsigned sourceLine, const char* typeName);
    virtual ~GenericException() = default;

    const char* GetDescription() const { return description_.c_str(); }
    const char* GetSourceFileName() const { return sourceFile_.c_str(); }
    unsigned GetSourceLine() const { return sourceLine_; }
    const char* GetTypeName() const { return typeName_.c_str(); }
    // "<description> : <type> thrown (file '<file>', line <line>)"
    const char* what() const { return what_.c_str(); }

private:
    std::string description_;
    std::string sourceFile_;
    unsigned sourceLine_ = 0;
    std::string typeName_;
    std::string what_;
};

#define GENICAM_DECLARE_EXCEPTION(Name)                                                                    \
    class Name : public GenericException {                                                                  \
    public:                                                                                                 \
        Name(const char* description, const char* sourceFile = "", unsigned sourceLine = 0)                 \
            : GenericException(description, sourceFile, sourceLine, #Name) {}                               \
        Name(const char* description, const char* sourceFile, unsigned sourceLine, const char* typeName)    \
            : GenericException(description, sourceFile, sourceLine, typeName) {}                            \
    }

GENICAM_DECLARE_EXCEPTION(RuntimeException);
GENICAM_DECLARE_EXCEPTION(LogicalErrorException);
GENICAM_DECLARE_EXCEPTION(InvalidArgumentException);
GENICAM_DECLARE_EXCEPTION(OutOfRangeException);
GENICAM_DECLARE_EXCEPTION(BadAllocException);
GENICAM_DECLARE_EXCEPTION(DynamicCastException);
GENICAM_DECLARE_EXCEPTION(TimeoutException);
GENICAM_DECLARE_EXCEPTION(PropertyException);

// Access refused by a node or a reference: a logical error of the caller.
class AccessException : public LogicalErrorException {
public:
    AccessException(const char* description, const char* sourceFile = "", unsigned sourceLine = 0)
        : LogicalErrorException(description, sourceFile, sourceLine, "AccessException") {}
};

#undef GENICAM_DECLARE_EXCEPTION

namespace detail {
constexpr size_t kMaxDescriptionLength = 255;
// The formatted text, cut to kMaxDescriptionLength characters. GENICAM_THROW calls it with
// its own arguments, so the compilers check every format against what follows it.
std::string FormatDescription(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace detail

}  // namespace GenICam

#define GENICAM_THROW(Type, ...) \
    throw ::GenICam::Type(::GenICam::detail::FormatDescription(__VA_ARGS__).c_str(), __FILE__, __LINE__)
