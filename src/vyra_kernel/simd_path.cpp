#include "vyra_kernel/simd_path.hpp"

#include <cstddef>

#include "vyra_kernel/batch.hpp"
#include "vyra_kernel/detail/product_path.hpp"
#include "vyra_kernel/detail/vector4.hpp"

namespace vyra_kernel::detail {

namespace {

// Each point is read whole before its result is written, so points may be results itself.
[[gnu::always_inline]] inline void applyBatchBody(const PGL4& m, const HomVec4* points,
                                                  HomVec4* results, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        results[i] = run::apply(m, points[i]);
}

void applyBatchBaseline(const PGL4& m, const HomVec4* points, HomVec4* results, std::size_t count) {
    applyBatchBody(m, points, results, count);
}

[[gnu::target("avx2")]] void applyBatchAvx2(const PGL4& m, const HomVec4* points, HomVec4* results,
                                            std::size_t count) {
    applyBatchBody(m, points, results, count);
}

SimdPath detectFastest() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? SimdPath::avx2 : SimdPath::baseline;
}

}  // namespace

const bool g_products_on_avx2 = fastestSimdPath() == SimdPath::avx2;

[[gnu::target("avx2")]] PGL4 mulAvx2(const PGL4& a, const PGL4& b) noexcept {
    return run::mulColumns(a, b);
}

bool simdPathSupported(SimdPath path) noexcept {
    return path == SimdPath::baseline || fastestSimdPath() == SimdPath::avx2;
}

SimdPath fastestSimdPath() noexcept {
    static const SimdPath fastest = detectFastest();
    return fastest;
}

PGL4 mulOn(SimdPath path, const PGL4& a, const PGL4& b) noexcept {
    return path == SimdPath::avx2 ? mulAvx2(a, b) : run::mulColumns(a, b);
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
    detail::applyBatchOn(detail::fastestSimdPath(), m, points, results);
}

}  // namespace vyra_kernel
