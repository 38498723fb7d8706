// The library's out-of-line copies of the run-time bodies (linked_bodies.cpp), which every
// program built with FMA or off x86-64 calls, against the inline bodies this test compiles:
// one source, two compilations, the same bits (NaNs as one class).
#include <gtest/gtest.h>

#include "sample_values.hpp"
#include "vyra_kernel/detail/body_declarations.hpp"
#include "vyra_kernel/detail/homvec4_bodies.hpp"
#include "vyra_kernel/detail/pgl4_bodies.hpp"

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_test::sameBitsAnyNaN;
namespace linked = vyra_kernel::detail::linked;
namespace run = vyra_kernel::detail::run;

constexpr int kTrials = 4000;

::testing::AssertionResult sameNumber(double expected, double actual) {
    return sameBitsAnyNaN(HomVec4{expected, 0, 0, 0}, HomVec4{actual, 0, 0, 0});
}

// Special values in every third trial, ordinary numbers otherwise.
unsigned specialEvery(int trial) {
    return trial % 3 == 0 ? 4 : 1000;
}

TEST(LinkedBodies, VectorOperationsEqualTheInlineBodies) {
    vyra_test::SampleValues values(171);
    for (int trial = 0; trial < kTrials; ++trial) {
        const HomVec4 a = values.point(specialEvery(trial));
        const HomVec4 b = values.point(specialEvery(trial));
        ASSERT_TRUE(sameNumber(run::norm(a), linked::norm(a))) << "norm, trial " << trial;
        ASSERT_TRUE(sameBitsAnyNaN(run::normalize(a), linked::normalize(a)))
            << "normalize, trial " << trial;
        ASSERT_TRUE(sameNumber(run::dot(a, b), linked::dot(a, b))) << "dot, trial " << trial;
    }
}

TEST(LinkedBodies, MatrixOperationsEqualTheInlineBodies) {
    vyra_test::SampleValues values(172);
    for (int trial = 0; trial < kTrials; ++trial) {
        const PGL4 m = values.matrix(specialEvery(trial));
        const PGL4 n = values.matrix(specialEvery(trial));
        const HomVec4 v = values.point(specialEvery(trial));
        ASSERT_TRUE(sameBitsAnyNaN(run::apply(m, v), linked::apply(m, v)))
            << "apply, trial " << trial;
        ASSERT_TRUE(sameBitsAnyNaN(run::mul(m, n), linked::mul(m, n))) << "mul, trial " << trial;
        ASSERT_TRUE(sameBitsAnyNaN(run::mulColumns(m, n), linked::mul(m, n)))
            << "mul against the baseline body, trial " << trial;
        ASSERT_TRUE(sameNumber(run::det(m), linked::det(m))) << "det, trial " << trial;
    }
}

}  // namespace
