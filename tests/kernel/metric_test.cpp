#include "vyra_kernel/metric.hpp"
#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/simd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "same_bits.hpp"
#include "vyra_kernel/detail/bit_cast.hpp"

namespace {

using kernel_test::sameBits;
using vyra_kernel::HomVec4;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct DistanceCase {
    HomVec4 a, b;
    double expected, within;
};

TEST(FsDistance, KnownDistances) {
    const DistanceCase cases[] = {
        {{1, 0, 0, 0}, {1, 0, 0, 0}, 0.0, 1e-10},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, std::numbers::pi / 2, 1e-10},
        {HomVec4{1, 0, 0, 1}.normalize(), HomVec4{-1, 0, 0, -1}.normalize(), 0.0, 1e-6},
        {HomVec4{1, 0, 0, 0}.normalize(), HomVec4{1, 0, 0, 1}.normalize(), std::numbers::pi / 4,
         1e-10},
        // Scale does not matter, nor the sign.
        {{2, 0, 0, 0}, {-3, 0, 0, 3}, std::numbers::pi / 4, 1e-10},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.expected, vyra_kernel::fsDistance(c.a, c.b), c.within);
    }
}

TEST(FsDistance, DegenerateArgumentsGiveExactlyZero) {
    const HomVec4 p{1, 2, 3, 4};
    const HomVec4 degenerate[] = {
        {0, 0, 0, 0}, {1e-16, 0, 0, 0}, {NaN, 0, 0, 1}, {Inf, 0, 0, 0}, {1, 2, 3, NaN}};
    for (const HomVec4 d : degenerate) {
        EXPECT_TRUE(sameBits(0.0, vyra_kernel::fsDistance(d, p))) << d.x << " " << d.w;
        EXPECT_TRUE(sameBits(0.0, vyra_kernel::fsDistance(p, d))) << d.x << " " << d.w;
    }
}

TEST(FsDistance, CosineAboveOneIsClampedToZeroDistance) {
    // |dot| / (|a| |b|) rounds to just above 1 for this vector with itself; acos of it would be
    // NaN.
    const HomVec4 a{0.1, 0.1, 0.2, 0.7};
    const double d = std::fabs(HomVec4::dot(a, a)) / (a.norm() * a.norm());
    ASSERT_GT(d, 1.0);
    EXPECT_TRUE(sameBits(0.0, vyra_kernel::fsDistance(a, a)));
}

TEST(WAndS, RoundTripOnThePlanet) {
    const double R = 5838400.0;
    const double W = vyra_kernel::wFromDistance(1000.0, R);
    EXPECT_NEAR(1000.0, vyra_kernel::sFromW(W, R), 0.01);
}

TEST(WAndS, SFromWClampsItsArgument) {
    for (const double R : {1.0, 6371000.0, 5838400.0}) {
        EXPECT_TRUE(sameBits(0.0, vyra_kernel::sFromW(1.5, R)));
        EXPECT_TRUE(sameBits(0.0, vyra_kernel::sFromW(Inf, R)));
        // A NaN W becomes 1.
        EXPECT_TRUE(sameBits(0.0, vyra_kernel::sFromW(NaN, R)));
        EXPECT_TRUE(sameBits(2.0 * R * std::numbers::pi, vyra_kernel::sFromW(-2.0, R)));
        EXPECT_TRUE(sameBits(2.0 * R * std::numbers::pi, vyra_kernel::sFromW(-Inf, R)));
    }
}

TEST(WAndS, WFromDistanceDividesByTwiceTheRadius) {
    EXPECT_TRUE(sameBits(vyra_kernel::crCos(1000.0 / (2.0 * 5838400.0)),
                         vyra_kernel::wFromDistance(1000.0, 5838400.0)));
    EXPECT_TRUE(std::isnan(vyra_kernel::wFromDistance(0.0, 0.0)));
    EXPECT_TRUE(std::isnan(vyra_kernel::wFromDistance(1.0, 0.0)));
}

TEST(CordicInvSqrt, ApproximatesFromBelow) {
    struct Case {
        double x, expected, within;
    };
    const Case cases[] = {
        {4, 0.5, 2e-11}, {1, 1, 3e-11}, {9, 1.0 / 3.0, 1e-11}, {2, 1 / std::sqrt(2.0), 2e-14}};
    for (const auto& c : cases) {
        const double y = vyra_kernel::cordicInvSqrt(c.x);
        EXPECT_NEAR(c.expected, y, c.within) << c.x;
        EXPECT_LE(y, c.expected) << c.x;
    }
}

TEST(CordicInvSqrt, SpecialArguments) {
    for (const double x : {0.0, -0.0, -1.0, -Inf, -1e-300}) {
        EXPECT_TRUE(sameBits(0.0, vyra_kernel::cordicInvSqrt(x))) << x;
    }
    EXPECT_TRUE(sameBits(-Inf, vyra_kernel::cordicInvSqrt(Inf)));
    const double negative_nan =
        vyra_kernel::detail::bitCast<double>(std::uint64_t{0xFFF8000000000000});
    ASSERT_TRUE(std::signbit(negative_nan));
    EXPECT_TRUE(std::isnan(vyra_kernel::cordicInvSqrt(negative_nan)));
    EXPECT_TRUE(std::isnan(vyra_kernel::cordicInvSqrt(NaN)));
}

TEST(CordicInvSqrt, SubnormalStaysFarTooSmall) {
    const double x = std::numeric_limits<double>::denorm_min() * 1e6;
    const double y = vyra_kernel::cordicInvSqrt(x);
    EXPECT_LT(y, 0.5 / std::sqrt(x));
}

// What three Newton steps from the magic guess give, seen from outside: against 1/sqrt(x)
// (correctly rounded, so within an ulp) the relative error over every magnitude stays below
// 5e-11, approaches from below, and stays above 1e-13 somewhere (a fourth step would bring it
// down to rounding, two would leave 1e-5). And the guess and the steps scale exactly by powers
// of two: x four times larger gives exactly half.
TEST(CordicInvSqrt, ThreeNewtonStepsFromBelowOverEveryMagnitude) {
    double worst = 0;
    for (double x = 1e-300; x < 1e300; x *= 1.0137) {
        const double y = vyra_kernel::cordicInvSqrt(x);
        const double reference = 1.0 / std::sqrt(x);
        const double relative = (reference - y) / reference;
        EXPECT_LT(relative, 5e-11) << x;
        EXPECT_GT(relative, -1e-15) << x;  // from below, up to the reference's rounding
        worst = std::max(worst, relative);
        if (x < 1e299) {
            EXPECT_TRUE(sameBits(vyra_kernel::cordicInvSqrt(4 * x), 0.5 * y)) << x;
        }
    }
    EXPECT_GT(worst, 1e-13);
}

TEST(Simd, DotSumsLanesInOrder) {
    using vyra_kernel::f32x4;
    EXPECT_EQ(1.0f, vyra_kernel::simdDot4(f32x4(1, 0, 0, 0), f32x4(1, 0, 0, 0)));
    // ((1e8 + 1) - 1e8) + 1 = 1 in single precision; pairwise summation gives 0.
    EXPECT_EQ(1.0f, vyra_kernel::simdDot4(f32x4(1e8f, 1, -1e8f, 1), f32x4(1, 1, 1, 1)));
}

TEST(Simd, NormalizeDividesEveryLaneByTheLength) {
    using vyra_kernel::f32x4;
    const vyra_kernel::F32x4 n = vyra_kernel::simdNormalize3(f32x4(3, 0, 0, 4));
    EXPECT_EQ(0.6f, n[0]);
    EXPECT_EQ(0.0f, n[1]);
    EXPECT_EQ(0.0f, n[2]);
    EXPECT_EQ(0.8f, n[3]);
    EXPECT_NEAR(1.0f, vyra_kernel::simdDot4(n, n), 1e-5f);
    // For (1, 3, 0, 1) a division and a multiplication by 1/len differ in the last bit.
    const float len = std::sqrt(11.0f);
    const vyra_kernel::F32x4 m = vyra_kernel::simdNormalize3(f32x4(1, 3, 0, 1));
    EXPECT_EQ(1.0f / len, m[0]);
    EXPECT_EQ(3.0f / len, m[1]);
    EXPECT_EQ(1.0f / len, m[3]);
}

TEST(Simd, TooShortVectorBecomesTheAffineOrigin) {
    using vyra_kernel::f32x4;
    // The floor applies to the squared length: length 1e-8 already counts as zero.
    for (const auto v : {f32x4(0, 0, 0, 0), f32x4(1e-8f, 0, 0, 0), f32x4(0, 0, 3e-8f, 0)}) {
        const vyra_kernel::F32x4 n = vyra_kernel::simdNormalize3(v);
        EXPECT_EQ(0.0f, n[0]);
        EXPECT_EQ(0.0f, n[1]);
        EXPECT_EQ(0.0f, n[2]);
        EXPECT_EQ(1.0f, n[3]);
    }
    const vyra_kernel::F32x4 nan =
        vyra_kernel::simdNormalize3(f32x4(std::numeric_limits<float>::quiet_NaN(), 1, 1, 1));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isnan(nan[i])) << i;
    }
}

}  // namespace
