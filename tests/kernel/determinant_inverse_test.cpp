/*
 * Checks the determinant, its normalisation and the iterative inverse of PGL4 on small matrices
 * whose answers can be worked out by hand. Where the arithmetic comes out exact, results are
 * compared with equality or bit by bit; where rounding enters, a tolerance is used. The inverse is
 * probed through its step limit: the same matrix is inverted with different limits, and the
 * results show the starting guess, the step at which the loop stops and the value it settles on.
 * The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "same_bits.hpp"
#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace {

using kernel_test::diag;
using kernel_test::sameBits;
using vyra_kernel::PGL4;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The determinant is compared with plain equality, so a new row needs entries whose products and
// sums are exact in double, as small integers and 0.5 are.
struct DetCase {
    const char* name;
    PGL4 m;
    double det;
};

TEST(Determinant, ExactValues) {
    const DetCase cases[] = {
        {"identity", PGL4::identity(), 1.0},
        {"scale 2 3 4", vyra_kernel::pglScale(2, 3, 4), 24.0},
        {"diag 2 3 4 5", diag(2, 3, 4, 5), 120.0},
        {"one swap", PGL4::fromRowMajor({{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}),
         -1.0},
        {"swap of rows 2 and 3",
         PGL4::fromRowMajor({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}}}), -1.0},
        {"two equal rows",
         PGL4::fromRowMajor({{{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {2, 7, 1, 8}}}), 0.0},
        {"translation", vyra_kernel::pglTranslate(7, -8, 9), 1.0},
        {"upper triangular",
         PGL4::fromRowMajor({{{2, 9, 9, 9}, {0, 3, 9, 9}, {0, 0, -1, 9}, {0, 0, 0, 0.5}}}), -3.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.det, c.m.det()) << c.name;
    }
}

TEST(Determinant, RotationIsOneUpToRounding) {
    for (const double angle : {0.1, 0.7853981633974483, 2.5, -1.0}) {
        const double c = vyra_kernel::crCos(angle);
        const double s = vyra_kernel::crSin(angle);
        EXPECT_NEAR(c * c + s * s, vyra_kernel::pglRotateZ(angle).det(), 1e-15) << angle;
    }
}

TEST(NormalizeDet, ScalesByTheFourthRootOfTheDeterminant) {
    const PGL4 m = vyra_kernel::pglScale(2, 3, 4);
    const PGL4 n = m.normalizeDet();
    // The factor is 24^(-1/4), about 0.452. Four rows scaled by it multiply the determinant by
    // 1/24, which brings 24 to 1.
    const double factor = vyra_kernel::crInvFourthRoot(24.0);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_TRUE(sameBits(factor * m.data[i], n.data[i])) << i;
    }
    EXPECT_NEAR(1.0, n.det(), 1e-6);
}

TEST(NormalizeDet, KeepsTheSignOfTheDeterminant) {
    const PGL4 minus_one = diag(-1, 1, 1, 1);
    // The magnitude of the determinant is already 1, so the factor is exactly 1 and no bit may
    // change.
    EXPECT_TRUE(sameBits(minus_one, minus_one.normalizeDet()));
    // The factor comes from the magnitude 2: 2^(-1/4) is about 0.841, so the first entry becomes
    // about -1.68 and the determinant -2 * 1/2 = -1.
    const PGL4 n = diag(-2, 1, 1, 1).normalizeDet();
    EXPECT_NEAR(-1.0, n.det(), 1e-12);
    EXPECT_LT(n.get(0, 0), 0.0);
}

TEST(NormalizeDet, LeavesNearlySingularMatricesAlone) {
    // The determinants are 0, about 1e-16, 9.99e-16 and 0, all below the 1e-15 floor.
    const PGL4 unchanged[] = {
        PGL4{}, diag(1e-4, 1e-4, 1e-4, 1e-4), diag(9.99e-16, 1, 1, 1),
        PGL4::fromRowMajor({{{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {1, 1, 1, 1}}})};
    for (const PGL4& m : unchanged) {
        EXPECT_TRUE(sameBits(m, m.normalizeDet()));
    }
    // The floor is strict: a determinant of exactly 1e-15 is scaled.
    const PGL4 at_floor = diag(1e-15, 1, 1, 1);
    // Guards the next check: if this determinant were rounded to just below 1e-15, the matrix
    // would be left alone and the edge would not be tested.
    ASSERT_EQ(1e-15, at_floor.det());
    const double factor = vyra_kernel::crInvFourthRoot(1e-15);
    EXPECT_TRUE(sameBits(factor, at_floor.normalizeDet().get(1, 1)));
}

TEST(NormalizeDet, SpecialDeterminants) {
    // NaN determinant: scaled, so every entry becomes NaN.
    for (const double e : diag(NaN, 1, 1, 1).normalizeDet().data) {
        EXPECT_TRUE(std::isnan(e));
    }
    // Infinite determinant: the factor is +0, finite entries become signed zeros.
    const PGL4 n = diag(Inf, 2, -3, 1).normalizeDet();
    // The determinant is inf * 2 * -3 = -inf, and its magnitude gives the factor.
    EXPECT_TRUE(std::isnan(n.get(0, 0)));  // 0 * inf
    EXPECT_TRUE(sameBits(0.0, n.get(1, 1)));
    EXPECT_TRUE(sameBits(-0.0, n.get(2, 2)));
}

// The loop leaves after update `exits`: the result for max_iter = exits equals every result
// with more steps allowed, and the one with a step fewer differs.
struct ExitCase {
    const char* name;
    PGL4 m;
    double delta;
    std::uint32_t exits;
};

TEST(Inverse, LeavesTheLoopAfterTheExpectedUpdate) {
    // Each update squares the error I - M X, and the loop stops once the residual is below 1e-12.
    // For the identity the guess is 1/4, so the error is 3/4: after 6 updates (3/4)^64 is about
    // 1e-8, after 7 (3/4)^128 is about 1e-16. For the scale the slowest entry starts at 1/30:
    // (29/30)^512 is about 3e-8, (29/30)^1024 about 1e-15, hence 10.
    const ExitCase cases[] = {
        {"scale 2 3 4, delta 1e-10", vyra_kernel::pglScale(2, 3, 4), 1e-10, 10},
        {"identity, delta 0", PGL4::identity(), 0.0, 7},
    };
    for (const auto& c : cases) {
        const PGL4 at_exit = c.m.inverse(c.delta, c.exits);
        for (std::uint32_t k = c.exits + 1; k <= 15; ++k) {
            EXPECT_TRUE(sameBits(at_exit, c.m.inverse(c.delta, k))) << c.name << " k=" << k;
        }
        // The limit is unsigned, so exits must be at least 1 here.
        const PGL4 before = c.m.inverse(c.delta, c.exits - 1);
        bool differs = false;
        for (std::size_t i = 0; i < 16; ++i) {
            differs = differs || !sameBits(before.data[i], at_exit.data[i]);
        }
        EXPECT_TRUE(differs) << c.name << ": no update made at step " << c.exits;
    }
}

TEST(Inverse, ConvergesToTheInverseOfTheRegularisedMatrix) {
    const PGL4 m = vyra_kernel::pglScale(2, 3, 4);
    const PGL4 product = PGL4::mul(m, m.inverse(1e-10, 15));
    const PGL4 I = PGL4::identity();
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(I.data[i], product.data[i], 1e-6) << i;
    }
    // delta shifts the result: the diagonal of m X lies about delta * X below 1.
    EXPECT_LT(product.get(0, 0), 1.0);
    // The entry is 2 / (2 + 1e-10), about 1 - 5e-11. The tolerance is 500 times smaller than that
    // shift, so a result without delta fails.
    EXPECT_NEAR(1.0 - 1e-10 / 2, product.get(0, 0), 1e-13);
}

TEST(Inverse, ZeroStepsReturnTheInitialGuess) {
    // The guess is divided by the sum of the squared entries: 4 + 9 + 16 + 1 = 30 here, and 4 for
    // the identity.
    EXPECT_TRUE(sameBits(diag(2.0 / 30, 3.0 / 30, 4.0 / 30, 1.0 / 30),
                         vyra_kernel::pglScale(2, 3, 4).inverse(0.0, 0)));
    EXPECT_TRUE(sameBits(diag(0.25, 0.25, 0.25, 0.25), PGL4::identity().inverse(0.0, 0)));
    // The guess is the transpose of M, with delta on the diagonal.
    const PGL4 m = PGL4::fromRowMajor({{{0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
    // With delta the diagonal holds four ones beside the 2, so the divisor is 4 * 1 + 2 * 2 = 8.
    const PGL4 x0 = m.inverse(1.0, 0);
    EXPECT_EQ(2.0 / 8.0, x0.get(1, 0));
    EXPECT_EQ(0.0, x0.get(0, 1));
    EXPECT_EQ(1.0 / 8.0, x0.get(3, 3));
}

TEST(Inverse, SingularMatrices) {
    // The squared norm is 0, so the guess is 0/0 in every entry and NaN survives the updates.
    for (const double e : PGL4{}.inverse(0.0, 15).data) {
        EXPECT_TRUE(std::isnan(e));
    }
    // Not zero but singular: all steps are made and the result nears the pseudo-inverse.
    const PGL4 x = diag(1, 1, 1, 0).inverse(0.0, 15);
    const PGL4 expected = diag(1, 1, 1, 0);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(expected.data[i], x.data[i], 1e-15) << i;
    }
}

}  // namespace
