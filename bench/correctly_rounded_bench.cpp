// vyra's correctly rounded cos, sin, acos and x^(-1/4) beside the C library's and, where it is
// linked and the processor runs it (AVX2 and FMA), LLVM libc's correctly rounded cos, sin and
// acos, over random arguments in the ranges the library uses them in, and acos over the
// arguments fsDistance gives it (near 1) one at a time and four at a time (fsDistanceBatch's
// crAcos4). Run by bench/correctly_rounded_doc.py.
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

#if VYRA_LLVM_LIBC
extern "C" double vyra_llvmlibc_cos(double);
extern "C" double vyra_llvmlibc_sin(double);
extern "C" double vyra_llvmlibc_acos(double);

bool llvmLibcRuns() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

const bool kLlvmRegistered = [] {
    if (!llvmLibcRuns()) return false;
    benchmark::RegisterBenchmark("BM_Function/cos_llvm", BM_Function, vyra_llvmlibc_cos, &kAngles);
    benchmark::RegisterBenchmark("BM_Function/sin_llvm", BM_Function, vyra_llvmlibc_sin, &kAngles);
    benchmark::RegisterBenchmark("BM_Function/acos_llvm", BM_Function, vyra_llvmlibc_acos,
                                 &kCosines);
    return true;
}();
#endif

// The arguments fsDistance gives acos: |dot| / (|a| |b|) of points near each other, just below 1.
const std::vector<double> kNearOne = [] {
    std::vector<double> out = uniform(0.0, 1e-3, 4);
    for (double& x : out)
        x = 1.0 - x * x;
    return out;
}();

// crAcos4 over the arguments, four a call: the time per argument is the iteration's / 4.
void BM_AcosLanes(benchmark::State& state, const std::vector<double>* args) {
    std::size_t i = 0;
    double out[4];
    for (auto _ : state) {
        vyra_kernel::detail::crAcos4(args->data() + i, out);
        benchmark::DoNotOptimize(out);
        i = (i + 4) % kArguments;
    }
}

BENCHMARK_CAPTURE(BM_Function, acos_near_one_vyra, vyraAcos, &kNearOne);
BENCHMARK_CAPTURE(BM_Function, acos_near_one_libc, libcAcos, &kNearOne);
BENCHMARK_CAPTURE(BM_AcosLanes, acos4_vyra, &kCosines);
BENCHMARK_CAPTURE(BM_AcosLanes, acos4_near_one_vyra, &kNearOne);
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
