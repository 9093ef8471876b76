// The formula language of swiss knives and converters: C-like operators ("=" and "<>" for
// equality, "**" for power), numbers in decimal, hexadecimal or floating point, variables, and
// the functions SGN NEG ATAN COS SIN TAN ABS EXP LN LG SQRT TRUNC FLOOR CEIL ROUND ASIN ACOS and
// the constants E and PI. A formula is parsed once; evaluation asks for variables by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GenApi {
namespace xml {

class Formula {
public:
    // Throws InvalidArgumentException naming the formula when it cannot be parsed.
    explicit Formula(const std::string& text);
    ~Formula();
    Formula(Formula&&) noexcept;
    Formula& operator=(Formula&&) noexcept;

    using Lookup = std::function<double(const std::string&)>;
    // Floating-point evaluation; integer operators (%, &, |, ^, ~, <<, >>) work on the values
    // truncated to 64-bit integers. Division by zero throws RuntimeException.
    double Evaluate(const Lookup& variable) const;
    // The same in wrapping 64-bit integer arithmetic ("/" truncates), for integer nodes whose
    // values a double cannot hold exactly.
    using IntegerLookup = std::function<int64_t(const std::string&)>;
    int64_t EvaluateInteger(const IntegerLookup& variable) const;
    // The names the formula uses, once each.
    const std::vector<std::string>& Variables() const { return variables_; }
    const std::string& Text() const { return text_; }

    struct Node;

private:
    std::string text_;
    std::unique_ptr<Node> root_;
    std::vector<std::string> variables_;
};

}  // namespace xml
}  // namespace GenApi
