#include "vyra_kernel/operators.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "same_bits.hpp"

namespace {

using kernel_test::diag;
using kernel_test::sameBits;
using vyra_kernel::PGL4;

constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(Resonance, OneToSixteen) {
    const PGL4 a = PGL4::init({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const PGL4 expected =
        PGL4::fromRowMajor({{{0, 3, 6, 9}, {-3, 0, 3, 6}, {-6, -3, 0, 3}, {-9, -6, -3, 0}}});
    EXPECT_TRUE(sameBits(expected, vyra_kernel::computeResonance(a)));
}

TEST(Resonance, IsExactlyAntisymmetric) {
    const PGL4 a = PGL4::fromRowMajor({{{0.1, -2.7, 3.3, 1e-9},
                                        {4.4, 0.5, -0.6, 7e5},
                                        {0.7, 8.25, 1.1, -0.3},
                                        {1.0 / 3, 2.0 / 7, 5.5, -4.0}}});
    const PGL4 j = vyra_kernel::computeResonance(a);
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_TRUE(sameBits(0.0, j.get(r, r))) << r;
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(j.get(r, c), -j.get(c, r)) << r << "," << c;
            EXPECT_TRUE(sameBits(a.get(r, c) - a.get(c, r), j.get(r, c))) << r << "," << c;
        }
    }
    const PGL4 symmetric = PGL4::mul(a, a.transpose());
    EXPECT_TRUE(sameBits(PGL4{}, vyra_kernel::computeResonance(symmetric)));
}

TEST(PiLambda, ZeroMatrixGivesExactlyTheIdentity) {
    EXPECT_TRUE(sameBits(PGL4::identity(), vyra_kernel::computeProjector(PGL4{}, 1e-10)));
    // Without regularisation the inner inverse divides by zero.
    for (const double e : vyra_kernel::computeProjector(PGL4{}, 0.0).data) {
        EXPECT_TRUE(std::isnan(e));
    }
}

struct ProjectorCase {
    const char* name;
    PGL4 jc;
    double delta;
    PGL4 expected;
    double within;
};

TEST(PiLambda, KnownResults) {
    const ProjectorCase cases[] = {
        // Orthogonal jc: regularised twice, about 2 delta / (1 + 2 delta) I.
        {"orthogonal",
         PGL4::fromRowMajor({{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, -1}, {0, 0, 1, 0}}}), 1e-8,
         diag(2e-8, 2e-8, 2e-8, 2e-8), 1e-15},
        // Removes x and w, keeps y and z.
        {"x and w",
         PGL4::fromRowMajor({{{0, 0, 0, 0.1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-0.1, 0, 0, 0}}}), 1e-10,
         diag(2e-8, 1, 1, 2e-8), 1e-12},
    };
    for (const auto& c : cases) {
        const PGL4 p = vyra_kernel::computeProjector(c.jc, c.delta);
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_NEAR(c.expected.data[i], p.data[i], c.within) << c.name << " index " << i;
        }
    }
}

TEST(PiLambda, EightStepsLeaveAWeakDirectionAlmostWhole) {
    const PGL4 p = vyra_kernel::computeProjector(diag(1, 1, 1, 0.01), 1e-10);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(2e-10, p.get(i, i), 1e-12) << i;
    }
    // An exact regularised projector would leave about 2e-6 here.
    EXPECT_NEAR(1.0, p.get(3, 3), 1e-6);

    const PGL4 q = vyra_kernel::computeProjector(diag(1, 1, 1, 0.5), 1e-10);
    EXPECT_NEAR(5e-3, q.get(3, 3), 1e-3);
}

TEST(DeformedTensorProduct, AddsTheEntrywiseTerm) {
    const PGL4 x = vyra_kernel::pglScale(2, 1, 1);
    const PGL4 y = vyra_kernel::pglTranslate(3, 0, 0);
    EXPECT_TRUE(
        sameBits(PGL4::fromRowMajor({{{4, 0, 0, 6}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 2}}}),
                 vyra_kernel::deformedTensorProduct(x, y, 1.0)));
    EXPECT_TRUE(
        sameBits(PGL4::fromRowMajor({{{2, 0, 0, 6}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}),
                 vyra_kernel::deformedTensorProduct(x, y, 0.0)));
}

TEST(DeformedTensorProduct, EpsilonZeroIsTheProductForFiniteEntries) {
    const PGL4 x = PGL4::fromRowMajor({{{0.3, -1.7, 2.2, 0.1},
                                        {5.0, 0.25, -3.5, 1e-3},
                                        {-0.0, 9.0, 0.5, 2.0},
                                        {1, 1, -1, 0.75}}});
    const PGL4 y = x.transpose();
    EXPECT_TRUE(sameBits(PGL4::mul(x, y), vyra_kernel::deformedTensorProduct(x, y, 0.0)));
    // epsilon * x is formed first: (1e300 * 1e10) overflows before y scales it back down.
    PGL4 big = PGL4::identity();
    big.data[0] = 1e10;
    PGL4 small = PGL4::identity();
    small.data[0] = 1e-300;
    EXPECT_EQ(Inf, vyra_kernel::deformedTensorProduct(big, small, 1e300).data[0]);
}

TEST(DeformedTensorProduct, EpsilonZeroTimesInfinityIsNaN) {
    PGL4 x = PGL4::identity();
    x.data[5] = Inf;
    const PGL4 r = vyra_kernel::deformedTensorProduct(x, PGL4::identity(), 0.0);
    EXPECT_TRUE(std::isnan(r.data[5]));
    EXPECT_EQ(1.0, r.data[0]);
}

}  // namespace
