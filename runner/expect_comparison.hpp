#pragma once

// VYRA_EXPECT(a == b): an assertion that shows what it compared. On failure it writes
//
//     path/to/file.cpp:42: expected: mean(values) == 2.5
//       left:  2.4e0
//       right: 2.5e0
//
// and passes its error result to the caller, recording its place in the error return trace as
// VYRA_TRY does. The comparisons ==, !=, <, <=, >, >= show both operands; any other
// expression (VYRA_EXPECT(isSorted(v))) shows its value. An operand is written as
//   - a number: integers in decimal, floating-point numbers in the shortest form that reads
//     back (as expectApproxEqAbs writes them), enumerations as their underlying integer;
//   - a string (anything that converts to std::string_view, and const char*): quoted, with
//     '"', '\' and control characters escaped;
//   - anything std::format can write (where the standard library has std::format), or that
//     has an operator<< for std::ostream: as that writes it;
//   - anything else: its object representation, byte by byte in hex.
// Integers of different signedness are compared by value (std::cmp_equal and the like), not
// by the usual conversions.

#include <concepts>
#include <cstddef>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#if __has_include(<format>)
#include <format>
#endif

#include "runner/expect.hpp"

namespace vyra_runner {

inline constexpr ErrorResult TestExpectedTrue{"TestExpectedTrue"};
inline constexpr ErrorResult TestExpectedEqual{"TestExpectedEqual"};
inline constexpr ErrorResult TestExpectedNotEqual{"TestExpectedNotEqual"};
inline constexpr ErrorResult TestExpectedLess{"TestExpectedLess"};
inline constexpr ErrorResult TestExpectedLessOrEqual{"TestExpectedLessOrEqual"};
inline constexpr ErrorResult TestExpectedGreater{"TestExpectedGreater"};
inline constexpr ErrorResult TestExpectedGreaterOrEqual{"TestExpectedGreaterOrEqual"};

// Writes the failure of VYRA_EXPECT: the place and expression, then both operands (a
// comparison) or the one value. Returns `error`. Records nothing in the trace: the macro does.
Result reportFailedExpectation(ErrorResult error, std::string_view file, unsigned line,
                               std::string_view expression, std::string_view left,
                               std::string_view right, bool comparison);

namespace expect_detail {

// Text pieces written by the runner (runner/expect.cpp), so that numbers read as in
// expectApproxEqAbs's messages.
std::string describeDouble(double value);
std::string describeFloat(float value);
std::string describeLongDouble(long double value);
std::string quoted(std::string_view text);
std::string hexBytes(const unsigned char* bytes, std::size_t size);

template <typename T>
concept Streamable = requires(std::ostream& out, const T& value) {
    out << value;
};

#if defined(__cpp_lib_format)
template <typename T>
concept Formattable = requires(const T& value) {
    std::format("{}", value);
};
#else
template <typename T>
concept Formattable = false;
#endif

template <typename T>
concept CharacterType = std::same_as<T, char> || std::same_as<T, signed char> ||
    std::same_as<T, unsigned char> || std::same_as<T, char8_t> || std::same_as<T, char16_t> ||
    std::same_as<T, char32_t> || std::same_as<T, wchar_t>;

template <typename T>
std::string describe(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::same_as<V, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::same_as<V, std::nullptr_t>) {
        return "nullptr";
    } else if constexpr (CharacterType<V>) {
        // A character as its code, and as a quoted character when it is one byte of ASCII.
        const auto code = static_cast<unsigned long>(static_cast<std::make_unsigned_t<V>>(value));
        std::string text = std::to_string(code);
        if (code < 0x80)
            text += " " + expect_detail::quoted(std::string(1, static_cast<char>(code)));
        return text;
    } else if constexpr (std::integral<V>) {
        return std::to_string(value);
    } else if constexpr (std::same_as<V, double>) {
        return describeDouble(value);
    } else if constexpr (std::same_as<V, float>) {
        return describeFloat(value);
    } else if constexpr (std::same_as<V, long double>) {
        return describeLongDouble(value);
    } else if constexpr (std::is_enum_v<V>) {
        return std::to_string(static_cast<std::underlying_type_t<V>>(value));
    } else if constexpr (std::same_as<V, const char*> || std::same_as<V, char*>) {
        return value == nullptr ? "nullptr" : expect_detail::quoted(value);
    } else if constexpr (std::convertible_to<const V&, std::string_view>) {
        return expect_detail::quoted(std::string_view(value));
#if defined(__cpp_lib_format)
    } else if constexpr (Formattable<V>) {
        return std::format("{}", value);
#endif
    } else if constexpr (Streamable<V>) {
        std::ostringstream out;
        out << value;
        return std::move(out).str();
    } else {
        unsigned char bytes[sizeof(V)];
        std::memcpy(bytes, std::addressof(value), sizeof(V));
        return hexBytes(bytes, sizeof(V));
    }
}

// Integers other than bool and characters: compared by value whatever their signedness.
template <typename A, typename B>
concept BothIntegers = std::integral<A> && std::integral<B> && !std::same_as<A, bool> &&
                       !std::same_as<B, bool> && !CharacterType<A> && !CharacterType<B>;

enum class Op { eq, ne, lt, le, gt, ge };

template <Op op, typename A, typename B>
bool compare(const A& a, const B& b) {
    if constexpr (BothIntegers<std::remove_cvref_t<A>, std::remove_cvref_t<B>>) {
        if constexpr (op == Op::eq) return std::cmp_equal(a, b);
        if constexpr (op == Op::ne) return std::cmp_not_equal(a, b);
        if constexpr (op == Op::lt) return std::cmp_less(a, b);
        if constexpr (op == Op::le) return std::cmp_less_equal(a, b);
        if constexpr (op == Op::gt) return std::cmp_greater(a, b);
        if constexpr (op == Op::ge) return std::cmp_greater_equal(a, b);
    } else {
        if constexpr (op == Op::eq) return static_cast<bool>(a == b);
        if constexpr (op == Op::ne) return static_cast<bool>(a != b);
        if constexpr (op == Op::lt) return static_cast<bool>(a < b);
        if constexpr (op == Op::le) return static_cast<bool>(a <= b);
        if constexpr (op == Op::gt) return static_cast<bool>(a > b);
        if constexpr (op == Op::ge) return static_cast<bool>(a >= b);
    }
}

constexpr ErrorResult errorOf(Op op) {
    switch (op) {
        case Op::eq:
            return TestExpectedEqual;
        case Op::ne:
            return TestExpectedNotEqual;
        case Op::lt:
            return TestExpectedLess;
        case Op::le:
            return TestExpectedLessOrEqual;
        case Op::gt:
            return TestExpectedGreater;
        case Op::ge:
            return TestExpectedGreaterOrEqual;
    }
    return TestExpectedTrue;
}

// Where the expression came from, for the message.
struct Site {
    std::string_view expression;
    std::string_view file;
    unsigned line;
};

// Both operands of a comparison, held by reference for the one full expression of the macro.
template <Op op, typename A, typename B>
struct Comparison {
    const A& left;
    const B& right;

    Result check(const Site& site) const {
        if (compare<op>(left, right)) return {};
        return reportFailedExpectation(errorOf(op), site.file, site.line, site.expression,
                                       describe(left), describe(right), true);
    }
};

// The left operand, captured by `Start{} <= a` before the comparison that follows it.
template <typename A>
struct Operand {
    const A& value;

    Result check(const Site& site) const {
        if (static_cast<bool>(value)) return {};
        return reportFailedExpectation(TestExpectedTrue, site.file, site.line, site.expression,
                                       describe(value), {}, false);
    }

    template <typename B>
    Comparison<Op::eq, A, B> operator==(const B& right) const {
        return {value, right};
    }
    template <typename B>
    Comparison<Op::ne, A, B> operator!=(const B& right) const {
        return {value, right};
    }
    template <typename B>
    Comparison<Op::lt, A, B> operator<(const B& right) const {
        return {value, right};
    }
    template <typename B>
    Comparison<Op::le, A, B> operator<=(const B& right) const {
        return {value, right};
    }
    template <typename B>
    Comparison<Op::gt, A, B> operator>(const B& right) const {
        return {value, right};
    }
    template <typename B>
    Comparison<Op::ge, A, B> operator>=(const B& right) const {
        return {value, right};
    }
};

// `Start{} <= a == b` groups as `(Start{} <= a) == b`: <= binds tighter than == and !=, and
// groups left to right with <, >, >=; arithmetic in the operands binds tighter still.
struct Start {
    template <typename A>
    Operand<A> operator<=(const A& value) const {
        return {value};
    }
};

}  // namespace expect_detail
}  // namespace vyra_runner

// Checks the expression; on failure writes it with its operands' values and passes the error
// result (TestExpectedEqual, ..., TestExpectedTrue) to the caller, recording this place in the
// error return trace.
// (GCC suggests parentheses around `a == b` in `Start{} <= a == b`, which would defeat the
// capture; the warning is off for the macro's own expression only.)
#define VYRA_EXPECT(...)                                                                        \
    do {                                                                                        \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wparentheses\"") if ( \
            const ::vyra_runner::Result vyra_expect_result_ =                                   \
                (::vyra_runner::expect_detail::Start{} <= __VA_ARGS__)                          \
                    .check({#__VA_ARGS__, __FILE__, static_cast<unsigned>(__LINE__)});          \
            !vyra_expect_result_) {                                                             \
            ::vyra_runner::noteErrorReturn();                                                   \
            return vyra_expect_result_.error();                                                 \
        }                                                                                       \
        _Pragma("GCC diagnostic pop")                                                           \
    } while (false)
