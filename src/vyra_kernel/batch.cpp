// The batch forms of dot, fsDistance, normalize and mul: four points per block, one per lane, so
// that each lane runs the single call's operations in their order; the blocks' tails go through
// the single calls themselves.

#include "vyra_kernel/batch.hpp"

#include <cmath>
#include <cstddef>

#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/detail/homvec4_bodies.hpp"
#include "vyra_kernel/detail/pgl4_bodies.hpp"
#include "vyra_kernel/detail/unroll.hpp"
#include "vyra_kernel/detail/vector4.hpp"
#include "vyra_kernel/metric.hpp"

namespace vyra_kernel::detail {

namespace {

// Per point p of the block, p * factor lane by lane (x, y, z, w), then turned so that
// products[k] holds component k of the four points: the four products of each point summed
// over k from 0 in order are the single call's sum.
[[gnu::always_inline]] inline void productsByComponent(const HomVec4* points, const V4& factor,
                                                       V4 (&products)[4]) noexcept {
    VYRA_UNROLL(4)
    for (std::size_t j = 0; j < 4; ++j)
        products[j] = *in4(points[j]) * factor;
    transpose4(products);
}

// Vectors in and out through references: passed or returned by value they would raise ABI notes
// in the baseline copies.
// The four points themselves, and their squares turned as productsByComponent's products.
[[gnu::always_inline]] inline void squaresByComponent(const HomVec4* points, V4 (&v)[4],
                                                      V4 (&squares)[4]) noexcept {
    VYRA_UNROLL(4)
    for (std::size_t j = 0; j < 4; ++j) {
        v[j] = *in4(points[j]);
        squares[j] = v[j] * v[j];
    }
    transpose4(squares);
}

[[gnu::always_inline]] inline void sumInOrder(const V4 (&terms)[4], V4& sum) noexcept {
    sum = ((terms[0] + terms[1]) + terms[2]) + terms[3];
}

// The square roots of the four lanes (norm's std::sqrt, one lane at a time).
[[gnu::always_inline]] inline void sqrtLanes(const V4& x, double (&root)[4]) noexcept {
    VYRA_UNROLL(4)
    for (std::size_t j = 0; j < 4; ++j)
        root[j] = std::sqrt(x[j]);
}

[[gnu::always_inline]] inline void dotBody(const HomVec4* points, HomVec4 b, double* results,
                                           std::size_t count) noexcept {
    const V4 bv = *in4(b);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        V4 products[4];
        productsByComponent(points + i, bv, products);
        V4 sum;
        sumInOrder(products, sum);
        *out4(results + i) = sum;
    }
    for (; i < count; ++i)
        results[i] = run::dot(points[i], b);
}

// avx: for the AVX2 copy (sqrt4).
template <bool avx>
[[gnu::always_inline]] inline void fsDistanceBody(const HomVec4* points, HomVec4 b, double* results,
                                                  std::size_t count) noexcept {
    const V4 bv = *in4(b);
    const double norm_b = run::norm(b);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        V4 v[4];
        V4 squares[4];
        V4 products[4];
        squaresByComponent(points + i, v, squares);
        productsByComponent(points + i, bv, products);
        V4 square_sum;
        sumInOrder(squares, square_sum);
        V4 norm_a;
        sqrt4<avx>(square_sum, norm_a);
        const V4 norms = norm_a * norm_b;
        V4 dot;
        sumInOrder(products, dot);
        // |dot| by its sign bit, as std::fabs.
        const V4 abs_dot = reinterpret_cast<V4>(reinterpret_cast<U4>(dot) & (~U4{} >> 1));
        const V4 d = abs_dot / norms;
        // fsDistance's steps after the norms and the dot product: the smaller of d and 1 (a NaN
        // d taken as 1, so that the distance is 0), its arc cosine four lanes at a time, and 0
        // where a norm is below the floor.
        double cos_theta[4];
        VYRA_UNROLL(4)
        for (std::size_t j = 0; j < 4; ++j)
            cos_theta[j] = d[j] < 1.0 ? d[j] : 1.0;
        double angle[4];
        crAcos4(cos_theta, angle);
        VYRA_UNROLL(4)
        for (std::size_t j = 0; j < 4; ++j)
            results[i + j] = norm_a[j] < NORM_FLOOR || norm_b < NORM_FLOOR ? 0.0 : angle[j];
    }
    for (; i < count; ++i)
        results[i] = fsDistance(points[i], b);
}

[[gnu::always_inline]] inline void normalizeBody(const HomVec4* points, HomVec4* results,
                                                 std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        V4 v[4];
        V4 squares[4];
        squaresByComponent(points + i, v, squares);
        V4 square_sum;
        sumInOrder(squares, square_sum);
        double n[4];
        sqrtLanes(square_sum, n);
        VYRA_UNROLL(4)
        for (std::size_t j = 0; j < 4; ++j) {
            // A NaN norm fails this test and makes every component NaN.
            if (n[j] < NORM_FLOOR)
                results[i + j] = HomVec4{0.0, 0.0, 0.0, 1.0};
            else
                *out4(results[i + j]) = v[j] / n[j];
        }
    }
    for (; i < count; ++i)
        results[i] = run::normalize(points[i]);
}

// Each matrix's columns are loaded before its product is written, so results may be matrices.
[[gnu::always_inline]] inline void mulBody(const PGL4* matrices, const PGL4& m, PGL4* results,
                                           std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        V4 columns[4];
        run::loadColumns(matrices[i], columns);
        run::mulLoaded(columns, m, results[i]);
    }
}

void dotBaseline(const HomVec4* points, HomVec4 b, double* results, std::size_t count) noexcept {
    dotBody(points, b, results, count);
}
VYRA_AVX2_COPY void dotAvx2(const HomVec4* points, HomVec4 b, double* results,
                            std::size_t count) noexcept {
    dotBody(points, b, results, count);
}
void fsDistanceBaseline(const HomVec4* points, HomVec4 b, double* results,
                        std::size_t count) noexcept {
    fsDistanceBody<false>(points, b, results, count);
}
VYRA_AVX2_COPY void fsDistanceAvx2(const HomVec4* points, HomVec4 b, double* results,
                                   std::size_t count) noexcept {
    fsDistanceBody<true>(points, b, results, count);
}
void normalizeBaseline(const HomVec4* points, HomVec4* results, std::size_t count) noexcept {
    normalizeBody(points, results, count);
}
VYRA_AVX2_COPY void normalizeAvx2(const HomVec4* points, HomVec4* results,
                                  std::size_t count) noexcept {
    normalizeBody(points, results, count);
}
void mulBaseline(const PGL4* matrices, const PGL4& m, PGL4* results, std::size_t count) noexcept {
    mulBody(matrices, m, results, count);
}
VYRA_AVX2_COPY void mulAvx2Batch(const PGL4* matrices, const PGL4& m, PGL4* results,
                                 std::size_t count) noexcept {
    mulBody(matrices, m, results, count);
}

}  // namespace

void dotBatchOn(SimdPath path, std::span<const HomVec4> points, HomVec4 b,
                std::span<double> results) noexcept {
    requireSameSize(points.size(), results.size());
    (path == SimdPath::avx2 ? dotAvx2 : dotBaseline)(points.data(), b, results.data(),
                                                     points.size());
}

void fsDistanceBatchOn(SimdPath path, std::span<const HomVec4> points, HomVec4 b,
                       std::span<double> results) noexcept {
    requireSameSize(points.size(), results.size());
    (path == SimdPath::avx2 ? fsDistanceAvx2 : fsDistanceBaseline)(points.data(), b, results.data(),
                                                                   points.size());
}

void normalizeBatchOn(SimdPath path, std::span<const HomVec4> points,
                      std::span<HomVec4> results) noexcept {
    requireSameSize(points.size(), results.size());
    (path == SimdPath::avx2 ? normalizeAvx2 : normalizeBaseline)(points.data(), results.data(),
                                                                 points.size());
}

void mulBatchOn(SimdPath path, std::span<const PGL4> matrices, const PGL4& m,
                std::span<PGL4> results) noexcept {
    requireSameSize(matrices.size(), results.size());
    (path == SimdPath::avx2 ? mulAvx2Batch : mulBaseline)(matrices.data(), m, results.data(),
                                                          matrices.size());
}

}  // namespace vyra_kernel::detail

namespace vyra_kernel {

void dotBatch(std::span<const HomVec4> points, HomVec4 b, std::span<double> results) noexcept {
    detail::dotBatchOn(detail::activeSimdPath(), points, b, results);
}

void fsDistanceBatch(std::span<const HomVec4> points, HomVec4 b,
                     std::span<double> results) noexcept {
    detail::fsDistanceBatchOn(detail::activeSimdPath(), points, b, results);
}

void normalizeBatch(std::span<const HomVec4> points, std::span<HomVec4> results) noexcept {
    detail::normalizeBatchOn(detail::activeSimdPath(), points, results);
}

void mulBatch(std::span<const PGL4> matrices, const PGL4& m, std::span<PGL4> results) noexcept {
    detail::mulBatchOn(detail::activeSimdPath(), matrices, m, results);
}

}  // namespace vyra_kernel
