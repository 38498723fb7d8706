// The vectorised and unrolled run-time bodies against plain scalar re-derivations, on thousands
// of inputs with special values mixed in: every number and every zero's sign must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "sample_values.hpp"
#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_test::sameBitsAnyNaN;

constexpr int kTrials = 5000;

// Mostly ordinary numbers, special values in a quarter of the trials.
unsigned specialEvery(int trial) {
    return trial % 4 == 0 ? 5 : 1000;
}

::testing::AssertionResult sameNumber(double expected, double actual) {
    // Pads both numbers with equal zeros so that a scalar can use the vector comparison; only x
    // can make it fail.
    return sameBitsAnyNaN(HomVec4{expected, 0, 0, 0}, HomVec4{actual, 0, 0, 0});
}

TEST(RandomBits, ApplyTransposeAndDot) {
    vyra_test::SampleValues values(21);
    for (int trial = 0; trial < kTrials; ++trial) {
        const PGL4 m = values.matrix(specialEvery(trial));
        const HomVec4 v = values.point(specialEvery(trial));
        const HomVec4 w = values.point(specialEvery(trial));
        double r[4];
        const double c[4] = {v.x, v.y, v.z, v.w};
        for (std::size_t row = 0; row < 4; ++row) {
            // Starting from +0.0 is part of the expected result: a row whose products are all -0.0
            // must sum to +0.0, not -0.0.
            double sum = 0.0;
            for (std::size_t col = 0; col < 4; ++col)
                sum = sum + m.data[col * 4 + row] * c[col];
            r[row] = sum;
        }
        ASSERT_TRUE(sameBitsAnyNaN(HomVec4{r[0], r[1], r[2], r[3]}, m.apply(v))) << trial;

        const PGL4 t = m.transpose();
        // Transposition only moves entries and does no arithmetic, so the stricter sameBits
        // applies here.
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t col = 0; col < 4; ++col)
                ASSERT_TRUE(vyra_test::sameBits(m.data[row * 4 + col], t.data[col * 4 + row]));

        // Unlike the row sums above, this one has no leading 0.0, so four products of -0.0 give
        // -0.0. The brackets fix the order of additions, on which the last bits depend.
        const double dot = ((v.x * w.x + v.y * w.y) + v.z * w.z) + v.w * w.w;
        ASSERT_TRUE(sameNumber(dot, HomVec4::dot(v, w))) << trial;
    }
}

TEST(RandomBits, NormAndNormalize) {
    vyra_test::SampleValues values(22);
    for (int trial = 0; trial < kTrials; ++trial) {
        const HomVec4 v = values.point(specialEvery(trial));
        // The squares are summed unscaled, so very large components overflow to an infinite norm,
        // and the library must do the same.
        const double n = std::sqrt(((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w);
        ASSERT_TRUE(sameNumber(n, v.norm())) << trial;
        // Short vectors become (0, 0, 0, 1) instead of being divided by almost nothing. A NaN norm
        // fails the comparison with 1e-15, takes the division and makes every component NaN.
        const HomVec4 expected =
            n < 1e-15 ? HomVec4{0.0, 0.0, 0.0, 1.0} : HomVec4{v.x / n, v.y / n, v.z / n, v.w / n};
        ASSERT_TRUE(sameBitsAnyNaN(expected, v.normalize())) << trial;
    }
}

// The determinant by the loops of the cofactor expansion, minor by minor.
double plainDet(const PGL4& m) {
    // Holds the four products without their alternating signs, which are applied in the final sum.
    double p[4];
    for (std::size_t c = 0; c < 4; ++c) {
        double s[3][3];
        std::size_t si = 0;
        for (std::size_t i = 1; i < 4; ++i) {
            // Row 0 and column c are left out, and sj advances only for kept columns: for c = 1,
            // columns 0, 2 and 3 land in 0, 1 and 2 of s.
            std::size_t sj = 0;
            for (std::size_t j = 0; j < 4; ++j) {
                if (j == c) continue;
                s[si][sj++] = m.data[j * 4 + i];
            }
            ++si;
        }
        const double t0 = s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]);
        const double t1 = s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]);
        const double t2 = s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
        // Slot c * 4 is row 0 of column c, the entry whose minor was just built.
        p[c] = m.data[c * 4] * ((t0 - t1) + t2);
    }
    // The grouping is part of the contract, since another order of the same terms can round
    // differently or flip a zero's sign.
    return ((p[0] - p[1]) + p[2]) - p[3];
}

TEST(RandomBits, Determinant) {
    vyra_test::SampleValues values(23);
    for (int trial = 0; trial < kTrials; ++trial) {
        const PGL4 m = values.matrix(specialEvery(trial));
        ASSERT_TRUE(sameNumber(plainDet(m), m.det())) << trial;
    }
}

}  // namespace
