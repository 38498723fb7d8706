#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "vyra_kernel/detail/bit_cast.hpp"
#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

// Bit-for-bit comparisons: == would call -0.0 and 0.0 equal and every NaN unequal. Every NaN
// counts as one value: the sign and payload of a NaN result are not promised (IEEE 754 leaves
// them open; x86-64 and aarch64 differ, and so do compilers that order commutative operands).
namespace vyra_test {

inline std::string describe(double v) {
    std::ostringstream out;
    out << std::setprecision(17) << v << " (0x" << std::hex
        << vyra_kernel::detail::bitCast<std::uint64_t>(v) << ")";
    return out.str();
}

inline ::testing::AssertionResult sameBits(double expected, double actual) {
    if (vyra_kernel::detail::bitCast<std::uint64_t>(expected) ==
        vyra_kernel::detail::bitCast<std::uint64_t>(actual)) {
        return ::testing::AssertionSuccess();
    }
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << describe(expected) << ", got " << describe(actual);
}

inline ::testing::AssertionResult sameBits(vyra_kernel::HomVec4 expected,
                                           vyra_kernel::HomVec4 actual) {
    const std::array<double, 4> e{expected.x, expected.y, expected.z, expected.w};
    const std::array<double, 4> a{actual.x, actual.y, actual.z, actual.w};
    for (std::size_t i = 0; i < 4; ++i) {
        if (auto r = sameBits(e[i], a[i]); !r) return r << " in component " << i;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameBits(const vyra_kernel::PGL4& expected,
                                           const vyra_kernel::PGL4& actual) {
    for (std::size_t i = 0; i < 16; ++i) {
        if (auto r = sameBits(expected.data[i], actual.data[i]); !r) {
            return r << " at entry (" << i % 4 << ", " << i / 4 << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vyra_test

// GoogleTest prints points and matrices with these, in failure messages and test names alike.
namespace vyra_kernel {

inline void PrintTo(const HomVec4& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}

inline void PrintTo(const PGL4& m, std::ostream* os) {
    *os << "[";
    for (std::size_t r = 0; r < 4; ++r) {
        *os << (r == 0 ? "" : "; ");
        for (std::size_t c = 0; c < 4; ++c)
            *os << (c == 0 ? "" : " ") << m.get(r, c);
    }
    *os << "]";
}

}  // namespace vyra_kernel
