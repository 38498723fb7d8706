/*
 * Checks that shortestScientific writes a float or double with the fewest digits that still
 * identify it, as one digit, an optional fraction and an exponent without padding. Two tables fix
 * the exact text, including signed zeros, infinities and NaNs, and a walk over bit patterns reads
 * the text of doubles back.
 */
#include "runner/number_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace vyra_runner {
namespace {

struct DoubleCase {
    double value;
    const char* text;
};

TEST(NumberFormat, DoubleIsShortestScientific) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The digit count follows the value: 0.1 + 0.2 needs 17 digits to differ from 0.3, while the
    // smallest denormal, about 4.94e-324, is already identified by the single digit 5.
    const DoubleCase cases[] = {
        {1.0, "1e0"},
        {0.6, "6e-1"},
        {2.5, "2.5e0"},
        {1e-10, "1e-10"},
        {100.0, "1e2"},
        {-1.5, "-1.5e0"},
        {123456789.0, "1.23456789e8"},
        {1e21, "1e21"},
        {0.1 + 0.2, "3.0000000000000004e-1"},
        {1.0 / 3.0, "3.333333333333333e-1"},
        {0.0, "0e0"},
        {-0.0, "-0e0"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {1e-320, "1e-320"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {nan, "nan"},
        {-nan, "-nan"},
        // A NaN with payload bits is still just "nan".
        {std::bit_cast<double>(std::uint64_t{0x7ff0'0000'0000'0001}), "nan"},
    };
    for (const DoubleCase& c : cases) {
        EXPECT_EQ(shortestScientific(c.value).view(), c.text) << "for expected text " << c.text;
    }
}

struct FloatCase {
    float value;
    const char* text;
};

TEST(NumberFormat, FloatIsShortestInSinglePrecision) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Short only because neighbouring floats lie far apart: the smallest one is about 1.4e-45, yet
    // "1e-45" is enough to find it again.
    const FloatCase cases[] = {
        {1.1f, "1.1e0"},  // as a double it would need 17 digits
        {1e-5f, "1e-5"},
        {1.0f, "1e0"},
        {0.1f, "1e-1"},
        {16777216.0f, "1.6777216e7"},
        {-0.0f, "-0e0"},
        {std::numeric_limits<float>::max(), "3.4028235e38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {nan, "nan"},
        {-nan, "-nan"},
    };
    for (const FloatCase& c : cases) {
        EXPECT_EQ(shortestScientific(c.value).view(), c.text) << "for expected text " << c.text;
    }
}

// The stride is about a fifth of 2^52, the number of patterns that share an exponent, so each
// exponent is hit about five times. The walk starts at the smallest denormal and stops before the
// pattern of infinity, so it covers positive finite values.
TEST(NumberFormat, DoubleTextReadsBackToTheSameBits) {
    // Walk the bit patterns in large strides so every exponent range is visited.
    for (std::uint64_t bits = 1; bits < 0x7ff0'0000'0000'0000; bits += 0x0003'3333'3333'3333) {
        const double value = std::bit_cast<double>(bits);
        // Copied into a string because strtod needs a closing zero byte and the formatted
        // temporary is gone after this statement.
        const std::string text(shortestScientific(value).view());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)), bits) << text;
    }
}

}  // namespace
}  // namespace vyra_runner
