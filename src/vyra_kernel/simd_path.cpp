#include "vyra_kernel/simd_path.hpp"

#include <cstddef>

#include "vyra_kernel/batch.hpp"
#include "vyra_kernel/detail/vector4.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyra_kernel::detail {

namespace {

// Column c of the product is the sum over k of column k of a times b(k, c), from zero and in
// the order of k: per lane (row) exactly the scalar sum.
[[gnu::always_inline]] inline PGL4 mulBody(const PGL4& a, const PGL4& b) {
    const V4 a0 = load4(&a.data[0]), a1 = load4(&a.data[4]);
    const V4 a2 = load4(&a.data[8]), a3 = load4(&a.data[12]);
    PGL4 result;
#pragma GCC unroll 4
    for (std::size_t col = 0; col < 4; ++col) {
        const double* bc = &b.data[col * 4];
        V4 sum = V4{} + a0 * bc[0];
        sum = sum + a1 * bc[1];
        sum = sum + a2 * bc[2];
        sum = sum + a3 * bc[3];
        store4(&result.data[col * 4], sum);
    }
    return result;
}

// Each point is read whole before its result is written, so points may be results itself.
[[gnu::always_inline]] inline void applyBatchBody(const PGL4& m, const HomVec4* points,
                                                  HomVec4* results, std::size_t count) {
    const V4 c0 = load4(&m.data[0]), c1 = load4(&m.data[4]);
    const V4 c2 = load4(&m.data[8]), c3 = load4(&m.data[12]);
    for (std::size_t i = 0; i < count; ++i) {
        const HomVec4 p = points[i];
        V4 sum = V4{} + c0 * p.x;
        sum = sum + c1 * p.y;
        sum = sum + c2 * p.z;
        sum = sum + c3 * p.w;
        store4(results[i], sum);
    }
}

PGL4 mulBaseline(const PGL4& a, const PGL4& b) {
    return mulBody(a, b);
}

[[gnu::target("avx2")]] PGL4 mulAvx2(const PGL4& a, const PGL4& b) {
    return mulBody(a, b);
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

bool simdPathSupported(SimdPath path) noexcept {
    return path == SimdPath::baseline || fastestSimdPath() == SimdPath::avx2;
}

SimdPath fastestSimdPath() noexcept {
    static const SimdPath fastest = detectFastest();
    return fastest;
}

PGL4 mulOn(SimdPath path, const PGL4& a, const PGL4& b) noexcept {
    return path == SimdPath::avx2 ? mulAvx2(a, b) : mulBaseline(a, b);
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

void applyBatch(const PGL4& m, std::span<const HomVec4> points, std::span<HomVec4> results) {
    detail::applyBatchOn(detail::fastestSimdPath(), m, points, results);
}

}  // namespace vyra_kernel
