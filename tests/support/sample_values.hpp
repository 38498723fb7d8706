#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bit_compare.hpp"

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

// Inputs for tests that compare two forms of one operation bit for bit: ordinary numbers of
// mixed scale, with IEEE special values (NaN, signed zeros and infinities, subnormals, numbers
// whose products overflow) mixed in at a fixed rate.
namespace vyra_test {

class SampleValues {
public:
    explicit SampleValues(std::uint64_t seed) : rng_(seed) {}

    // One double: a special value one time in `special_every`, otherwise a random number.
    double next(unsigned special_every = 8) {
        if (pick(special_every) == 0) return kSpecials[pick(kSpecials.size())];
        const double magnitude = std::ldexp(uniform_(rng_), static_cast<int>(pick(21)) - 10);
        return pick(2) == 0 ? magnitude : -magnitude;
    }

    vyra_kernel::HomVec4 point(unsigned special_every = 8) {
        const double x = next(special_every), y = next(special_every), z = next(special_every);
        return vyra_kernel::HomVec4{x, y, z, next(special_every)};
    }

    vyra_kernel::PGL4 matrix(unsigned special_every = 8) {
        vyra_kernel::PGL4 m{};
        for (double& entry : m.data)
            entry = next(special_every);
        return m;
    }

    std::vector<vyra_kernel::HomVec4> points(std::size_t count, unsigned special_every = 8) {
        std::vector<vyra_kernel::HomVec4> result(count);
        for (auto& p : result)
            p = point(special_every);
        return result;
    }

private:
    using Limits = std::numeric_limits<double>;
    static constexpr std::array<double, 12> kSpecials = {Limits::quiet_NaN(),
                                                         -Limits::quiet_NaN(),
                                                         0.0,
                                                         -0.0,
                                                         Limits::infinity(),
                                                         -Limits::infinity(),
                                                         Limits::denorm_min(),
                                                         -4.9e-310,
                                                         Limits::max(),
                                                         -1e300,
                                                         Limits::min(),
                                                         1.0};

    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    std::mt19937_64 rng_;
    std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

// Bit for bit, except that any two NaNs count as the same. Where two NaNs meet in an addition
// or a multiplication, x86 passes on the one in the first operand's place, and for these
// commutative operations the compiler picks that place by register allocation, in scalar and
// vector code alike; so the sign and payload of such a NaN are not a property of the source.
// Everything else is compared exactly: every number, the sign of every zero, and NaN-ness.
inline ::testing::AssertionResult sameBitsAnyNaN(vyra_kernel::HomVec4 expected,
                                                 vyra_kernel::HomVec4 actual) {
    const std::array<double, 4> e{expected.x, expected.y, expected.z, expected.w};
    const std::array<double, 4> a{actual.x, actual.y, actual.z, actual.w};
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::isnan(e[i]) && std::isnan(a[i])) continue;
        if (auto r = sameBits(e[i], a[i]); !r) return r << " in component " << i;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameBitsAnyNaN(const vyra_kernel::PGL4& expected,
                                                 const vyra_kernel::PGL4& actual) {
    for (std::size_t i = 0; i < 16; ++i) {
        if (std::isnan(expected.data[i]) && std::isnan(actual.data[i])) continue;
        if (auto r = sameBits(expected.data[i], actual.data[i]); !r)
            return r << " at entry (" << i % 4 << ", " << i / 4 << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vyra_test
