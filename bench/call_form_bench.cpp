// The cost of the forms of the floating-point members (see detail/fp_form.hpp). This file is
// compiled three times into vyra_call_form_bench: at baseline x86-64, where the bodies are
// inlined; at x86-64-v3, where they are inlined with every product fenced against contraction;
// and at x86-64-v3 with -ffast-math, where a program could reassociate them and so calls the
// library's out-of-line copies. Run by hand: ./vyra_call_form_bench
#include <benchmark/benchmark.h>

#include <string>

#include "bench_inputs.hpp"
#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

const std::string kForm = VYRA_FP_FENCED ? "fenced" : VYRA_FP_INLINE ? "inline" : "out_of_line";

using vyra_bench::kMatrix;

void apply(benchmark::State& state) {
    PGL4 m = kMatrix;
    HomVec4 v{0.5, 0.3, 0.2, 0.8};
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(m.apply(v));
    }
}

void mul(benchmark::State& state) {
    PGL4 a = kMatrix;
    PGL4 b = kMatrix.transpose();
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(PGL4::mul(a, b));
    }
}

void dot(benchmark::State& state) {
    HomVec4 a{0.5, 0.3, 0.2, 0.8};
    HomVec4 b{-1.25, 2.5, 0.75, 4.0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(HomVec4::dot(a, b));
    }
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark(("apply/" + kForm).c_str(), apply);
    benchmark::RegisterBenchmark(("mul/" + kForm).c_str(), mul);
    benchmark::RegisterBenchmark(("dot/" + kForm).c_str(), dot);
    return true;
}();

}  // namespace
