/*
 * Decides the basic expectations and turns failed ones into text on standard error. A primitive
 * that fails notes its own location in the error return trace before it returns, whereas
 * reportFailedExpectation only writes and hands back the error it was given. The helpers in
 * expect_detail serve the templates of expect_comparison.hpp, which describe the operands first
 * and pass the finished strings to the report.
 */
#include "runner/expect.hpp"

#include <cmath>
#include <string>

#include "runner/expect_comparison.hpp"
#include "runner/number_format.hpp"
#include "runner/output.hpp"

namespace vyra_runner {
namespace {

// All arithmetic in the operands' own precision.
template <typename Float>
Result approxEqAbs(Float expected, Float actual, Float tolerance) {
    // Equal infinities must pass here: their difference is NaN, which no tolerance satisfies
    // below.
    if (expected == actual) return {};  // covers +0 / -0 and equal infinities
    // A negative or NaN tolerance fails this test, leaving only equal values accepted; an infinite
    // one accepts every pair without a NaN.
    if (!std::isnan(expected) && !std::isnan(actual) && tolerance >= std::fabs(expected - actual)) {
        return {};
    }
    const NumberText actual_text = shortestScientific(actual);
    const NumberText tolerance_text = shortestScientific(tolerance);
    const NumberText expected_text = shortestScientific(expected);
    writeStderr({"actual ", actual_text, ", not within absolute tolerance ", tolerance_text,
                 " of expected ", expected_text, "\n"});
    return TestExpectedApproxEqAbs;
}

}  // namespace

Result expect(bool condition) {
    if (condition) return {};
    noteErrorReturn();
    return TestUnexpectedResult;
}

Result expectApproxEqAbs(double expected, double actual, double tolerance) {
    Result result = approxEqAbs(expected, actual, tolerance);
    // Noted here rather than in the template, so the first trace entry lies in the primitive
    // itself.
    if (!result) noteErrorReturn();
    return result;
}

Result expectApproxEqAbs(float expected, float actual, float tolerance) {
    Result result = approxEqAbs(expected, actual, tolerance);
    if (!result) noteErrorReturn();
    return result;
}

// Without a comparison, left holds the single value and right is ignored.
Result reportFailedExpectation(ErrorResult error, std::string_view file, unsigned line,
                               std::string_view expression, std::string_view left,
                               std::string_view right, bool comparison) {
    const auto line_text = decimal(line);
    if (comparison) {
        writeStderr({file, ":", line_text, ": expected: ", expression, "\n  left:  ", left,
                     "\n  right: ", right, "\n"});
    } else {
        writeStderr({file, ":", line_text, ": expected: ", expression, "\n  value: ", left, "\n"});
    }
    return error;
}

namespace expect_detail {

std::string describeDouble(double value) {
    // The temporary NumberText ends with this statement, so the caller gets a string that owns its
    // text.
    return std::string(shortestScientific(value).view());
}
std::string describeFloat(float value) {
    return std::string(shortestScientific(value).view());
}
std::string describeLongDouble(long double value) {
    return std::string(shortestScientific(value).view());
}

std::string quoted(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xc3 is negative and would pass the test for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\x";
                    // High digit first: byte 0x1b gives 1 and then b, written as \x1b.
                    out += digits[byte >> 4];
                    out += digits[byte & 0xf];
                } else {
                    out += c;  // UTF-8 passes as it is
                }
        }
    }
    out += '"';
    return out;
}

std::string hexBytes(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    // The bytes 0a and ff become "2-byte object <0a ff>", in memory order.
    std::string out = std::to_string(size) + "-byte object <";
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xf];
    }
    out += '>';
    return out;
}

}  // namespace expect_detail
}  // namespace vyra_runner
