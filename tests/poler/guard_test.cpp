/*
 * Checks the parity rule of Z2ZGuard and what follows from it. classify reduces a signed step
 * count to class 0 or 1, apply uses such a class to either return a point untouched or multiply it
 * by the generator, and isForeign and two of the antiviruses flags report the odd class. verify
 * looks at the stored matrices instead and asks whether the generator squares to the identity
 * without being the identity. The extreme integers, signed zeros, infinities and NaN in the tables
 * pin down behaviour that ordinary inputs would not reveal.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "bit_compare.hpp"
#include "vyra_poler/z2z_guard.hpp"

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_poler::Z2ZGuard;
using vyra_test::sameBits;

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// classify and isForeign never read the guard and are usable in constant expressions.
constexpr Z2ZGuard kGuard{};
static_assert(kGuard.classify(0) == 0);
static_assert(kGuard.classify(101) == 1);
// In C++ the remainder -1 % 2 is -1, so a bare remainder would give a third value for odd negative
// counts. The class has to be 1 here. The smallest 64-bit integer is even and the largest is odd,
// and neither may overflow on the way.
static_assert(kGuard.classify(-1) == 1);
static_assert(kGuard.classify(-2) == 0);
static_assert(kGuard.classify(kMin64) == 0);
static_assert(kGuard.classify(kMax64) == 1);
static_assert(!kGuard.isForeign(2) && kGuard.isForeign(3) && kGuard.isForeign(-3));

struct ParityCase {
    std::int64_t path_steps;
    vyra_poler::PathClass expected;
};

void PrintTo(const ParityCase& c, std::ostream* os) {
    *os << c.path_steps;
}

class GuardParity : public testing::TestWithParam<ParityCase> {};

TEST_P(GuardParity, ClassifyIsFlooredParityAndIsForeignAgrees) {
    const Z2ZGuard guard = Z2ZGuard::init();
    const ParityCase c = GetParam();
    EXPECT_EQ(guard.classify(c.path_steps), c.expected);
    // A count is foreign exactly when its class is 1, so both answers are checked against the same
    // expected value and cannot drift apart.
    EXPECT_EQ(guard.isForeign(c.path_steps), c.expected == 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, GuardParity,
                         testing::Values(ParityCase{0, 0}, ParityCase{2, 0}, ParityCase{100, 0},
                                         ParityCase{1, 1}, ParityCase{3, 1}, ParityCase{101, 1},
                                         ParityCase{-1, 1}, ParityCase{-2, 0}, ParityCase{-3, 1},
                                         ParityCase{kMin64, 0}, ParityCase{kMin64 + 1, 1},
                                         ParityCase{kMax64, 1}, ParityCase{kMax64 - 1, 0}));

// The comparison includes the signs of the zeros, so every off-diagonal entry has to be +0.0. A
// generator computed by negating a whole matrix would put -0.0 there and fail.
TEST(GuardInit, HoldsGeneratorAndIdentityBitForBit) {
    const Z2ZGuard guard = Z2ZGuard::init();
    EXPECT_TRUE(sameBits(PGL4::fromRowMajor({{{-1.0, 0.0, 0.0, 0.0},
                                              {0.0, -1.0, 0.0, 0.0},
                                              {0.0, 0.0, -1.0, 0.0},
                                              {0.0, 0.0, 0.0, 1.0}}}),
                         guard.generator));
    EXPECT_TRUE(sameBits(PGL4::identity(), guard.identity));
}

// Describes a generator that is diagonal except for one entry, which is enough to steer each of
// the two conditions of verify separately.
struct VerifyCase {
    const char* name;
    std::array<double, 4> diagonal;
    double entry01;  // an off-diagonal perturbation at row 0, column 1
    bool expected;
};

void PrintTo(const VerifyCase& c, std::ostream* os) {
    *os << c.name;
}

class GuardVerify : public testing::TestWithParam<VerifyCase> {};

TEST_P(GuardVerify, ChecksInvolutionAndNotIdentity) {
    const VerifyCase c = GetParam();
    // Only the generator is replaced. The guard keeps the identity from init, so the outcome
    // depends on the generator under test.
    Z2ZGuard guard = Z2ZGuard::init();
    guard.generator = PGL4::fromRowMajor({{{c.diagonal[0], c.entry01, 0.0, 0.0},
                                           {0.0, c.diagonal[1], 0.0, 0.0},
                                           {0.0, 0.0, c.diagonal[2], 0.0},
                                           {0.0, 0.0, 0.0, c.diagonal[3]}}});
    // Both conditions must hold. Twice the identity fails the first, since its square is 4 on the
    // diagonal. The identity passes the first and fails the second. In the all_nan_but_one case
    // each entry of g is NaN or equal to that of the identity, so g counts as the identity and the
    // result is false.
    EXPECT_EQ(guard.verify(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Generators, GuardVerify,
    testing::Values(VerifyCase{"standard", {-1, -1, -1, 1}, 0.0, true},
                    VerifyCase{"identity", {1, 1, 1, 1}, 0.0, false},
                    VerifyCase{"twice_identity", {2, 2, 2, 2}, 0.0, false},
                    VerifyCase{"other_involution", {1, -1, 1, 1}, 0.0, true},
                    // Within 1e-10 of I counts as I.
                    VerifyCase{"nearly_identity", {1, 1, 1, 1}, 3e-11, false},
                    // g*g has -2 * entry01 at (0,1): 0.8e-10 is within, 1.2e-10 is not.
                    VerifyCase{"square_within_tolerance", {-1, -1, -1, 1}, 4e-11, true},
                    // Exactly 1e-10 off is not a mismatch: the comparison is strict.
                    VerifyCase{"square_at_tolerance", {-1, -1, -1, 1}, 5e-11, true},
                    VerifyCase{"square_outside_tolerance", {-1, -1, -1, 1}, 6e-11, false},
                    // A NaN entry is never a mismatch, in g*g nor in g.
                    VerifyCase{"nan_entry", {-1, -1, -1, kNaN}, 0.0, true},
                    VerifyCase{"all_nan_but_one", {1, kNaN, kNaN, kNaN}, kNaN, false}),
    [](const testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.name); });

TEST(GuardApply, TrivialClassReturnsThePointBitForBit) {
    const Z2ZGuard guard = Z2ZGuard::init();
    // These components would not survive a multiplication by the identity matrix: the sum would
    // turn -0.0 into +0.0, and 0 * infinity would put NaN into the other coordinates. The trivial
    // class must therefore return the point without any arithmetic.
    const HomVec4 v = HomVec4::init(-0.0, kInf, -kNaN, 4.0);
    EXPECT_TRUE(sameBits(v, guard.apply(v, 0)));
    EXPECT_TRUE(sameBits(v, guard.apply(v, 2)));  // classes count modulo 2
}

struct ApplyCase {
    HomVec4 v;
    HomVec4 expected;  // compared bit for bit, so +0 and -0 differ
};

void PrintTo(const ApplyCase& c, std::ostream* os) {
    vyra_kernel::PrintTo(c.v, os);
}

class GuardApplyNontrivial : public testing::TestWithParam<ApplyCase> {};

// Negating x, y and z directly would be the obvious shortcut, but it gives different results at
// the edges. For x = 0 the shortcut yields -0.0, while the full sum is 0 + (-1 * 0) + ... = +0.0.
// An infinite x would leave the other coordinates finite instead of NaN.
TEST_P(GuardApplyNontrivial, IsTheFullMatrixProduct) {
    const Z2ZGuard guard = Z2ZGuard::init();
    const ApplyCase c = GetParam();
    const HomVec4 r = guard.apply(c.v, 1);
    const double got[4] = {r.x, r.y, r.z, r.w};
    const double want[4] = {c.expected.x, c.expected.y, c.expected.z, c.expected.w};
    for (int i = 0; i < 4; ++i) {
        // NaN results are compared only as NaN, because the sign and payload that arithmetic gives
        // them are not fixed. Everything else, including the sign of zero, is compared by bits.
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << "component " << i;
        } else {
            EXPECT_TRUE(sameBits(want[i], got[i])) << "component " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, GuardApplyNontrivial,
    testing::Values(ApplyCase{{1, 2, 3, 4}, {-1, -2, -3, 4}},
                    // Each coordinate is a sum from +0 of all four products: zeros come out +0.
                    ApplyCase{{0, -0.0, 0, -0.0}, {0, 0, 0, 0}},
                    ApplyCase{{-0.0, 5, 0, 1}, {0, -5, 0, 1}},
                    // 0 * inf is NaN in the three other coordinates.
                    ApplyCase{{kInf, 1, 2, 3}, {-kInf, kNaN, kNaN, kNaN}},
                    ApplyCase{{1, 2, 3, -kInf}, {kNaN, kNaN, kNaN, -kInf}}));

// Two inputs and the three flags they should produce. The first two flags follow the parity of
// path_steps, the third follows memory_pages alone.
struct AntivirusCase {
    std::int64_t path_steps;
    std::uint32_t memory_pages;
    bool topological, orientational, compactness;
};

void PrintTo(const AntivirusCase& c, std::ostream* os) {
    *os << c.path_steps << " steps, " << c.memory_pages << " pages";
}

class GuardAntiviruses : public testing::TestWithParam<AntivirusCase> {};

TEST_P(GuardAntiviruses, FlagsFollowParityAndPageLimit) {
    const Z2ZGuard guard = Z2ZGuard::init();
    const AntivirusCase c = GetParam();
    // The page limit is exclusive: 1000 pages raise nothing and 1001 raise compactness. The inputs
    // do not influence each other, as -1 steps with 0 pages raise only the parity flags, and the
    // even minimum count with the largest page number raises only compactness.
    const Z2ZGuard::KroneAntivirus av = guard.antiviruses(c.path_steps, c.memory_pages);
    EXPECT_EQ(av.topological, c.topological);
    EXPECT_EQ(av.orientational, c.orientational);
    EXPECT_EQ(av.compactness, c.compactness);
}

INSTANTIATE_TEST_SUITE_P(Verdicts, GuardAntiviruses,
                         testing::Values(AntivirusCase{2, 500, false, false, false},
                                         AntivirusCase{1, 2000, true, true, true},
                                         AntivirusCase{0, 1000, false, false, false},
                                         AntivirusCase{0, 1001, false, false, true},
                                         AntivirusCase{-1, 0, true, true, false},
                                         AntivirusCase{kMin64,
                                                       std::numeric_limits<std::uint32_t>::max(),
                                                       false, false, true}));

}  // namespace
