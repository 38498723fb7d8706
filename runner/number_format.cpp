/*
 * Formats a floating-point value by letting std::to_chars write the shortest scientific form and
 * then rewriting the exponent. The three overloads share one template, which keeps each value in
 * its own type.
 */
#include "runner/number_format.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vyra_runner {
namespace {

NumberText fromLiteral(bool negative, std::string_view word) {
    NumberText text;
    if (negative) text.append("-");
    text.append(word);
    return text;
}

// std::to_chars writes the exponent as "e+00" / "e-05"; drop the "+" and the leading zeros.
template <typename Float>
NumberText format(Float value) {
    // NaN and infinity are written without an exponent, which the code below relies on finding.
    // The sign bit is read because a NaN compares false with zero.
    if (std::isnan(value)) return fromLiteral(std::signbit(value), "nan");
    if (std::isinf(value)) return fromLiteral(std::signbit(value), "inf");

    std::array<char, 48> raw;
    const auto end =
        std::to_chars(raw.data(), raw.data() + raw.size(), value, std::chars_format::scientific);
    const std::string_view written(raw.data(), static_cast<std::size_t>(end.ptr - raw.data()));
    const std::size_t e = written.find('e');

    // For 0.6, `written` is "6e-01": "6" and "e" go out first, then "-", then "1".
    NumberText text;
    text.append(written.substr(0, e)).append("e");
    std::string_view exponent = written.substr(e + 1);
    if (exponent.front() == '-') text.append("-");
    exponent.remove_prefix(1);  // the sign, "+" or "-"
    // The last digit stays even when it is zero, so "00" becomes "0" and 1 gives "1e0".
    while (exponent.size() > 1 && exponent.front() == '0')
        exponent.remove_prefix(1);
    text.append(exponent);
    return text;
}

}  // namespace

NumberText shortestScientific(double value) {
    return format(value);
}
// Widening to double first would give 0.1f as "1.0000000149011612e-1" instead of "1e-1".
NumberText shortestScientific(float value) {
    return format(value);
}
NumberText shortestScientific(long double value) {
    return format(value);
}

}  // namespace vyra_runner
