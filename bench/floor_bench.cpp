// What this processor allows: the clock, and how fast independent and dependent double
// multiplies and adds go, SSE2 (two lanes) and AVX (four). Each case runs a fixed block of
// instructions in inline assembly, so the compiler and its flags do not enter. The kernels'
// floors follow from these (bench/performance_doc.py): `mul` in the fixed order is 64 multiplies
// and 64 adds, 32 + 32 instructions on two lanes, 16 + 16 on four; `apply` a quarter of that;
// a chain of dependent products one multiply and four adds deep per product.
#include "floor_bench.hpp"

#include <benchmark/benchmark.h>

namespace vyra_bench {

namespace {

#define VYRA_REPEAT4(x) x x x x
#define VYRA_REPEAT16(x) VYRA_REPEAT4(VYRA_REPEAT4(x))

// 64 dependent register-to-register integer adds: 64 cycles on every x86-64 core (an add of an
// immediate is not used: newer cores fold chains of those at renaming), so ns per cycle.
void clock64(benchmark::State& state) {
    long n = 0;
    long one = 1;
    benchmark::DoNotOptimize(one);
    for (auto _ : state) {
        asm volatile(VYRA_REPEAT16("add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\t")
                     : "+r"(n)
                     : "r"(one));
    }
    benchmark::DoNotOptimize(n);
}

// Six independent multiply chains and six independent add chains, eight instructions of each
// per line, four lines: the 32 mulpd and 32 addpd of a `mul` on two lanes, at throughput.
// Multiplying by 1 and adding 0 keeps the values normal.
#define VYRA_SSE(op, src, dst) op " %%xmm" src ", %%xmm" dst "\n\t"
#define VYRA_AVX(op, src, dst) "v" op " %%ymm" src ", %%ymm" dst ", %%ymm" dst "\n\t"
// clang-format off
#define VYRA_MUL_ADD_LINE(I)                                                                 \
    I("mulpd", "14", "0") I("addpd", "15", "6") I("mulpd", "14", "1") I("addpd", "15", "7")  \
    I("mulpd", "14", "2") I("addpd", "15", "8") I("mulpd", "14", "3") I("addpd", "15", "9")  \
    I("mulpd", "14", "4") I("addpd", "15", "10") I("mulpd", "14", "5") I("addpd", "15", "11") \
    I("mulpd", "14", "0") I("addpd", "15", "6") I("mulpd", "14", "1") I("addpd", "15", "7")
// clang-format on

#define VYRA_CLOBBERS_12                                                                     \
    "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", \
        "xmm11", "xmm14", "xmm15"

void mulAddSse2(benchmark::State& state) {
    for (auto _ : state) {
        asm volatile(
            // 1.0 in xmm14, 0.0 in xmm15 and the chains start at 1.0.
            "mov $0x3FF0000000000000, %%rax\n\tmovq %%rax, %%xmm14\n\t"
            "unpcklpd %%xmm14, %%xmm14\n\txorpd %%xmm15, %%xmm15\n\t"
            "movapd %%xmm14, %%xmm0\n\tmovapd %%xmm14, %%xmm1\n\tmovapd %%xmm14, %%xmm2\n\t"
            "movapd %%xmm14, %%xmm3\n\tmovapd %%xmm14, %%xmm4\n\tmovapd %%xmm14, %%xmm5\n\t"
            "movapd %%xmm14, %%xmm6\n\tmovapd %%xmm14, %%xmm7\n\tmovapd %%xmm14, %%xmm8\n\t"
            "movapd %%xmm14, %%xmm9\n\tmovapd %%xmm14, %%xmm10\n\tmovapd %%xmm14, %%xmm11\n\t"  //
            VYRA_REPEAT4(VYRA_MUL_ADD_LINE(VYRA_SSE))
            :
            :
            : "rax", VYRA_CLOBBERS_12);
    }
}

// The 16 vmulpd and 16 vaddpd of a `mul` on four lanes, twice (so the set-up weighs as little
// as in the SSE2 case): the time per iteration is two floors.
[[gnu::target("avx")]] void mulAddAvx(benchmark::State& state) {
    for (auto _ : state) {
        asm volatile(
            "mov $0x3FF0000000000000, %%rax\n\tvmovq %%rax, %%xmm14\n\t"
            "vbroadcastsd %%xmm14, %%ymm14\n\tvxorpd %%ymm15, %%ymm15, %%ymm15\n\t"
            "vmovapd %%ymm14, %%ymm0\n\tvmovapd %%ymm14, %%ymm1\n\tvmovapd %%ymm14, %%ymm2\n\t"
            "vmovapd %%ymm14, %%ymm3\n\tvmovapd %%ymm14, %%ymm4\n\tvmovapd %%ymm14, %%ymm5\n\t"
            "vmovapd %%ymm14, %%ymm6\n\tvmovapd %%ymm14, %%ymm7\n\tvmovapd %%ymm14, %%ymm8\n\t"
            "vmovapd %%ymm14, %%ymm9\n\tvmovapd %%ymm14, %%ymm10\n\tvmovapd %%ymm14, %%ymm11\n\t"  //
            VYRA_REPEAT4(VYRA_MUL_ADD_LINE(VYRA_AVX)) "vzeroupper\n\t"
            :
            :
            : "rax", VYRA_CLOBBERS_12);
    }
}

// 64 dependent multiplies (by 1) or adds (of 0) on one register, the chain carried from one
// iteration into the next so that iterations cannot overlap: 64 latencies.
void mulLatency(benchmark::State& state) {
    double x = 1.0;
    double one = 1.0;
    benchmark::DoNotOptimize(one);
    for (auto _ : state) {
        asm volatile(VYRA_REPEAT16("mulpd %1, %0\n\tmulpd %1, %0\n\tmulpd %1, %0\n\t"
                                   "mulpd %1, %0\n\t")
                     : "+x"(x)
                     : "x"(one));
    }
    benchmark::DoNotOptimize(x);
}

void addLatency(benchmark::State& state) {
    double x = 1.0;
    double zero = 0.0;
    benchmark::DoNotOptimize(zero);
    for (auto _ : state) {
        asm volatile(VYRA_REPEAT16("addpd %1, %0\n\taddpd %1, %0\n\taddpd %1, %0\n\t"
                                   "addpd %1, %0\n\t")
                     : "+x"(x)
                     : "x"(zero));
    }
    benchmark::DoNotOptimize(x);
}

bool hasAvx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

}  // namespace

void registerFloorCases() {
    benchmark::RegisterBenchmark("floor_clock_64/cpu", clock64);
    benchmark::RegisterBenchmark("floor_mul_add_sse2/cpu", mulAddSse2);
    if (hasAvx()) benchmark::RegisterBenchmark("floor_mul_add_avx_x2/cpu", mulAddAvx);
    benchmark::RegisterBenchmark("floor_mul_latency_64/cpu", mulLatency);
    benchmark::RegisterBenchmark("floor_add_latency_64/cpu", addLatency);
}

}  // namespace vyra_bench
