#include "vyra_kernel/homvec4.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "same_bits.hpp"

namespace {

using kernel_test::sameBits;
using vyra_kernel::AffineCard;
using vyra_kernel::HomVec4;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(HomVec4, ConstructorsKeepTheirArguments) {
    EXPECT_TRUE(sameBits(HomVec4{3, 4, 5, 1}, HomVec4::fromCartesian(3, 4, 5)));
    EXPECT_TRUE(sameBits(HomVec4{-0.0, NaN, Inf, 2}, HomVec4::init(-0.0, NaN, Inf, 2)));
}

struct Cartesian3Case {
    HomVec4 point;
    std::array<double, 3> expected;
};

TEST(HomVec4, Cartesian3DividesByWOrReturnsTheDirection) {
    const Cartesian3Case cases[] = {
        {{3, 4, 5, 1}, {3, 4, 5}},
        {{2, 4, 6, 2}, {1, 2, 3}},
        {{1, 0, 0, 0}, {1, 0, 0}},
        {{3, 4, 0, 0}, {0.6, 0.8, 0}},
        {{0, 0, 0, 0}, {0, 0, 0}},
        // |w| of exactly W_EPS is divided by.
        {{1, 0, 0, 1e-6}, {1 / 1e-6, 0, 0}},
        // Below W_EPS the sign of w does not matter and w counts towards the length.
        {{3, 0, 0, -1e-7}, {3 / std::sqrt(9 + 1e-7 * 1e-7), 0, 0}},
        {{0, 4, 0, 1e-7}, {0, 4 / std::sqrt(16 + 1e-7 * 1e-7), 0}},
        // Below the norm floor the direction is the zero vector.
        {{1e-16, 0, 0, 0}, {0, 0, 0}},
        {{6, 3, 0, -3}, {-2, -1, -0.0}},
    };
    for (const auto& c : cases) {
        const auto got = c.point.cartesian3();
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(sameBits(c.expected[i], got[i]))
                << testing::PrintToString(c.point) << " component " << i;
        }
    }
}

TEST(HomVec4, Cartesian3WithNaNWIsNaN) {
    for (const double v : HomVec4{1, 2, 3, NaN}.cartesian3()) {
        EXPECT_TRUE(std::isnan(v));
    }
}

TEST(HomVec4, NormSumsSquaresWithoutRescaling) {
    EXPECT_EQ(5.0, (HomVec4{3, 0, 0, 4}.norm()));
    EXPECT_EQ(Inf, (HomVec4{1e200, 0, 0, 0}.norm()));
}

TEST(HomVec4, NormalizeDividesByTheNorm) {
    EXPECT_TRUE(sameBits(HomVec4{0.6, 0, 0, 0.8}, HomVec4{3, 0, 0, 4}.normalize()));
    // Divisions, not multiplication by 1/n: for (1, 5, 0, 1) the two differ in the last bit.
    const double n = std::sqrt(27.0);
    EXPECT_TRUE(sameBits(HomVec4{1 / n, 5 / n, 0 / n, 1 / n}, HomVec4{1, 5, 0, 1}.normalize()));
    EXPECT_NEAR(1.0, (HomVec4{3, 0, 0, 4}.normalize().norm()), 1e-10);
}

TEST(HomVec4, NormalizeOfTooShortVectorIsTheAffineOrigin) {
    const HomVec4 origin{0, 0, 0, 1};
    for (const HomVec4 v : {HomVec4{0, 0, 0, 0}, HomVec4{-0.0, -0.0, -0.0, -0.0},
                            HomVec4{1e-16, 0, 0, 0}, HomVec4{0, 0, 0, -9e-16}}) {
        EXPECT_TRUE(sameBits(origin, v.normalize()));
    }
    // Exactly at the floor is normalised.
    EXPECT_TRUE(sameBits(HomVec4{1, 0, 0, 0}, HomVec4{1e-15, 0, 0, 0}.normalize()));
}

TEST(HomVec4, NormalizeWithNaNIsNaNEverywhere) {
    const HomVec4 r = HomVec4{NaN, 1, 2, 3}.normalize();
    EXPECT_TRUE(std::isnan(r.x) && std::isnan(r.y) && std::isnan(r.z) && std::isnan(r.w));
}

TEST(HomVec4, DotSumsLeftToRight) {
    EXPECT_EQ(1.0, HomVec4::dot({1, 0, 0, 0}, {1, 0, 0, 0}));
    EXPECT_EQ(0.0, HomVec4::dot({1, 0, 0, 0}, {0, 1, 0, 0}));
    // ((1e16 + 1) - 1e16) + 1 = 1 in this order; another order gives 0 or 2.
    EXPECT_EQ(1.0, HomVec4::dot({1e16, 1, -1e16, 1}, {1, 1, 1, 1}));
}

struct SamePointCase {
    HomVec4 a, b;
    double tol;
    bool same;
};

TEST(HomVec4, IsSamePointComparesTheAbsoluteCosine) {
    const SamePointCase cases[] = {
        {{1, 0, 0, 0}, {-1, 0, 0, 0}, 1e-8, true},
        {{1, 2, 3, 4}, {2, 4, 6, 8}, 1e-8, true},
        {{1, 2, 3, 4}, {-1, -2, -3, -4}, 1e-8, true},
        {{1, 2, 3, 4}, {1, 2, 3, 5}, 1e-8, false},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, 1e-8, false},
        // The zero vector is no point, for every positive tolerance.
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 1e-300, false},
        {{0, 0, 0, 0}, {1, 0, 0, 0}, 1e-8, false},
        {{1, 0, 0, 0}, {0, 0, 0, 0}, 0.5, false},
        // tol is also the smallest accepted norm.
        {{0.1, 0, 0, 0}, {1, 0, 0, 0}, 0.2, false},
        // The cosine test is strict: d = 1 is not above 1 - 0.
        {{1, 0, 0, 0}, {1, 0, 0, 0}, 0.0, false},
        {{NaN, 0, 0, 1}, {NaN, 0, 0, 1}, 1e-8, false},
        {{1, 0, 0, 0}, {1, 0, 0, NaN}, 1e-8, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.same, HomVec4::isSamePoint(c.a, c.b, c.tol))
            << "a=" << testing::PrintToString(c.a) << " b=" << testing::PrintToString(c.b)
            << " tol=" << c.tol;
        // Negating b changes nothing, so the antipodal test agrees everywhere.
        EXPECT_EQ(c.same, HomVec4::isAntipodalTo(c.a, c.b, c.tol));
    }
}

struct CardCase {
    HomVec4 point;
    AffineCard card;
};

TEST(HomVec4, PickBestCardTakesTheLargestMagnitudeTiesFirstInOrderWXYZ) {
    const CardCase cases[] = {
        {{1, 2, 3, 4}, AffineCard::UW},
        {{5, 1, 1, 1}, AffineCard::UX},
        {{1, 6, 1, 1}, AffineCard::UY},
        {{1, 1, 7, 1}, AffineCard::UZ},
        {{0, 3, 3, 0}, AffineCard::UY},
        {{1, 1, 1, 1}, AffineCard::UW},
        {{2, 2, 1, 1}, AffineCard::UX},
        {{-5, 1, 1, 4}, AffineCard::UX},
        {{0, 0, -7, 1}, AffineCard::UZ},
        {{0, 0, 0, 0}, AffineCard::UW},
        // A NaN loses every comparison.
        {{9, 9, NaN, 1}, AffineCard::UZ},
        {{NaN, NaN, NaN, NaN}, AffineCard::UZ},
        {{1, 2, 3, NaN}, AffineCard::UZ},
        {{NaN, 2, 1, 1}, AffineCard::UY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.card, c.point.pickBestCard()) << testing::PrintToString(c.point);
    }
}

}  // namespace
