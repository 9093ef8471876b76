/*
 * Parses a formula's text once into a tree of Formula::Node, using recursive descent from the
 * ternary operator through eleven binary precedence levels to unary operators and primaries, and
 * records each variable name in order of first use. One template evaluates that tree either in
 * doubles or in wrapping 64-bit integers, calling the caller's lookup whenever it reaches a
 * variable. Parse errors throw InvalidArgumentException naming the position and the text, and
 * division by zero throws RuntimeException at evaluation. Parser works through references to the
 * Formula's own text_ and variables_, so it must not outlive them.
 */
#include "GenApi/xml/Formula.h"

#include "GenICam/GCException.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace GenApi {
namespace xml {

// Which fields count depends on kind: Number uses number; Variable uses name; Unary uses the
// operator in name and a; Binary uses name, a and b; Ternary uses a, b and c; Function uses name,
// a and, for ROUND only, an optional b.
struct Formula::Node {
    enum Kind { Number, Variable, Unary, Binary, Ternary, Function } kind = Number;
    double number = 0;
    std::string name;  // variable, operator or function
    std::unique_ptr<Node> a, b, c;
};

namespace {

using NodePtr = std::unique_ptr<Formula::Node>;

// Guards the parser's stack against formulas nested deeper than any real document needs.
// Depth counts nesting (parentheses, function arguments, operands of unary operators, of
// "**" and of "?:"), not the grammar's levels of precedence.
constexpr int kMaxDepth = 100;

// Each Parser reads one text once; pos_ only moves forward and never passes the end of the text.
class Parser {
public:
    Parser(const std::string& text, std::vector<std::string>& variables) : text_(text), variables_(variables) {}

    // The whole text must form one expression. For example, "1 2" parses 1, skips the space, stops
    // at the '2' and fails with "unexpected text at position 2".
    NodePtr Parse() {
        NodePtr root = Ternary(0);
        SkipSpace();
        if (pos_ != text_.size())
            Fail("unexpected text");
        return root;
    }

private:
    // pos_ is where the parse stopped, so the position names the first character that could not be
    // used.
    [[noreturn]] void Fail(const char* what) const {
        // The reason first: a long formula must not push it past the description's length.
        GENICAM_THROW(InvalidArgumentException, "%s at position %zu of formula '%s'", what, pos_, text_.c_str());
    }

    void SkipSpace() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }

    bool Accept(const char* op) {
        SkipSpace();
        const size_t length = std::char_traits<char>::length(op);
        if (text_.compare(pos_, length, op) != 0)
            return false;
        pos_ += length;
        return true;
    }

    static NodePtr Make(Formula::Node::Kind kind, std::string name, NodePtr a = nullptr, NodePtr b = nullptr,
                        NodePtr c = nullptr) {
        auto node = std::make_unique<Formula::Node>();
        node->kind = kind;
        node->name = std::move(name);
        node->a = std::move(a);
        node->b = std::move(b);
        node->c = std::move(c);
        return node;
    }

    void Enter(int depth) const {
        if (depth > kMaxDepth)
            Fail("nested too deeply");
    }

    // The condition is parsed at the same depth, and each branch one level deeper. Because
    // branches recurse into Ternary, "a ? b : c ? d : e" groups as a ? b : (c ? d : e).
    NodePtr Ternary(int depth) {
        Enter(depth);
        NodePtr condition = Binary(0, depth);
        if (!Accept("?"))
            return condition;
        NodePtr yes = Ternary(depth + 1);
        if (!Accept(":"))
            Fail("':' expected");
        NodePtr no = Ternary(depth + 1);
        return Make(Formula::Node::Ternary, "?", std::move(condition), std::move(yes), std::move(no));
    }

    // Binary operators by level, loosest first; longer spellings before their prefixes.
    NodePtr Binary(size_t level, int depth) {
        // There are eleven levels, indexed 0 to 10; reaching index 11 falls through to unary
        // expressions. In "1+2*3", level 8 finds "+" and takes its right operand from level 9,
        // which reads "2*3" whole.
        static const std::vector<std::vector<const char*>> kLevels = {
            {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"=", "<>"}, {"<=", ">=", "<", ">"}, {"<<", ">>"},
            {"+", "-"}, {"*", "/", "%"}, {"**"},
        };
        if (level == kLevels.size())
            return UnaryExpression(depth);
        NodePtr left = Binary(level + 1, depth);
        for (;;) {
            const char* matched = nullptr;
            for (const char* op : kLevels[level]) {
                SkipSpace();
                // "|" must not take the first half of "||", "&" of "&&", "*" of "**", "<" of "<<".
                const std::string spelled(op);
                if (text_.compare(pos_, spelled.size(), spelled) != 0)
                    continue;
                const char next = pos_ + spelled.size() < text_.size() ? text_[pos_ + spelled.size()] : '\0';
                // The "<" and ">" checks matter because the level holding "<" is parsed inside the
                // operand of the level holding "=" and "<>". Without them, "a<>b" would be read at
                // level 6 as "a<" followed by ">b" and would fail.
                if ((spelled == "|" && next == '|') || (spelled == "&" && next == '&') ||
                    (spelled == "*" && next == '*') || (spelled == "<" && (next == '<' || next == '>' || next == '=')) ||
                    (spelled == ">" && (next == '>' || next == '=')))
                    continue;
                matched = op;
                pos_ += spelled.size();
                break;
            }
            if (!matched)
                return left;
            // Power binds to the right, everything else to the left.
            NodePtr right = std::string(matched) == "**" ? Binary(level, depth + 1) : Binary(level + 1, depth);
            left = Make(Formula::Node::Binary, matched, std::move(left), std::move(right));
            if (std::string(matched) == "**")
                return left;
        }
    }

    // Unary operators bind tighter than "**", so "-2**2" reads as (-2)**2 and gives 4. A literal
    // never carries a sign: "-5" is unary minus applied to 5. Stacked operators such as "--x"
    // nest, each one level deeper.
    NodePtr UnaryExpression(int depth) {
        Enter(depth);
        SkipSpace();
        for (const char* op : {"-", "+", "!", "~"}) {
            if (pos_ < text_.size() && text_[pos_] == op[0]) {
                ++pos_;
                return Make(Formula::Node::Unary, op, UnaryExpression(depth + 1));
            }
        }
        return Primary(depth);
    }

    // An empty formula, or one ending after an operator such as "1+", fails here with "value
    // expected".
    NodePtr Primary(int depth) {
        SkipSpace();
        if (pos_ >= text_.size())
            Fail("value expected");
        const char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            NodePtr inner = Ternary(depth + 1);
            if (!Accept(")"))
                Fail("')' expected");
            return inner;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.')
            return NumberLiteral();
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
            return NameOrCall(depth);
        Fail("value expected");
    }

    // A hexadecimal literal is read as an unsigned 64-bit value and then held as a double, like
    // every literal. In integer evaluation it is truncated and saturated, so 0xFFFFFFFFFFFFFFFF
    // comes out as INT64_MAX. A lone "." fails because strtod consumes nothing.
    NodePtr NumberLiteral() {
        const char* begin = text_.c_str() + pos_;
        char* end = nullptr;
        double value = 0;
        if (text_.compare(pos_, 2, "0x") == 0 || text_.compare(pos_, 2, "0X") == 0) {
            value = static_cast<double>(std::strtoull(begin, &end, 16));
        } else {
            value = std::strtod(begin, &end);
        }
        if (end == begin)
            Fail("number expected");
        pos_ += static_cast<size_t>(end - begin);
        auto node = Make(Formula::Node::Number, "");
        node->number = value;
        return node;
    }

    // A name may contain letters, digits, '_' and '.' after its first character. The argument
    // count is checked before the function name, so "FOO(1,2)" reports the count, not the unknown
    // function. Function names match case-sensitively. Only ROUND accepts two arguments. "PI" and
    // "E" are always the constants, so no variable can be spelled that way.
    NodePtr NameOrCall(int depth) {
        const size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' || text_[pos_] == '.'))
            ++pos_;
        const std::string name = text_.substr(start, pos_ - start);
        if (Accept("(")) {
            std::vector<NodePtr> arguments;
            if (!Accept(")")) {
                do {
                    arguments.push_back(Ternary(depth + 1));
                } while (Accept(","));
                if (!Accept(")"))
                    Fail("')' expected");
            }
            const size_t wanted = name == "ROUND" ? 0 : 1;  // ROUND takes one or two
            if ((wanted == 1 && arguments.size() != 1) || arguments.empty() || arguments.size() > 2)
                Fail("wrong number of arguments");
            static const char* const kFunctions[] = {"SGN", "NEG", "ATAN", "COS", "SIN", "TAN", "ABS", "EXP",
                                                     "LN",  "LG",  "SQRT", "TRUNC", "FLOOR", "CEIL", "ROUND",
                                                     "ASIN", "ACOS"};
            if (std::none_of(std::begin(kFunctions), std::end(kFunctions), [&](const char* f) { return name == f; }))
                Fail("unknown function");
            NodePtr second = arguments.size() > 1 ? std::move(arguments[1]) : nullptr;
            return Make(Formula::Node::Function, name, std::move(arguments[0]), std::move(second));
        }
        if (name == "PI" || name == "E") {
            auto node = Make(Formula::Node::Number, "");
            node->number = name == "PI" ? M_PI : M_E;
            return node;
        }
        if (std::find(variables_.begin(), variables_.end(), name) == variables_.end())
            variables_.push_back(name);
        return Make(Formula::Node::Variable, name);
    }

    const std::string& text_;
    std::vector<std::string>& variables_;
    size_t pos_ = 0;
};

// The bound 9.2233720368547758e18 is 2^63. The low end is inclusive because -2^63 is exactly
// INT64_MIN. The high end is exclusive because 2^63 does not fit. NaN fails both comparisons and
// is not below zero, so it becomes INT64_MAX.
int64_t AsInteger(double value) {
    if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18))
        return value < 0 ? INT64_MIN : INT64_MAX;
    return static_cast<int64_t>(value);
}

// Wrapping 64-bit arithmetic, as integer formulas of devices expect.
int64_t Wrap(uint64_t value) { return static_cast<int64_t>(value); }

// Any name not tested earlier falls through to ROUND, since the parser accepts only listed names.
// digits is truncated first. ROUND(1.25, 1) scales by 10 to 12.5, rounds away from zero to 13 and
// gives 1.3. ROUND(1234, -2) scales by 0.01 and gives 1200.
double ApplyFunction(const std::string& f, double v, double digits) {
    if (f == "SGN")
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    if (f == "NEG")
        return -v;
    if (f == "ATAN")
        return std::atan(v);
    if (f == "COS")
        return std::cos(v);
    if (f == "SIN")
        return std::sin(v);
    if (f == "TAN")
        return std::tan(v);
    if (f == "ABS")
        return std::fabs(v);
    if (f == "EXP")
        return std::exp(v);
    if (f == "LN")
        return std::log(v);
    if (f == "LG")
        return std::log10(v);
    if (f == "SQRT")
        return std::sqrt(v);
    if (f == "TRUNC")
        return std::trunc(v);
    if (f == "FLOOR")
        return std::floor(v);
    if (f == "CEIL")
        return std::ceil(v);
    if (f == "ASIN")
        return std::asin(v);
    if (f == "ACOS")
        return std::acos(v);
    const double scale = std::pow(10.0, std::trunc(digits));  // ROUND(x[, digits])
    return std::round(v * scale) / scale;
}

// Evaluates in doubles (T = double) or in wrapping 64-bit integers (T = int64_t).
template <class T>
T Evaluate(const Formula::Node& node, const std::function<T(const std::string&)>& variable, const std::string& text) {
    constexpr bool kInteger = std::is_same<T, int64_t>::value;
    // In integer mode a double result is truncated toward zero and then saturated: 2.9 becomes 2,
    // -2.9 becomes -2, and 1e30 becomes INT64_MAX.
    const auto fromDouble = [](double v) -> T {
        if constexpr (kInteger)
            return AsInteger(std::trunc(v));
        else
            return v;
    };
    switch (node.kind) {
    case Formula::Node::Number:
        return fromDouble(node.number);
    case Formula::Node::Variable:
        // The lookup is called at every occurrence, so a variable used twice is read twice.
        return variable(node.name);
    case Formula::Node::Ternary:
        // Only the chosen branch is evaluated, so the other branch's variables are not read.
        return Evaluate<T>(*node.a, variable, text) != 0 ? Evaluate<T>(*node.b, variable, text)
                                                         : Evaluate<T>(*node.c, variable, text);
    case Formula::Node::Unary: {
        const T v = Evaluate<T>(*node.a, variable, text);
        switch (node.name[0]) {
        case '-':
            // Negation goes through unsigned arithmetic, so negating INT64_MIN wraps back to
            // INT64_MIN instead of overflowing.
            if constexpr (kInteger)
                return Wrap(0 - static_cast<uint64_t>(v));
            else
                return -v;
        case '!':
            return v == 0 ? 1 : 0;
        case '~':
            if constexpr (kInteger)
                return ~v;
            else
                return static_cast<double>(~AsInteger(v));
        default:
            return v;
        }
    }
    case Formula::Node::Function: {
        // In integer mode, function arguments pass through double and the result is truncated
        // back, so SQRT(10) gives 3. For ROUND, the digits argument is evaluated in the same mode.
        const double v = static_cast<double>(Evaluate<T>(*node.a, variable, text));
        const double digits = node.b ? static_cast<double>(Evaluate<T>(*node.b, variable, text)) : 0;
        return fromDouble(ApplyFunction(node.name, v, digits));
    }
    case Formula::Node::Binary:
        break;
    }
    const std::string& op = node.name;
    // "&&" and "||" short-circuit: the right operand, and any variable in it, is not evaluated
    // once the left operand decides the result.
    if (op == "&&")
        return Evaluate<T>(*node.a, variable, text) != 0 && Evaluate<T>(*node.b, variable, text) != 0 ? 1 : 0;
    if (op == "||")
        return Evaluate<T>(*node.a, variable, text) != 0 || Evaluate<T>(*node.b, variable, text) != 0 ? 1 : 0;
    const T x = Evaluate<T>(*node.a, variable, text);
    const T y = Evaluate<T>(*node.b, variable, text);
    // i and j are the integer views of both operands. In double mode they come from AsInteger, so
    // the bitwise operators, "%" and the shifts see saturated, truncated values.
    int64_t i = 0;
    int64_t j = 0;
    if constexpr (kInteger) {
        i = x;
        j = y;
    } else {
        i = AsInteger(x);
        j = AsInteger(y);
    }
    const auto integerResult = [&](int64_t r) -> T { return static_cast<T>(r); };
    if (op == "+") {
        // Integer addition, subtraction and multiplication wrap modulo 2^64; for example INT64_MAX
        // + 1 gives INT64_MIN.
        if constexpr (kInteger)
            return Wrap(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
        else
            return x + y;
    }
    if (op == "-") {
        if constexpr (kInteger)
            return Wrap(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
        else
            return x - y;
    }
    if (op == "*") {
        if constexpr (kInteger)
            return Wrap(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
        else
            return x * y;
    }
    if (op == "/") {
        // The test uses the operand in the evaluation mode, so in double mode only an exact 0.0
        // throws. Integer division truncates toward zero (-7/2 is -3), and INT64_MIN / -1 gives
        // INT64_MIN to match the wrapping.
        if (y == 0)
            GENICAM_THROW(RuntimeException, "Formula '%s' divides by zero.", text.c_str());
        if constexpr (kInteger)
            return (x == INT64_MIN && y == -1) ? INT64_MIN : x / y;
        else
            return x / y;
    }
    if (op == "%") {
        // The test looks at the truncated divisor, so in double mode 5 % 0.5 throws because 0.5
        // truncates to 0. The sign follows the dividend, so -7 % 3 is -1. Any value % -1 is 0.
        if (j == 0)
            GENICAM_THROW(RuntimeException, "Formula '%s' divides by zero.", text.c_str());
        return integerResult(j == -1 ? 0 : i % j);  // INT64_MIN % -1 would trap
    }
    if (op == "**")
        return fromDouble(std::pow(static_cast<double>(x), static_cast<double>(y)));
    if (op == "&")
        return integerResult(i & j);
    if (op == "|")
        return integerResult(i | j);
    if (op == "^")
        return integerResult(i ^ j);
    if (op == "<<" || op == ">>") {
        // A shift count outside 0 to 63 gives 0 in both directions. ">>" shifts the unsigned bit
        // pattern, so -8 >> 1 gives 0x7FFFFFFFFFFFFFFC and not -4.
        if (j < 0 || j > 63)
            return 0;
        const uint64_t u = static_cast<uint64_t>(i);
        return integerResult(Wrap(op == "<<" ? u << j : u >> j));
    }
    // Comparisons use the operands in the evaluation mode, so in double mode "=" is exact equality
    // and never truncates.
    if (op == "=")
        return x == y ? 1 : 0;
    if (op == "<>")
        return x != y ? 1 : 0;
    if (op == "<")
        return x < y ? 1 : 0;
    if (op == ">")
        return x > y ? 1 : 0;
    if (op == "<=")
        return x <= y ? 1 : 0;
    return x >= y ? 1 : 0;  // ">="
}

}  // namespace

// The Parser is built in the body, after all members exist, and writes the variable names straight
// into variables_. A parse error throws out of the constructor, so no Formula is left without a
// tree.
Formula::Formula(const std::string& text) : text_(text) { root_ = Parser(text_, variables_).Parse(); }
Formula::~Formula() = default;
Formula::Formula(Formula&&) noexcept = default;
Formula& Formula::operator=(Formula&&) noexcept = default;

double Formula::Evaluate(const Lookup& variable) const { return xml::Evaluate<double>(*root_, variable, text_); }

// This walks the same tree as Evaluate. Literals and function results still pass through double,
// but variables and the "+", "-", "*", "/" operators stay in 64-bit integers.
int64_t Formula::EvaluateInteger(const IntegerLookup& variable) const {
    return xml::Evaluate<int64_t>(*root_, variable, text_);
}

}  // namespace xml
}  // namespace GenApi
