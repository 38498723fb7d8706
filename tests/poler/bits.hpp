#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include <gtest/gtest.h>

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

// Bit-pattern comparisons: -0 differs from +0 and NaNs compare by payload.
namespace poler_test {

inline void printVec(const vyra_kernel::HomVec4& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}

inline std::uint64_t bitsOf(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

inline testing::AssertionResult sameBits(double expected, double actual) {
    if (bitsOf(expected) == bitsOf(actual)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << std::hexfloat << "expected " << expected << ", got " << actual;
}

inline testing::AssertionResult sameBits(const vyra_kernel::HomVec4& expected,
                                         const vyra_kernel::HomVec4& actual) {
    const double e[4] = {expected.x, expected.y, expected.z, expected.w};
    const double a[4] = {actual.x, actual.y, actual.z, actual.w};
    for (std::size_t i = 0; i < 4; ++i) {
        if (bitsOf(e[i]) != bitsOf(a[i])) {
            return testing::AssertionFailure() << std::hexfloat << "component " << i
                                               << ": expected " << e[i] << ", got " << a[i];
        }
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult sameBits(const vyra_kernel::PGL4& expected,
                                         const vyra_kernel::PGL4& actual) {
    for (std::size_t i = 0; i < 16; ++i) {
        if (bitsOf(expected.data[i]) != bitsOf(actual.data[i])) {
            return testing::AssertionFailure()
                   << std::hexfloat << "entry (" << i % 4 << ", " << i / 4 << "): expected "
                   << expected.data[i] << ", got " << actual.data[i];
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace poler_test
