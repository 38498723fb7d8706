/*
 * Checks the engine's step against its formulas, written out again with plain arrays, and against
 * cases whose outcome follows by hand. Row-major tables go into the engine through fromRowMajor
 * and into the reference as they are, and the two results are compared bit for bit, so the order
 * of every addition counts. The reference borrows computeProjector and cordicInvSqrt from the
 * library, so it tests how the step combines them and not those functions themselves. The
 * remaining tests cover the matrices derived from L and A, and limits such as zero step, zero
 * input, full mix and NaN.
 */
#include <array>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "bit_compare.hpp"
#include "vyra_kernel/metric.hpp"
#include "vyra_kernel/operators.hpp"
#include "vyra_poler/poler_engine.hpp"

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_poler::PolerEngine;
using vyra_test::sameBits;

using Rows = std::array<std::array<double, 4>, 4>;
using Vec = std::array<double, 4>;

// Generic, non-symmetric, non-round inputs.
const Rows kD = {{{1.1, 0.2, -0.3, 0.05},
                  {0.4, 0.9, 0.15, -0.2},
                  {-0.1, 0.35, 1.3, 0.25},
                  {0.07, -0.45, 0.6, 0.8}}};
// Not antisymmetric (the corner is 0.3), although computeResonanceMatrix yields antisymmetric
// matrices: step has to use J as given.
const Rows kJ = {{{0.3, -0.7, 0.2, 0.9},
                  {0.1, 0.0, -1.1, 0.45},
                  {0.65, 0.25, -0.2, -0.35},
                  {-0.5, 0.8, 0.15, 0.05}}};
// Rank two, so the projector keeps a two-dimensional part.
const Rows kJc = {
    {{0.9, 0.3, -0.4, 0.2}, {0.0, 0.0, 0.0, 0.0}, {-0.2, 0.7, 0.5, 0.1}, {0.0, 0.0, 0.0, 0.0}}};

// Each row is summed from +0.0 in the order k = 0 to 3. Changing that order would alter last bits
// and break the exact comparisons.
Vec times(const Rows& m, const Vec& v) {
    Vec r{};
    for (std::size_t i = 0; i < 4; ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < 4; ++k)
            sum = sum + m[i][k] * v[k];
        r[i] = sum;
    }
    return r;
}

// Reads through get, so the library's column-by-column storage becomes rows here without the
// layout being repeated.
Rows rowsOf(const PGL4& m) {
    Rows r{};
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j)
            r[i][j] = m.get(i, j);
    }
    return r;
}

// p_new = p - eta * Pi (D p + gamma J p + g), result = ((1 - mix) + mix / |p_new|) p_new,
// written out again from the formulas with plain arrays.
Vec referenceStep(const Vec& p, const Rows& D, const Rows& J, const Vec& g, const Rows& Jc,
                  double eta, double gamma, double mix) {
    const Vec Dp = times(D, p);
    const Vec Jp = times(J, p);
    Vec force{};
    // gamma * J p is added to D p first and g last; the grouping decides the rounding and must
    // match the engine's.
    for (std::size_t k = 0; k < 4; ++k)
        force[k] = (Dp[k] + gamma * Jp[k]) + g[k];
    // The 1e-10 must equal the delta of initDefault, so this reference is valid only for a default
    // engine.
    const Rows pi = rowsOf(vyra_kernel::computeProjector(PGL4::fromRowMajor(Jc), 1e-10));
    const Vec projected = times(pi, force);
    Vec p_new{};
    for (std::size_t k = 0; k < 4; ++k)
        p_new[k] = p[k] - eta * projected[k];
    const double norm_sq =
        ((p_new[0] * p_new[0] + p_new[1] * p_new[1]) + p_new[2] * p_new[2]) + p_new[3] * p_new[3];
    // The inverse root has to come from the same routine the engine uses, since 1 / std::sqrt
    // could differ in the last bit. With mix = 1 the first term vanishes and the result is p_new
    // brought to unit length; with mix = 0 the scale is 1.
    const double scale = (1.0 - mix) + mix * vyra_kernel::cordicInvSqrt(norm_sq);
    Vec result{};
    for (std::size_t k = 0; k < 4; ++k)
        result[k] = scale * p_new[k];
    return result;
}

HomVec4 vec(const Vec& v) {
    return HomVec4::init(v[0], v[1], v[2], v[3]);
}

struct StepCase {
    Vec p, g;
    double eta, gamma, mix;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StepCase; without it a failing case would be printed as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << "eta " << c.eta << ", gamma " << c.gamma << ", mix " << c.mix;
}

class EngineStepExact : public testing::TestWithParam<StepCase> {};

TEST_P(EngineStepExact, MatchesTheFormulasBitForBit) {
    const StepCase c = GetParam();
    const PolerEngine engine = PolerEngine::initDefault();
    const HomVec4 got = engine.step(vec(c.p), PGL4::fromRowMajor(kD), PGL4::fromRowMajor(kJ),
                                    vec(c.g), PGL4::fromRowMajor(kJc), c.eta, c.gamma, c.mix);
    EXPECT_TRUE(sameBits(vec(referenceStep(c.p, kD, kJ, c.g, kJc, c.eta, c.gamma, c.mix)), got));
}

// Mixes outside [0, 1] extrapolate: 2.5 gives the scale -1.5 + 2.5 / |p_new|, and -0.5 gives 1.5 -
// 0.5 / |p_new|. A clamp in the engine would make both cases fail.
INSTANTIATE_TEST_SUITE_P(
    Inputs, EngineStepExact,
    testing::Values(
        StepCase{{0.31, -0.52, 0.47, 0.64}, {0.013, -0.021, 0.008, 0.017}, 0.037, 0.23, 0.41},
        StepCase{{2.5, 1.75, -3.25, 0.5}, {0.2, 0.1, -0.3, 0.05}, 0.11, -0.6, 1.0},
        // mix is not clamped to [0, 1]
        StepCase{{-0.7, 0.2, 0.9, -0.1}, {0.0, 0.0, 0.0, 0.0}, 0.05, 1.3, 2.5},
        StepCase{{0.1, 0.2, 0.3, 0.4}, {-0.05, 0.0, 0.02, 0.0}, 0.3, 0.0, -0.5},
        // Large steps from small positions, so that the force's last bits reach the result.
        StepCase{{0.013, -0.007, 0.021, 0.011}, {0.37, -0.29, 0.53, 0.17}, 1.7, 0.83, 0.0},
        StepCase{{0.0031, 0.0047, -0.0029, 0.0011}, {0.61, 0.43, -0.77, 0.19}, 2.3, 3.1, 0.6}));

// Many generic inputs, so that any change in the order of the sums shows in some last bit.
// The draws need not be portable: the reference is computed from the same draws.
TEST(EngineStepExactRandom, MatchesTheFormulasBitForBit) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    // Used for eta and gamma, which stay at 0.2 or more so that the force keeps a real weight in
    // the result.
    std::uniform_real_distribution<double> size(0.2, 3.0);
    const auto draw_rows = [&] {
        Rows m{};
        for (auto& row : m) {
            for (double& e : row)
                e = entry(rng);
        }
        return m;
    };
    const auto draw_vec = [&] { return Vec{entry(rng), entry(rng), entry(rng), entry(rng)}; };
    const PolerEngine engine = PolerEngine::initDefault();
    for (int i = 0; i < 300; ++i) {
        const Rows D = draw_rows(), J = draw_rows(), Jc = draw_rows();
        const Vec p = draw_vec(), g = draw_vec();
        // mix is drawn from [-1, 1), so negative mixes are exercised too.
        const double eta = size(rng), gamma = size(rng), mix = entry(rng);
        const HomVec4 got = engine.step(vec(p), PGL4::fromRowMajor(D), PGL4::fromRowMajor(J),
                                        vec(g), PGL4::fromRowMajor(Jc), eta, gamma, mix);
        ASSERT_TRUE(sameBits(vec(referenceStep(p, D, J, g, Jc, eta, gamma, mix)), got))
            << "draw " << i;
    }
}

TEST(EngineInit, DeltaIsTheNearestDoubleToTenToTheMinusTen) {
    // Bits are compared because a delta computed at run time, for instance by repeated division,
    // could miss the literal by one last place.
    EXPECT_TRUE(sameBits(1e-10, PolerEngine::initDefault().delta));
}

TEST(EngineDissipator, IsLTimesLTransposed) {
    const PGL4 L =
        PGL4::fromRowMajor({{{1, 0, 0, 0}, {0.5, 1, 0, 0}, {0.3, 0.2, 1, 0}, {0.1, 0.1, 0.1, 1}}});
    const PGL4 D = PolerEngine::initDefault().computeDissipator(L);
    const Rows expected = {{{1, 0.5, 0.3, 0.1},
                            {0.5, 1.25, 0.35, 0.15},
                            {0.3, 0.35, 1.13, 0.15},
                            {0.1, 0.15, 0.15, 1.03}}};
    // Entry (1, 1) is 0.5² + 1² = 1.25 and (3, 3) is 3 * 0.1² + 1 = 1.03. Decimals such as 0.3 are
    // not exact in binary, hence the tolerance. The symmetry is still exact, since (i, j) and (j,
    // i) sum the same products in the same order.
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_NEAR(D.get(i, j), expected[i][j], 1e-15) << "(" << i << ", " << j << ")";
            EXPECT_TRUE(sameBits(D.get(i, j), D.get(j, i)));
        }
    }
    EXPECT_EQ(D.get(0, 0), 1.0);  // L^T L would give 1.35
}

TEST(EngineResonance, IsAMinusATransposedExactly) {
    const PGL4 A =
        PGL4::fromRowMajor({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}});
    const PGL4 expected =
        PGL4::fromRowMajor({{{0, -3, -6, -9}, {3, 0, -3, -6}, {6, 3, 0, -3}, {9, 6, 3, 0}}});
    const PGL4 J = PolerEngine::initDefault().computeResonanceMatrix(A);
    // Small integers subtract without rounding, so plain equality is right: entry (0, 1) is 2 - 5
    // = -3 and (1, 0) is 5 - 2 = 3.
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(J.data[i], expected.data[i]) << i;
}

TEST(EngineStep, NoStepAndNoMixReturnsThePosition) {
    const HomVec4 p = HomVec4::init(0.31, -0.52, 0.47, 0.64);
    // With eta = 0 nothing is subtracted from p, and with mix = 0 the scale is exactly 1. The
    // large gradient and gamma = 0.9 would show at once if the force leaked through.
    const HomVec4 r = PolerEngine::initDefault().step(
        p, PGL4::fromRowMajor(kD), PGL4::fromRowMajor(kJ), HomVec4::init(5, -7, 11, 13),
        PGL4::fromRowMajor(kJc), 0.0, 0.9, 0.0);
    EXPECT_EQ(r.x, p.x);
    EXPECT_EQ(r.y, p.y);
    EXPECT_EQ(r.z, p.z);
    EXPECT_EQ(r.w, p.w);
}

TEST(EngineStep, ZeroJcProjectsWithTheIdentity) {
    const Vec p = {0.31, -0.52, 0.47, 0.64};
    const Vec g = {0.013, -0.021, 0.008, 0.017};
    const double eta = 0.037, gamma = 0.23;
    const Vec Dp = times(kD, p);
    const Vec Jp = times(kJ, p);
    Vec expected{};
    // The projection is left out on purpose: a zero Jc removes no direction, so Pi must be the
    // identity to the last bit for this to match.
    for (std::size_t k = 0; k < 4; ++k) {
        expected[k] = p[k] - eta * ((Dp[k] + gamma * Jp[k]) + g[k]);
    }
    const HomVec4 r =
        PolerEngine::initDefault().step(vec(p), PGL4::fromRowMajor(kD), PGL4::fromRowMajor(kJ),
                                        vec(g), PGL4::init({}), eta, gamma, 0.0);
    EXPECT_TRUE(sameBits(vec(expected), r));
}

class EngineStepFullMix : public testing::TestWithParam<Vec> {};

TEST_P(EngineStepFullMix, LandsOnTheUnitSphere) {
    const HomVec4 r = PolerEngine::initDefault().step(
        vec(GetParam()), PGL4::fromRowMajor(kD), PGL4::fromRowMajor(kJ),
        HomVec4::init(0.01, 0.02, -0.03, 0.04), PGL4::fromRowMajor(kJc), 0.05, 0.2, 1.0);
    // At mix = 1 the scale is the inverse root alone, so the length can miss 1 only by that
    // routine's error and rounding.
    EXPECT_NEAR(r.norm(), 1.0, 1e-10);
}

// The starting lengths run from 0.0025 to about 148, so the inverse root is tried well away from 1
// in both directions.
INSTANTIATE_TEST_SUITE_P(Positions, EngineStepFullMix,
                         testing::Values(Vec{0.31, -0.52, 0.47, 0.64}, Vec{120.0, -80.0, 33.0, 7.0},
                                         Vec{1e-3, 2e-3, -5e-4, 1e-3}));

class EngineStepZero : public testing::TestWithParam<double> {};

// The norm is zero here, so the inverse root of zero must come back finite: an infinite one would
// make infinity * 0 = NaN, even at mix = 0.
TEST_P(EngineStepZero, ZeroPositionAndGradientStayZero) {
    const HomVec4 r = PolerEngine::initDefault().step(
        HomVec4::init(0, 0, 0, 0), PGL4::fromRowMajor(kD), PGL4::fromRowMajor(kJ),
        HomVec4::init(0, 0, 0, 0), PGL4::fromRowMajor(kJc), 0.05, 0.2, GetParam());
    // EXPECT_EQ accepts -0.0 as well, which negative mixes may produce.
    EXPECT_EQ(r.x, 0.0);
    EXPECT_EQ(r.y, 0.0);
    EXPECT_EQ(r.z, 0.0);
    EXPECT_EQ(r.w, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Mixes, EngineStepZero, testing::Values(0.0, 0.1, 1.0, 2.5, -3.0));

TEST(EngineStep, ZeroDeltaWithZeroJcIsNaN) {
    // The default delta turns the same zero Jc into an identity projector; without delta the step
    // reports the failure as NaN in every component and does not stop.
    const HomVec4 r = PolerEngine{0.0}.stepSimple(
        HomVec4::init(0.1, 0.2, 0.3, 0.4), PGL4::fromRowMajor(kJ), PGL4::init({}), 0.01, 0.1, 0.1);
    EXPECT_TRUE(std::isnan(r.x) && std::isnan(r.y) && std::isnan(r.z) && std::isnan(r.w));
}

TEST(EngineStep, NaNPositionGivesNaNEverywhere) {
    const HomVec4 r = PolerEngine::initDefault().stepSimple(
        HomVec4::init(std::numeric_limits<double>::quiet_NaN(), 0.2, 0.3, 0.4),
        PGL4::fromRowMajor(kJ), PGL4::fromRowMajor(kJc), 0.01, 0.1, 0.1);
    // One NaN in x is enough: the identity dissipator multiplies it by 0 in the other rows, and 0
    // * NaN is NaN, so no component of the force stays a number.
    EXPECT_TRUE(std::isnan(r.x) && std::isnan(r.y) && std::isnan(r.z) && std::isnan(r.w));
}

TEST(EngineStepSimple, IsTheStepWithIdentityDissipatorAndNoGradient) {
    const PolerEngine engine = PolerEngine::initDefault();
    const HomVec4 p = HomVec4::init(0.31, -0.52, 0.47, 0.64);
    const PGL4 J = PGL4::fromRowMajor(kJ);
    const PGL4 Jc = PGL4::fromRowMajor(kJc);
    // With D the identity D p is p itself, and a zero gradient adds nothing, so stepSimple may
    // skip that work but must keep the order of the remaining operations.
    EXPECT_TRUE(sameBits(
        engine.step(p, PGL4::identity(), J, HomVec4::init(0, 0, 0, 0), Jc, 0.037, 0.23, 0.41),
        engine.stepSimple(p, J, Jc, 0.037, 0.23, 0.41)));
}

// The inputs of the engine's finite-result self-check, with what they must give.
TEST(EngineStepSimple, SelfCheckInputs) {
    const PolerEngine engine = PolerEngine::initDefault();
    const HomVec4 p = HomVec4::init(0.5, 0.3, 0.2, 0.8).normalize();
    const PGL4 A =
        PGL4::fromRowMajor({{{0, 0, 0, 0.1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-0.1, 0, 0, 0}}});
    const PGL4 J = engine.computeResonanceMatrix(A);
    // J is A - Aᵀ, which doubles an antisymmetric A: 0.1 - (-0.1) = 0.2.
    EXPECT_EQ(J.get(0, 3), 0.2);
    EXPECT_EQ(J.get(3, 0), -0.2);

    // A also serves as Jc; its only nonzero rows span the x and w directions, which are therefore
    // the ones the projector takes out.
    const HomVec4 r = engine.stepSimple(p, J, A, 0.01, 0.1, 0.1);
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) &&
                std::isfinite(r.w));
    EXPECT_TRUE(sameBits(vec(referenceStep({p.x, p.y, p.z, p.w}, rowsOf(PGL4::identity()),
                                           rowsOf(J), {0, 0, 0, 0}, rowsOf(A), 0.01, 0.1, 0.1)),
                         r));

    // Pi removes the x and w components of the force: x and w keep their ratio, while y and
    // z shrink by 0.99 against them; the scale is slightly above 1.
    EXPECT_NEAR(r.x / r.w, p.x / p.w, 1e-9);
    // J has no y or z entries and D is the identity, so the force on y is y itself and the step
    // leaves y - 0.01 * y = 0.99 * y. Dividing by x cancels the common scale.
    EXPECT_NEAR(r.y / r.x, 0.99 * p.y / p.x, 1e-9);
    EXPECT_NEAR(r.z / r.x, 0.99 * p.z / p.x, 1e-9);
    EXPECT_GT(r.x, p.x);
    EXPECT_GT(r.w, p.w);
    // By hand, |p_new|² = (0.89 + 0.9801 * 0.13) / 1.02, so |p_new| is about 0.99873, and the mix
    // pulls it a tenth of the way to 1: 0.9 * 0.99873 + 0.1 = 0.99886.
    EXPECT_LT(r.norm(), 1.0);
    EXPECT_GT(r.norm(), 0.998);
}

}  // namespace
