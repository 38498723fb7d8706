// Hot operations of the kernel. Built with the tree, run by hand: ./vyra_kernel_bench
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_inputs.hpp"
#include "vyra_kernel/vyra_kernel.hpp"

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

using vyra_bench::kMatrix;

void BM_Apply(benchmark::State& state) {
    PGL4 m = kMatrix;
    HomVec4 v{0.5, 0.3, 0.2, 0.8};
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(m.apply(v));
    }
}
BENCHMARK(BM_Apply);

void BM_Mul(benchmark::State& state) {
    PGL4 a = kMatrix;
    PGL4 b = kMatrix.transpose();
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(PGL4::mul(a, b));
    }
}
BENCHMARK(BM_Mul);

void BM_Inverse(benchmark::State& state) {
    PGL4 m = kMatrix;
    const auto max_iter = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(m.inverse(1e-10, max_iter));
    }
}
BENCHMARK(BM_Inverse)->Arg(8)->Arg(15);

// Scales by |det|^(-1/4): a determinant and one fourth root.
void BM_NormalizeDet(benchmark::State& state) {
    PGL4 m = kMatrix;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(m.normalizeDet());
    }
}
BENCHMARK(BM_NormalizeDet);

// normalizeDet in the same shape with the C library's pow(|det|, -1/4), as the library had it
// before its own root: the figure BM_NormalizeDet is held to.
[[gnu::noinline]] PGL4 normalizeDetWithPow(const PGL4& m) {
    const double d = m.det();
    if (std::fabs(d) < 1e-15) return m;
    const double det_scale = std::pow(std::fabs(d), -0.25);
    PGL4 result = m;
    for (double& entry : result.data) {
        entry = det_scale * entry;
    }
    return result;
}

void BM_NormalizeDetWithPow(benchmark::State& state) {
    PGL4 m = kMatrix;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(normalizeDetWithPow(m));
    }
}
BENCHMARK(BM_NormalizeDetWithPow);

void BM_ComputeProjector(benchmark::State& state) {
    PGL4 jc = kMatrix;
    for (auto _ : state) {
        benchmark::DoNotOptimize(jc);
        benchmark::DoNotOptimize(vyra_kernel::computeProjector(jc, 1e-10));
    }
}
BENCHMARK(BM_ComputeProjector);

void BM_CordicInvSqrt(benchmark::State& state) {
    double x = 2.75;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(vyra_kernel::cordicInvSqrt(x));
    }
}
BENCHMARK(BM_CordicInvSqrt);

// The square root and division that cordicInvSqrt stands in for.
void BM_OneOverSqrt(benchmark::State& state) {
    double x = 2.75;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(1.0 / std::sqrt(x));
    }
}
BENCHMARK(BM_OneOverSqrt);

}  // namespace

BENCHMARK_MAIN();
