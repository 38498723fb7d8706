/*
 * Pins down the 4x4 matrix type against hand-worked results: storage layout, products,
 * transposition, the determinant and the builder functions. Matrices written row by row through
 * fromRowMajor serve as the expected values for the builders, so the layout tests at the top carry
 * the later ones. Where a zero's sign or a NaN matters the comparison goes through sameBits,
 * because == takes -0.0 for +0.0 and finds NaN unequal to itself. Some checks are static_asserts
 * and fail the build instead of the run.
 */
#include "vyra_kernel/pgl4.hpp"
#include "vyra_kernel/correctly_rounded.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "same_bits.hpp"

namespace {

using kernel_test::sameBits;
using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Fills data so that data[i] is i + 1, which lets a value read back through get reveal the slot it
// came from.
constexpr PGL4 oneToSixteen() {
    return PGL4::init({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
}

TEST(PGL4, InitIsStorageOrderFromRowMajorIsRowByRow) {
    constexpr PGL4 m = oneToSixteen();
    // Storage is column by column: entry (row, col) lives at data[col * 4 + row], so (0, 1) is
    // data[4], which holds 5.
    EXPECT_EQ(5.0, m.get(0, 1));
    EXPECT_EQ(2.0, m.get(1, 0));
    EXPECT_EQ(16.0, m.get(3, 3));

    const PGL4 r =
        PGL4::fromRowMajor({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}});
    EXPECT_EQ(2.0, r.get(0, 1));
    EXPECT_EQ(5.0, r.get(1, 0));
    const std::array<double, 16> expected{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    EXPECT_EQ(expected, r.data);
}

TEST(PGL4, SetWritesOneEntry) {
    PGL4 m = PGL4::identity();
    m.set(2, 3, -7.5);
    // Row 2, column 3 is slot 3 * 4 + 2 = 14; slot 15 is its neighbour (3, 3) and must keep the
    // identity's 1.
    EXPECT_EQ(-7.5, m.data[14]);
    EXPECT_EQ(1.0, m.data[15]);
}

struct ApplyCase {
    const char* name;
    PGL4 m;
    HomVec4 v, expected;
};

TEST(PGL4, ApplyMultipliesWithoutNormalising) {
    // The offset is weighted by w: with w = 2 the x result is 1 + 10 * 2 = 21, and with w = 0 a
    // direction passes unmoved. The result is not divided by w.
    const ApplyCase cases[] = {
        {"identity", PGL4::identity(), {3, 4, 5, 1}, {3, 4, 5, 1}},
        {"translate w=1", vyra_kernel::pglTranslate(10, 20, 30), {1, 2, 3, 1}, {11, 22, 33, 1}},
        {"translate w=2", vyra_kernel::pglTranslate(10, 20, 30), {1, 2, 3, 2}, {21, 42, 63, 2}},
        {"translate w=0", vyra_kernel::pglTranslate(10, 20, 30), {1, 2, 3, 0}, {1, 2, 3, 0}},
        {"scale", vyra_kernel::pglScale(2, 2, 2), {1, 1, 1, 1}, {2, 2, 2, 1}},
        {"zero vector", PGL4::identity(), {0, 0, 0, 0}, {0, 0, 0, 0}},
        // Sums start from +0.0, so a vector of -0.0 comes back as +0.0.
        {"negative zeros", PGL4::identity(), {-0.0, -0.0, -0.0, -0.0}, {0, 0, 0, 0}},
        // Zero entries are not skipped: 0 * NaN is NaN in every row.
        {"NaN spreads", PGL4::identity(), {NaN, 0, 0, 1}, {NaN, NaN, NaN, NaN}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(sameBits(c.expected, c.m.apply(c.v))) << c.name;
    }
}

TEST(PGL4, MulActsRightFactorFirst) {
    const PGL4 T = vyra_kernel::pglTranslate(1, 0, 0);
    const PGL4 S = vyra_kernel::pglScale(2, 2, 2);
    // mul(T, S) scales first, 1 * 2 + 1 = 3, while mul(S, T) translates first, (1 + 1) * 2 = 4.
    EXPECT_TRUE(sameBits(HomVec4{3, 0, 0, 1}, PGL4::mul(T, S).apply({1, 0, 0, 1})));
    EXPECT_TRUE(sameBits(HomVec4{4, 0, 0, 1}, PGL4::mul(S, T).apply({1, 0, 0, 1})));
}

TEST(PGL4, MulSumsFromZeroInOrderOfK) {
    // Row 0 of a times column 0 of b: ((1e16 + 1) - 1e16) + 1 = 1 only in order k = 0..3.
    const PGL4 a =
        PGL4::fromRowMajor({{{1e16, 1, -1e16, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
    const PGL4 b = PGL4::fromRowMajor({{{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}});
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16. Summing from k = 3 down
    // would lose both ones and give 0, and the exact sum is 2.
    EXPECT_EQ(1.0, PGL4::mul(a, b).get(0, 0));
    // Products of -0.0 summed from +0.0 give +0.0.
    PGL4 negative_zeros{};
    for (double& e : negative_zeros.data) {
        e = -0.0;
    }
    EXPECT_TRUE(sameBits(PGL4{}, PGL4::mul(PGL4::identity(), negative_zeros)));
}

TEST(PGL4, TransposeSwapsRowsAndColumns) {
    const PGL4 t = vyra_kernel::pglTranslate(10, 20, 30).transpose();
    EXPECT_EQ(10.0, t.get(3, 0));
    EXPECT_EQ(20.0, t.get(3, 1));
    EXPECT_EQ(30.0, t.get(3, 2));
    EXPECT_EQ(0.0, t.get(0, 3));
    PGL4 m = oneToSixteen();
    // Slots 7 and 9 are off the diagonal, so both special values really move, to slots 13 and 6,
    // and have to come back unchanged.
    m.data[7] = -0.0;
    m.data[9] = NaN;
    EXPECT_TRUE(sameBits(m, m.transpose().transpose()));
}

TEST(PGL4, BuildersPutTheirArgumentsInPlace) {
    // Three different arguments make a swap of two axes show up.
    EXPECT_TRUE(
        sameBits(PGL4::fromRowMajor({{{1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}, {0, 0, 0, 1}}}),
                 vyra_kernel::pglTranslate(4, 5, 6)));
    EXPECT_TRUE(
        sameBits(PGL4::fromRowMajor({{{4, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 6, 0}, {0, 0, 0, 1}}}),
                 vyra_kernel::pglScale(4, 5, 6)));
}

TEST(PGL4, RotateZ) {
    const PGL4 r0 = vyra_kernel::pglRotateZ(0.0);
    // Entry (0, 1) is the negated sine, so an angle of +0.0 leaves -0.0 there; computing it as 0 -
    // sin would give +0.0 and fail.
    EXPECT_TRUE(sameBits(-0.0, r0.get(0, 1)));
    EXPECT_TRUE(sameBits(0.0, r0.get(1, 0)));
    EXPECT_TRUE(sameBits(1.0, r0.get(0, 0)));

    const double angle = 0.7853981633974483;
    const PGL4 r = vyra_kernel::pglRotateZ(angle);
    EXPECT_TRUE(sameBits(vyra_kernel::crCos(angle), r.get(0, 0)));
    EXPECT_TRUE(sameBits(vyra_kernel::crSin(angle), r.get(1, 0)));
    EXPECT_TRUE(sameBits(-vyra_kernel::crSin(angle), r.get(0, 1)));
    const HomVec4 p = r.apply({1, 0, 0, 1});
    // The rotated point is (cos, sin, 0, 1), and norm counts w too: cos² + sin² + 1 = 2.
    EXPECT_NEAR(std::sqrt(2.0), p.norm(), 1e-10);
    EXPECT_GT(p.y, 0.0);  // x turns towards y

    // The sine of -0.0 is -0.0, whose negation is +0.0.
    EXPECT_TRUE(sameBits(0.0, vyra_kernel::pglRotateZ(-0.0).get(0, 1)));
}

TEST(PGL4, FromHomogeneousIsBuiltAtCompileTime) {
    constexpr PGL4 m =
        vyra_kernel::pglFromHomogeneous({{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}});
    // Requires both the builder and det to be usable in constant expressions; 2 * 3 * 4 * 5 = 120
    // is exact in doubles.
    static_assert(m.det() == 120.0);
    EXPECT_TRUE(sameBits(kernel_test::diag(2, 3, 4, 5), m));
    // A determinant that is tiny but not zero is accepted.
    constexpr PGL4 tiny = vyra_kernel::pglFromHomogeneous(
        {{{1e-100, 0, 0, 0}, {0, 1e-100, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    // The product is about 1e-200, still far above the smallest normal double, so it does not
    // underflow to zero.
    static_assert(tiny.det() > 0.0);
}

}  // namespace
