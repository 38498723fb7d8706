/*
 * Checks how EndogenousFlow builds its motion matrix and applies it to a VyraNode. flowMatrix
 * turns three rates and a time step into one matrix, step multiplies the node's config by it from
 * the left, and traversePi1 does the same with a fixed rotation, 100 times per loop. The node
 * carries two counters: step advances path_steps and step_count, traversePi1 advances path_steps
 * alone, and step_count decides when step renormalises. Many expectations repeat the
 * multiplications in the same order and compare bits, so even a mathematically neutral reordering
 * in the library can fail here.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "bit_compare.hpp"
#include "vyra_kernel/constants.hpp"
#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_poler/endogenous_flow.hpp"

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_poler::EndogenousFlow;
using vyra_poler::VyraNode;
using vyra_test::sameBits;

constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// The pi_1 step is fixed when the program is built and must be these doubles.
static_assert(vyra_poler::PI1_STEPS_PER_LOOP == 100);
static_assert(vyra_poler::PI1_STEP_DT == 0.01);
static_assert(vyra_poler::PI1_STEP_ANGLE == 0.031415926535897934);
static_assert(vyra_poler::PI1_STEP_COS == 0.9995065603657316);
static_assert(vyra_poler::PI1_STEP_SIN == 0.03141075907812829);
// The matrix data runs column by column, index = row + 4 * column, so 3 is row 3 of column 0 and
// 12 is row 0 of column 3. Swapping the two signs would turn the loop the other way.
static_assert(vyra_poler::PI1_STEP_ROTATION.data[0] == vyra_poler::PI1_STEP_COS);
static_assert(vyra_poler::PI1_STEP_ROTATION.data[3] == -vyra_poler::PI1_STEP_SIN);  // (3, 0)
static_assert(vyra_poler::PI1_STEP_ROTATION.data[12] == vyra_poler::PI1_STEP_SIN);  // (0, 3)

TEST(FlowInit, DefaultRates) {
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    EXPECT_EQ(flow.omega, 0.1);
    EXPECT_EQ(flow.phi, 0.05);
    EXPECT_EQ(flow.psi, 0.02);
}

struct FlowMatrixCase {
    EndogenousFlow flow;
    double dt;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const FlowMatrixCase& c, std::ostream* os) {
    *os << "rates (" << c.flow.omega << ", " << c.flow.phi << ", " << c.flow.psi << "), dt "
        << c.dt;
}

class FlowMatrixAtZero : public testing::TestWithParam<FlowMatrixCase> {};

// A zero time step must leave no trace, not even a signed zero. With dt -0.0, or with the rate
// -5.0 times 0.0, an angle is -0.0 and so is its sine, yet the off-diagonal entries still have to
// come out as the +0.0 of the identity. The rate 1e300 shows that a huge finite rate still gives a
// zero angle.
TEST_P(FlowMatrixAtZero, IsExactlyTheIdentity) {
    const auto [flow, dt] = GetParam();
    EXPECT_TRUE(sameBits(PGL4::identity(), flow.flowMatrix(dt)));
}

INSTANTIATE_TEST_SUITE_P(Flows, FlowMatrixAtZero,
                         testing::Values(FlowMatrixCase{EndogenousFlow::initDefault(), 0.0},
                                         FlowMatrixCase{EndogenousFlow::initDefault(), -0.0},
                                         FlowMatrixCase{EndogenousFlow{1, 2, 3}, 0.0},
                                         FlowMatrixCase{EndogenousFlow{-5.0, 0.3, 1e300}, 0.0}));

class FlowMatrixClosedForm : public testing::TestWithParam<FlowMatrixCase> {};

// Each entry of (Rxy Rzw) Rxz is a single product or a copied value, so the closed form
// must come out bit for bit; zero entries only need to be zero.
TEST_P(FlowMatrixClosedForm, MatchesBitForBit) {
    const auto [flow, dt] = GetParam();
    // The reference uses the library's own sine and cosine, because std::sin and std::cos may
    // differ in the last bit. The angle is likewise formed as rate * dt before the call.
    const double co = vyra_kernel::crCos(flow.omega * dt), so = vyra_kernel::crSin(flow.omega * dt);
    const double cp = vyra_kernel::crCos(flow.phi * dt), sp = vyra_kernel::crSin(flow.phi * dt);
    const double cs = vyra_kernel::crCos(flow.psi * dt), ss = vyra_kernel::crSin(flow.psi * dt);
    const double expected[4][4] = {
        {co * cs, -so, -(co * ss), 0.0},
        {so * cs, co, -(so * ss), 0.0},
        {cp * ss, 0.0, cp * cs, -sp},
        {sp * ss, 0.0, sp * cs, cp},
    };
    const PGL4 m = flow.flowMatrix(dt);
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            // EXPECT_EQ takes -0.0 and 0.0 as equal, which is the leniency wanted for the zero
            // entries. The other branch compares bits and would reject a wrong sign of zero.
            if (expected[r][c] == 0.0) {
                EXPECT_EQ(m.get(r, c), 0.0) << "(" << r << ", " << c << ")";
            } else {
                EXPECT_TRUE(vyra_test::sameBits(expected[r][c], m.get(r, c)))
                    << "(" << r << ", " << c << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Flows, FlowMatrixClosedForm,
                         testing::Values(FlowMatrixCase{EndogenousFlow::initDefault(), 1.0},
                                         FlowMatrixCase{EndogenousFlow::initDefault(), -2.5},
                                         FlowMatrixCase{EndogenousFlow{0.7, -1.3, 2.1}, 0.37}));

TEST(FlowMatrix, DefaultAtOneHasTheNamedEntries) {
    const PGL4 m = EndogenousFlow::initDefault().flowMatrix(1.0);
    EXPECT_TRUE(sameBits(-vyra_kernel::crSin(0.1), m.get(0, 1)));
    EXPECT_TRUE(sameBits(vyra_kernel::crSin(0.05) * vyra_kernel::crSin(0.02), m.get(3, 0)));
}

TEST(FlowMatrix, NonFiniteTimeStepSpreads) {
    // 0.1 times infinity is infinity, whose cosine is NaN, and entry (0, 0) is a product with that
    // cosine. The flow is expected to pass the NaN on instead of replacing it.
    const PGL4 m =
        EndogenousFlow::initDefault().flowMatrix(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(m.get(0, 0)));
}

TEST(FlowStep, FirstStepFromAFreshNode) {
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    VyraNode node = VyraNode::init(HomVec4::init(0.5, 0.3, 0.2, 0.8));
    flow.step(node, 0.25);
    // A fresh node holds the identity, so one step leaves the flow matrix itself in config, bit
    // for bit. The count is then 1, which is no multiple of 100, so no renormalisation alters it.
    EXPECT_TRUE(sameBits(flow.flowMatrix(0.25), node.config));
    EXPECT_EQ(node.step_count, 1u);
    EXPECT_EQ(node.path_steps, 1);
}

// A configuration of determinant 8 makes every renormalisation visible.
PGL4 scaledConfig() {
    return vyra_kernel::pglScale(2.0, 2.0, 2.0);
}

TEST(FlowStep, RenormalisesFirstAtTheHundredthStep) {
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    // The flow matrix is a product of rotations with determinant 1, so the determinant stays near
    // 8 through step 99. It drops to 1 only when step 100 renormalises.
    const PGL4 f = flow.flowMatrix(0.3);
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 0.0, 0.0, 0.0));
    node.config = scaledConfig();
    PGL4 expected = node.config;
    for (std::uint32_t i = 1; i <= 100; ++i) {
        flow.step(node, 0.3);
        expected = PGL4::mul(f, expected);
        // Normalising comes after the multiplication of the same step. Doing it before would give
        // other bits at step 100.
        if (i == 100) expected = expected.normalizeDet();
        ASSERT_TRUE(sameBits(expected, node.config)) << "after step " << i;
    }
    EXPECT_NEAR(node.config.det(), 1.0, 1e-12);
}

// The count before one step, the count after it, and whether that step renormalises. The updated
// count decides: 0 is a multiple of 100, but a step from 0 lands on 1 and does not renormalise,
// whereas 99 lands on 100 and does.
struct StepCountCase {
    std::uint32_t before;
    std::uint32_t after;
    bool renormalised;
};

void PrintTo(const StepCountCase& c, std::ostream* os) {
    *os << c.before;
}

class FlowStepCount : public testing::TestWithParam<StepCountCase> {};

// step_count saturates; a saturated count (4294967295, 95 mod 100) never renormalises.
TEST_P(FlowStepCount, AdvancesAndRenormalisesOnMultiplesOfRenormEvery) {
    const StepCountCase c = GetParam();
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 0.0, 0.0, 0.0));
    node.config = scaledConfig();
    // Setting the counter directly reaches the upper end of its range without billions of steps.
    // 4294967199 advances to 4294967200, the last multiple of 100 that fits into 32 bits.
    node.step_count = c.before;
    flow.step(node, 0.3);
    PGL4 expected = PGL4::mul(flow.flowMatrix(0.3), scaledConfig());
    if (c.renormalised) expected = expected.normalizeDet();
    EXPECT_EQ(node.step_count, c.after);
    EXPECT_TRUE(sameBits(expected, node.config));
}

INSTANTIATE_TEST_SUITE_P(Counts, FlowStepCount,
                         testing::Values(StepCountCase{0, 1, false}, StepCountCase{98, 99, false},
                                         StepCountCase{99, 100, true},
                                         StepCountCase{100, 101, false},
                                         StepCountCase{199, 200, true},
                                         StepCountCase{4294967199u, 4294967200u, true},
                                         StepCountCase{kMax32 - 1, kMax32, false},
                                         StepCountCase{kMax32, kMax32, false}));

struct PathStepsCase {
    std::int64_t before;
    std::int64_t after;
};

void PrintTo(const PathStepsCase& c, std::ostream* os) {
    *os << c.before;
}

class FlowStepPathSteps : public testing::TestWithParam<PathStepsCase> {};

// path_steps is signed and stops at its maximum instead of wrapping to a negative value, which
// would also change its parity. The matrix check shows that config still moves when the counter
// cannot.
TEST_P(FlowStepPathSteps, AdvancesAndSaturates) {
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 0.0, 0.0, 0.0));
    node.path_steps = GetParam().before;
    EndogenousFlow::initDefault().step(node, 0.5);
    EXPECT_EQ(node.path_steps, GetParam().after);
    EXPECT_TRUE(sameBits(EndogenousFlow::initDefault().flowMatrix(0.5), node.config));
}

INSTANTIATE_TEST_SUITE_P(Counts, FlowStepPathSteps,
                         testing::Values(PathStepsCase{-1, 0}, PathStepsCase{41, 42},
                                         PathStepsCase{kMax64 - 1, kMax64},
                                         PathStepsCase{kMax64, kMax64}));

TEST(TraversePi1, StepRotationIsBuiltRowByRow) {
    const double ct = vyra_poler::PI1_STEP_COS, st = vyra_poler::PI1_STEP_SIN;
    const PGL4 rows = PGL4::fromRowMajor(
        {{{ct, 0.0, 0.0, st}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {-st, 0.0, 0.0, ct}}});
    EXPECT_TRUE(sameBits(rows, vyra_poler::PI1_STEP_ROTATION));
    // The build-time cosine and sine agree with the run-time library.
    volatile double theta = std::numbers::pi * 0.01;
    // Reading theta from a volatile forces both calls to happen at run time, so two separate
    // evaluations are compared and not one constant with itself.
    EXPECT_TRUE(sameBits(vyra_kernel::crCos(theta), ct));
    EXPECT_TRUE(sameBits(vyra_kernel::crSin(theta), st));
}

TEST(TraversePi1, ZeroLoopsChangeNothing) {
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 0.0, 0.0, 0.0));
    node.config = scaledConfig();
    // Counters other than zero show that a traversal of zero loops neither advances nor resets
    // them.
    node.path_steps = 7;
    node.step_count = 3;
    EndogenousFlow::initDefault().traversePi1(node, 0);
    EXPECT_TRUE(sameBits(scaledConfig(), node.config));
    EXPECT_EQ(node.path_steps, 7);
    EXPECT_EQ(node.step_count, 3u);
}

// Multiplies once per step on purpose. A single rotation by the whole angle would be closer to the
// exact result but would lack the accumulated rounding that the bitwise comparisons expect.
PGL4 rotatedBySteps(PGL4 config, int steps) {
    for (int i = 0; i < steps; ++i)
        config = PGL4::mul(vyra_poler::PI1_STEP_ROTATION, config);
    return config;
}

TEST(TraversePi1, OneLoopIsAHalfTurnInTheXWPlane) {
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 0.0, 0.0, 0.0));
    node.step_count = 99;  // would renormalise on the next flow step; traversal must not
    EndogenousFlow::initDefault().traversePi1(node, 1);

    // One loop is 100 steps of 0.01 pi, an angle of pi in all, hence the -1 at (0, 0) and (3, 3).
    // The y and z axes lie outside the plane of rotation and stay exactly 1.
    EXPECT_EQ(node.path_steps, 100);
    EXPECT_EQ(node.step_count, 99u);
    EXPECT_TRUE(sameBits(rotatedBySteps(PGL4::identity(), 100), node.config));

    const PGL4& m = node.config;
    EXPECT_NEAR(m.get(0, 0), -1.0, 1e-14);
    EXPECT_NEAR(m.get(3, 3), -1.0, 1e-14);
    EXPECT_LT(std::fabs(m.get(0, 3)), 1e-15);
    EXPECT_LT(std::fabs(m.get(3, 0)), 1e-15);
    EXPECT_LT(m.get(0, 3) * m.get(3, 0), 0.0);  // opposite signs, neither zero
    EXPECT_EQ(m.get(1, 1), 1.0);
    EXPECT_EQ(m.get(2, 2), 1.0);

    // The seed (1, 0, 0, 0) picks out the first column of config, so the position is about (-1, 0,
    // 0, 0). That is the same projective point as the seed, but the sign is kept.
    const HomVec4 pos = node.position();
    EXPECT_NEAR(pos.x, -1.0, 1e-14);
    EXPECT_LT(std::fabs(pos.w), 1e-15);
}

TEST(TraversePi1, TwoLoopsComeBack) {
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 0.0, 0.0, 0.0));
    // 200 steps add up to an angle of 2 pi, which brings back the sign as well. The bound on w is
    // twice that of one loop, as the rounding has had twice as many steps to build up.
    EndogenousFlow::initDefault().traversePi1(node, 2);
    EXPECT_EQ(node.path_steps, 200);
    EXPECT_EQ(node.step_count, 0u);
    EXPECT_TRUE(sameBits(rotatedBySteps(PGL4::identity(), 200), node.config));
    EXPECT_NEAR(node.config.get(0, 0), 1.0, 1e-14);
    const HomVec4 pos = node.position();
    EXPECT_NEAR(pos.x, 1.0, 1e-14);
    EXPECT_LT(std::fabs(pos.w), 2e-15);
}

TEST(TraversePi1, ReadsNoFlowParameter) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 0.0, 0.0, 0.0));
    // A NaN rate that entered any product would spread into config and break the bitwise match, so
    // the match proves that the rates are left alone.
    EndogenousFlow{nan, nan, nan}.traversePi1(node, 1);
    EXPECT_TRUE(sameBits(rotatedBySteps(PGL4::identity(), 100), node.config));
}

// Huge n_loops are not run here; the saturation of path_steps is reached from a node whose
// counter starts near the limit.
TEST(TraversePi1, PathStepsSaturateWhileTheConfigurationKeepsTurning) {
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 0.0, 0.0, 0.0));
    // The counter has room for 50 more steps and the loop brings 100, so it must stop at the
    // maximum. All 100 rotations still have to be applied.
    node.path_steps = kMax64 - 50;
    EndogenousFlow::initDefault().traversePi1(node, 1);
    EXPECT_EQ(node.path_steps, kMax64);
    EXPECT_TRUE(sameBits(rotatedBySteps(PGL4::identity(), 100), node.config));
}

TEST(TraversePi1, NegativePathStepsCountUp) {
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 0.0, 0.0, 0.0));
    // The addition is plain below zero: -150 + 100 = -50, with no clamp at 0.
    node.path_steps = -150;
    EndogenousFlow::initDefault().traversePi1(node, 1);
    EXPECT_EQ(node.path_steps, -50);
}

}  // namespace
