// vyra's correctly rounded cos, sin, acos and x^(-1/4) beside the C library's, over random
// arguments in the ranges the library uses them in. Run by bench/correctly_rounded_doc.py.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "vyra_kernel/correctly_rounded.hpp"

namespace {

constexpr std::size_t kArguments = 4096;

std::vector<double> uniform(double lo, double hi, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<double> out(kArguments);
    for (double& x : out)
        x = dist(rng);
    return out;
}

// Magnitudes from 1e-300 to 1e300, every exponent equally likely.
std::vector<double> logUniform(std::uint64_t seed) {
    std::vector<double> out = uniform(std::log(1e-300), std::log(1e300), seed);
    for (double& x : out)
        x = std::exp(x);
    return out;
}

const std::vector<double> kAngles = uniform(-10.0, 10.0, 1);
const std::vector<double> kCosines = uniform(-1.0, 1.0, 2);
const std::vector<double> kMagnitudes = logUniform(3);

// One call per iteration, on the next argument; the calls are independent of each other.
// Both libraries through the same indirect call.
void BM_Function(benchmark::State& state, double (*f)(double), const std::vector<double>* args) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f((*args)[i]));
        i = (i + 1) % kArguments;
    }
}

double vyraCos(double x) {
    return vyra_kernel::crCos(x);
}
double vyraSin(double x) {
    return vyra_kernel::crSin(x);
}
double vyraAcos(double x) {
    return vyra_kernel::crAcos(x);
}
double vyraRoot(double x) {
    return vyra_kernel::crInvFourthRoot(x);
}
double libcCos(double x) {
    return std::cos(x);
}
double libcSin(double x) {
    return std::sin(x);
}
double libcAcos(double x) {
    return std::acos(x);
}
double libcRoot(double x) {
    return std::pow(x, -0.25);
}

BENCHMARK_CAPTURE(BM_Function, cos_vyra, vyraCos, &kAngles);
BENCHMARK_CAPTURE(BM_Function, cos_libc, libcCos, &kAngles);
BENCHMARK_CAPTURE(BM_Function, sin_vyra, vyraSin, &kAngles);
BENCHMARK_CAPTURE(BM_Function, sin_libc, libcSin, &kAngles);
BENCHMARK_CAPTURE(BM_Function, acos_vyra, vyraAcos, &kCosines);
BENCHMARK_CAPTURE(BM_Function, acos_libc, libcAcos, &kCosines);
BENCHMARK_CAPTURE(BM_Function, inv_fourth_root_vyra, vyraRoot, &kMagnitudes);
BENCHMARK_CAPTURE(BM_Function, inv_fourth_root_libc, libcRoot, &kMagnitudes);

}  // namespace

BENCHMARK_MAIN();
