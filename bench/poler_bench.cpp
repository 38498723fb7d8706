// Hot operations of the Poler layer. Built with the tree, run by hand: ./vyra_poler_bench
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_inputs.hpp"
#include "vyra_poler/vyra_poler.hpp"

namespace {

using vyra_poler::EndogenousFlow;
using vyra_poler::HomVec4;
using vyra_poler::PGL4;
using vyra_poler::PolerEngine;
using vyra_poler::VyraNode;

using vyra_bench::kMatrix;

// A skew-symmetric J, the usual shape of the resonance term.
const PGL4 kJ = PGL4::fromRowMajor({{{0.0, 0.8, -0.3, 0.5},
                                     {-0.8, 0.0, 0.6, -0.2},
                                     {0.3, -0.6, 0.0, 0.9},
                                     {-0.5, 0.2, -0.9, 0.0}}});

void BM_EngineStep(benchmark::State& state) {
    const PolerEngine engine = PolerEngine::initDefault();
    HomVec4 p{0.5, 0.3, 0.2, 0.8};
    PGL4 d = engine.computeDissipator(kMatrix);
    PGL4 j = kJ;
    HomVec4 grad{0.01, -0.02, 0.03, -0.04};
    PGL4 jc = kMatrix;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(j);
        benchmark::DoNotOptimize(grad);
        benchmark::DoNotOptimize(jc);
        benchmark::DoNotOptimize(engine.step(p, d, j, grad, jc, 0.01, 0.1, 0.1));
    }
}
BENCHMARK(BM_EngineStep);

void BM_EngineStepSimple(benchmark::State& state) {
    const PolerEngine engine = PolerEngine::initDefault();
    HomVec4 p{0.5, 0.3, 0.2, 0.8};
    PGL4 j = kJ;
    PGL4 jc = kMatrix;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(j);
        benchmark::DoNotOptimize(jc);
        benchmark::DoNotOptimize(engine.stepSimple(p, j, jc, 0.01, 0.1, 0.1));
    }
}
BENCHMARK(BM_EngineStepSimple);

// The node moves on from step to step; every 100th step also renormalises it, as in a real run.
void BM_FlowStep(benchmark::State& state) {
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    VyraNode node = VyraNode::init(HomVec4{0.5, 0.3, 0.2, 0.8});
    double dt = 0.01;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dt);
        flow.step(node, dt);
        benchmark::DoNotOptimize(node);
    }
}
BENCHMARK(BM_FlowStep);

// One loop: PI1_STEPS_PER_LOOP rotations of the configuration.
void BM_TraversePi1OneLoop(benchmark::State& state) {
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    VyraNode node = VyraNode::init(HomVec4{0.5, 0.3, 0.2, 0.8});
    std::uint32_t loops = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loops);
        flow.traversePi1(node, loops);
        benchmark::DoNotOptimize(node);
    }
}
BENCHMARK(BM_TraversePi1OneLoop);

}  // namespace

BENCHMARK_MAIN();
