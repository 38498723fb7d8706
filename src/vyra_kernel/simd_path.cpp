#include "vyra_kernel/simd_path.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "vyra_kernel/batch.hpp"
#include "vyra_kernel/detail/pgl4_bodies.hpp"
#include "vyra_kernel/detail/product_path.hpp"
#include "vyra_kernel/detail/unroll.hpp"
#include "vyra_kernel/detail/vector4.hpp"

namespace vyra_kernel::detail {

namespace {

// run::apply point by point, the matrix's columns loaded once: results may not overlap m, so
// they stay in registers across the points. Each point is read whole before its result is
// written, so points may be results itself.
[[gnu::always_inline]] inline void applyBatchBody(const PGL4& m, const HomVec4* points,
                                                  HomVec4* results, std::size_t count) {
    V4 columns[4];
    run::loadColumns(m, columns);
    for (std::size_t i = 0; i < count; ++i) {
        const HomVec4 v = points[i];
        run::applyColumns(columns, v, results[i]);
    }
}

void applyBatchBaseline(const PGL4& m, const HomVec4* points, HomVec4* results, std::size_t count) {
    applyBatchBody(m, points, results, count);
}

VYRA_AVX2_COPY void applyBatchAvx2(const PGL4& m, const HomVec4* points, HomVec4* results,
                                   std::size_t count) {
    applyBatchBody(m, points, results, count);
}

bool detectAvx2() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Asked once, whichever static initialiser asks first.
bool processorHasAvx2() {
    static const bool has = detectAvx2();
    return has;
}

// The library writes nothing, except here: a program that asked for a path by name and cannot
// have it is stopped before it computes anything on another path.
[[noreturn]] void refuse(std::string_view name, std::string_view reason) {
    for (const std::string_view part : {std::string_view{"vyra: VYRA_SIMD="}, name, reason})
        (void)::write(STDERR_FILENO, part.data(), part.size());
    std::abort();
}

SimdPath choosePath() {
    const SimdPath fastest = processorHasAvx2() ? SimdPath::avx2 : SimdPath::baseline;
    const char* named = std::getenv("VYRA_SIMD");
    if (named == nullptr || *named == '\0') return fastest;
    const std::string_view name{named};
#if defined(__x86_64__)
    if (name == "sse2") return SimdPath::baseline;
    if (name == "avx2") {
        if (processorHasAvx2()) return SimdPath::avx2;
        refuse(name, ": this processor has no AVX2; the path it runs is sse2\n");
    }
    refuse(name, ": no such vector path; x86-64 has sse2 and avx2\n");
#elif defined(__aarch64__)
    if (name == "neon") return SimdPath::baseline;
    refuse(name, ": no such vector path; aarch64 has neon\n");
#else
    // Every other architecture has the one generic path.
    if (name == "generic") return SimdPath::baseline;
    refuse(name, ": no such vector path; this architecture has generic\n");
#endif
}

}  // namespace

const bool g_products_on_avx2 = activeSimdPath() == SimdPath::avx2;

// Called from baseline code, which copies matrices 16 bytes at a time: one 32-byte load over two
// such stores just made waits until they reach the cache, two 16-byte loads are forwarded from
// them. b is read by the element, so only a's columns are loaded in halves: the low half into
// a register, the high one inserted from memory (in asm, so the compiler does not merge them).
VYRA_AVX2_COPY void mulAvx2(const PGL4& a, const PGL4& b, PGL4& result) noexcept {
    V4 columns[4];
#if defined(__x86_64__)
    VYRA_UNROLL(4)
    for (std::size_t k = 0; k < 4; ++k) {
        const V2 low = *in2(&a.data[k * 4]);
        asm("vinsertf128 $1, %2, %t1, %0"
            : "=x"(columns[k])
            : "x"(low), "m"(*in2(&a.data[k * 4 + 2])));
    }
#else
    run::loadColumns(a, columns);
#endif
    run::mulLoaded(columns, b, result);
}

bool simdPathSupported(SimdPath path) noexcept {
    return path == SimdPath::baseline || (path == SimdPath::avx2 && processorHasAvx2());
}

SimdPath activeSimdPath() noexcept {
    static const SimdPath active = choosePath();
    return active;
}

PGL4 mulOn(SimdPath path, const PGL4& a, const PGL4& b) noexcept {
    if (path != SimdPath::avx2) return run::mulColumns(a, b);
    PGL4 result;
    mulAvx2(a, b, result);
    return result;
}

void applyBatchOn(SimdPath path, const PGL4& m, std::span<const HomVec4> points,
                  std::span<HomVec4> results) noexcept {
    requireSameSize(points.size(), results.size());
    if (path == SimdPath::avx2)
        applyBatchAvx2(m, points.data(), results.data(), points.size());
    else
        applyBatchBaseline(m, points.data(), results.data(), points.size());
}

}  // namespace vyra_kernel::detail

namespace vyra_kernel {

void applyBatch(const PGL4& m, std::span<const HomVec4> points,
                std::span<HomVec4> results) noexcept {
    detail::applyBatchOn(detail::activeSimdPath(), m, points, results);
}

}  // namespace vyra_kernel
