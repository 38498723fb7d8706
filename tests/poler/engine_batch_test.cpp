// The engine's projector and batch forms against the plain step, bit for bit.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <vector>

#include "bit_compare.hpp"
#include "sample_values.hpp"
#include "vyra_kernel/operators.hpp"
#include "vyra_poler/poler_engine.hpp"

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_poler::PolerEngine;
using vyra_poler::Projector;
using vyra_test::sameBits;

// eta scales the step, gamma weights the J p part of the force, and mix blends the unnormalised
// result (0) with the normalised one (1).
struct Parameters {
    double eta, gamma, mix;
};

// The usual values, the boundaries of mix, and special values that must propagate alike.
const Parameters kParameters[] = {{0.01, 0.1, 0.1},
                                  {0.0, 0.0, 0.0},
                                  {0.5, -2.0, 1.0},
                                  {1e-300, 1e300, 0.75},
                                  {std::numeric_limits<double>::quiet_NaN(), 0.1, 0.1},
                                  {0.01, std::numeric_limits<double>::infinity(), -0.0}};

// Jc of many kinds, each giving a different Pi_Lambda: zero, identity, random, with specials.
std::vector<PGL4> jcSamples(vyra_test::SampleValues& values) {
    // A braced list is evaluated from left to right, so the random matrices are drawn in a fixed
    // order and a failure can be repeated.
    return {PGL4{}, PGL4::identity(), values.matrix(1000), values.matrix(1000), values.matrix(6)};
}

TEST(EngineProjector, IsComputeProjectorOfTheEnginesDelta) {
    vyra_test::SampleValues values(11);
    // Values other than the default 1e-10 show that the projector follows the engine's own delta
    // and not a built-in constant.
    for (const double delta : {1e-10, 1e-8, 0.0}) {
        const PolerEngine engine{delta};
        for (const PGL4& jc : jcSamples(values))
            EXPECT_TRUE(
                sameBits(vyra_kernel::computeProjector(jc, delta), engine.projector(jc).pi_lambda));
    }
}

TEST(EngineProjector, StepWithTheProjectorIsTheStepWithItsJc) {
    vyra_test::SampleValues values(12);
    const PolerEngine engine = PolerEngine::initDefault();
    for (const PGL4& jc : jcSamples(values)) {
        // One projector serves every parameter set and trial below, because it depends only on jc
        // and the engine's delta, not on the state, eta, gamma or mix.
        const Projector projector = engine.projector(jc);
        for (const Parameters& k : kParameters) {
            for (int trial = 0; trial < 200; ++trial) {
                const HomVec4 p = values.point(), g = values.point();
                const PGL4 d = values.matrix(16), j = values.matrix(16);
                // The two overloads differ only in where the projector comes from: the first
                // derives it from jc, the second takes it ready-made.
                ASSERT_TRUE(sameBits(engine.step(p, d, j, g, jc, k.eta, k.gamma, k.mix),
                                     engine.step(p, d, j, g, projector, k.eta, k.gamma, k.mix)))
                    << "trial " << trial;
            }
        }
    }
}

// Sizes around every plausible block width, so that a blocked loop's tail is covered too.
constexpr std::size_t kSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 4096, 4099};

TEST(EngineStepBatch, EveryResultIsTheSingleStep) {
    vyra_test::SampleValues values(13);
    const PolerEngine engine = PolerEngine::initDefault();
    const PGL4 d = values.matrix(16), j = values.matrix(16);
    for (const PGL4& jc : jcSamples(values)) {
        const Projector projector = engine.projector(jc);
        for (const Parameters& k : kParameters) {
            for (const std::size_t n : kSizes) {
                const std::vector<HomVec4> positions = values.points(n);
                const std::vector<HomVec4> grads = values.points(n);
                // The output must already have its n elements, since stepBatch fills the span it
                // is given and does not grow the vector. For n = 0 the call just has to return.
                std::vector<HomVec4> results(n);
                engine.stepBatch(positions, d, j, grads, projector, k.eta, k.gamma, k.mix, results);
                // The reference takes jc and not the projector, so a wrong projector would show
                // here as well. NaNs are compared as a kind, because their sign and payload can
                // depend on operand order, which vector code may change.
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(vyra_test::sameBitsAnyNaN(
                        engine.step(positions[i], d, j, grads[i], jc, k.eta, k.gamma, k.mix),
                        results[i]))
                        << "state " << i << " of " << n;
            }
        }
    }
}

// Each vector path the processor runs, named explicitly, against the single step.
TEST(EngineStepBatch, EveryVectorPathGivesTheSingleStep) {
    using vyra_kernel::detail::SimdPath;
    vyra_test::SampleValues values(15);
    const PolerEngine engine = PolerEngine::initDefault();
    const PGL4 d = values.matrix(16), j = values.matrix(16), jc = values.matrix(1000);
    const Projector projector = engine.projector(jc);
    const std::vector<HomVec4> positions = values.points(4099);
    const std::vector<HomVec4> grads = values.points(positions.size());
    // stepBatchOn runs the path it is told to, so each one is tested even where stepBatch would
    // use another.
    for (const SimdPath path : {SimdPath::baseline, SimdPath::avx2}) {
        // Running instructions that the processor lacks would kill the whole test program, so such
        // a path is skipped.
        if (!vyra_kernel::detail::simdPathSupported(path)) continue;
        std::vector<HomVec4> results(positions.size());
        vyra_poler::detail::stepBatchOn(path, positions, d, j, grads, projector, 0.01, 0.1, 0.1,
                                        results);
        for (std::size_t i = 0; i < positions.size(); ++i)
            ASSERT_TRUE(vyra_test::sameBitsAnyNaN(
                engine.step(positions[i], d, j, grads[i], jc, 0.01, 0.1, 0.1), results[i]))
                << "state " << i << " on path " << static_cast<int>(path);
    }
}

TEST(EngineStepBatch, InPlaceGivesTheSameResults) {
    vyra_test::SampleValues values(14);
    const PolerEngine engine = PolerEngine::initDefault();
    const PGL4 d = values.matrix(), j = values.matrix(), jc = values.matrix(1000);
    const Projector projector = engine.projector(jc);
    std::vector<HomVec4> states = values.points(4099);
    // The copy has to be made before the batch call, which overwrites states; the single steps
    // below need the old positions.
    const std::vector<HomVec4> original = states;
    const std::vector<HomVec4> grads = values.points(states.size());
    // The same vector is input and output, so an implementation must have read each state before
    // it writes to that slot, also within a block and in the tail of 4099 = 4096 + 3.
    engine.stepBatch(states, d, j, grads, projector, 0.01, 0.1, 0.1, states);
    for (std::size_t i = 0; i < states.size(); ++i)
        ASSERT_TRUE(vyra_test::sameBitsAnyNaN(
            engine.step(original[i], d, j, grads[i], jc, 0.01, 0.1, 0.1), states[i]))
            << "state " << i;
}

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps the process
// start-up they need away from threads that other tests may start.
TEST(EngineStepBatchDeathTest, SpansOfDifferentSizesStopTheProgram) {
    const PolerEngine engine = PolerEngine::initDefault();
    const Projector projector = engine.projector(PGL4{});
    const std::vector<HomVec4> four(4), three(3);
    std::vector<HomVec4> out4(4), out3(3);
    const PGL4 I = PGL4::identity();
    // First the gradients are one short, then the output is. The failing call runs in a child
    // process, so the test itself survives to make the second check.
    EXPECT_DEATH_IF_SUPPORTED(engine.stepBatch(four, I, I, three, projector, 0.1, 0.1, 0.1, out4),
                              "");
    EXPECT_DEATH_IF_SUPPORTED(engine.stepBatch(four, I, I, four, projector, 0.1, 0.1, 0.1, out3),
                              "");
}

}  // namespace
