// The batch forms against the single calls they stand for, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "same_bits.hpp"
#include "sample_values.hpp"
#include "vyra_kernel/batch.hpp"
#include "vyra_kernel/metric.hpp"
#include "vyra_kernel/simd_path.hpp"

namespace {

using kernel_test::sameBits;
using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

// Sizes around every plausible block width, so that a blocked loop's tail is covered too.
constexpr std::size_t kSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 4096, 4099};

TEST(ApplyBatch, EveryResultIsTheSingleApply) {
    vyra_test::SampleValues values(0x5eed);
    const std::vector<PGL4> matrices = {PGL4::identity(), PGL4{}, values.matrix(1000),
                                        values.matrix(8), values.matrix(2)};
    for (const PGL4& m : matrices) {
        for (const std::size_t n : kSizes) {
            const std::vector<HomVec4> points = values.points(n);
            std::vector<HomVec4> results(n);
            vyra_kernel::applyBatch(m, points, results);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_TRUE(vyra_test::sameBitsAnyNaN(m.apply(points[i]), results[i]))
                    << "point " << i;
        }
    }
}

TEST(ApplyBatch, InPlaceGivesTheSameResults) {
    vyra_test::SampleValues values(7);
    const PGL4 m = values.matrix();
    std::vector<HomVec4> points = values.points(4099);
    const std::vector<HomVec4> original = points;
    vyra_kernel::applyBatch(m, points, points);
    for (std::size_t i = 0; i < points.size(); ++i)
        ASSERT_TRUE(vyra_test::sameBitsAnyNaN(m.apply(original[i]), points[i])) << "point " << i;
}

using vyra_kernel::detail::SimdPath;

std::vector<SimdPath> supportedPaths() {
    std::vector<SimdPath> paths;
    for (const SimdPath path : {SimdPath::baseline, SimdPath::avx2})
        if (vyra_kernel::detail::simdPathSupported(path)) paths.push_back(path);
    return paths;
}

TEST(ApplyBatch, EveryVectorPathGivesTheSingleApply) {
    vyra_test::SampleValues values(8);
    const PGL4 m = values.matrix(4);
    const std::vector<HomVec4> points = values.points(4099);
    for (const SimdPath path : supportedPaths()) {
        std::vector<HomVec4> results(points.size());
        vyra_kernel::detail::applyBatchOn(path, m, points, results);
        for (std::size_t i = 0; i < points.size(); ++i)
            ASSERT_TRUE(vyra_test::sameBitsAnyNaN(m.apply(points[i]), results[i]))
                << "point " << i << " on path " << static_cast<int>(path);
    }
}

// The product written out plainly: each entry summed from zero in the order of k.
PGL4 plainMul(const PGL4& a, const PGL4& b) {
    PGL4 result{};
    for (std::size_t col = 0; col < 4; ++col) {
        for (std::size_t row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 4; ++k)
                sum = sum + a.data[k * 4 + row] * b.data[col * 4 + k];
            result.data[col * 4 + row] = sum;
        }
    }
    return result;
}

TEST(MulPaths, EveryVectorPathGivesThePlainProduct) {
    vyra_test::SampleValues values(9);
    for (const SimdPath path : supportedPaths()) {
        for (int trial = 0; trial < 5000; ++trial) {
            // Mostly ordinary numbers, with special values in some trials only.
            const unsigned special_every = trial % 4 == 0 ? 6 : 1000;
            const PGL4 a = values.matrix(special_every), b = values.matrix(special_every);
            const PGL4 product = vyra_kernel::detail::mulOn(path, a, b);
            ASSERT_TRUE(vyra_test::sameBitsAnyNaN(plainMul(a, b), product))
                << "trial " << trial << " on path " << static_cast<int>(path);
            ASSERT_TRUE(vyra_test::sameBitsAnyNaN(PGL4::mul(a, b), product))
                << "trial " << trial << " on path " << static_cast<int>(path);
        }
    }
}

// The iteration written out plainly, with plainMul and scalar loops.
PGL4 plainInverse(const PGL4& self, double delta, std::uint32_t max_iter) {
    PGL4 m = self;
    for (std::size_t i = 0; i < 4; ++i)
        m.data[i * 5] = m.data[i * 5] + delta;
    double norm_sq = 0.0;
    for (const double e : m.data)
        norm_sq = norm_sq + e * e;
    PGL4 x{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            x.data[c * 4 + r] = m.data[r * 4 + c] / norm_sq;
    for (std::uint32_t iter = 0; iter < max_iter; ++iter) {
        const PGL4 mx = plainMul(m, x);
        PGL4 t{};
        for (std::size_t i = 0; i < 16; ++i)
            t.data[i] = 2.0 * (i % 5 == 0 ? 1.0 : 0.0) - mx.data[i];
        x = plainMul(x, t);
        const PGL4 check = plainMul(m, x);
        double residual = 0.0;
        for (std::size_t i = 0; i < 16; ++i) {
            const double diff = std::fabs(check.data[i] - (i % 5 == 0 ? 1.0 : 0.0));
            if (diff > residual) residual = diff;
        }
        if (residual < 1e-12) break;
    }
    return x;
}

TEST(InversePaths, EveryVectorPathGivesThePlainIteration) {
    vyra_test::SampleValues values(10);
    for (const SimdPath path : supportedPaths()) {
        for (int trial = 0; trial < 2000; ++trial) {
            const unsigned special_every = trial % 4 == 0 ? 12 : 1000;
            const PGL4 m = values.matrix(special_every);
            const double delta = trial % 3 == 0 ? 0.0 : 1e-10;
            const std::uint32_t steps = static_cast<std::uint32_t>(trial % 17);
            ASSERT_TRUE(
                vyra_test::sameBitsAnyNaN(plainInverse(m, delta, steps),
                                          vyra_kernel::detail::inverseOn(path, m, delta, steps)))
                << "trial " << trial << " on path " << static_cast<int>(path);
        }
    }
}

// The points of a batch against one point b: random numbers with special values mixed in, and
// where b is an ordinary point also multiples of it (distance 0, the arc cosine's end) and points
// too short to normalise.
std::vector<HomVec4> batchPoints(vyra_test::SampleValues& values, std::size_t n, HomVec4 b) {
    std::vector<HomVec4> points = values.points(n, 6);
    for (std::size_t i = 0; i < n; i += 3)
        points[i] = i % 2 == 0 ? HomVec4{-3 * b.x, -3 * b.y, -3 * b.z, -3 * b.w}
                               : HomVec4{1e-16 * b.x, 0.0, -0.0, 1e-17};
    return points;
}

// Lengths 0 to 9 give an empty batch, every tail after whole blocks of four, and two blocks;
// 4099 many blocks and a tail.
constexpr std::size_t kBatchSizes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4099};

TEST(PointBatches, EveryResultIsTheSingleCallOnEveryPath) {
    vyra_test::SampleValues values(11);
    const HomVec4 others[] = {HomVec4{0.5, 0.3, 0.2, 0.8}, values.point(1000), values.point(3),
                              HomVec4{0.0, 0.0, 0.0, 0.0}, HomVec4{std::nan(""), 1.0, 0.0, 0.0}};
    for (const SimdPath path : supportedPaths()) {
        for (const HomVec4 b : others) {
            for (const std::size_t n : kBatchSizes) {
                const std::vector<HomVec4> points = batchPoints(values, n, b);
                std::vector<double> dots(n), distances(n);
                std::vector<HomVec4> normalized(n);
                vyra_kernel::detail::dotBatchOn(path, points, b, dots);
                vyra_kernel::detail::fsDistanceBatchOn(path, points, b, distances);
                vyra_kernel::detail::normalizeBatchOn(path, points, normalized);
                for (std::size_t i = 0; i < n; ++i) {
                    const auto where = ::testing::Message()
                                       << "point " << i << " of " << n << " on path " << int(path);
                    ASSERT_TRUE(sameBits(HomVec4::dot(points[i], b), dots[i])) << where;
                    ASSERT_TRUE(sameBits(vyra_kernel::fsDistance(points[i], b), distances[i]))
                        << where;
                    ASSERT_TRUE(vyra_test::sameBitsAnyNaN(points[i].normalize(), normalized[i]))
                        << where;
                }
            }
        }
    }
}

// Points against b at the arc cosine's edges: b and its multiples (arguments at 1 and just
// below, the |x| > 1/2 branch), orthogonal ones (0, pi/2), NaN, infinite and zero components.
std::vector<HomVec4> edgesAround(HomVec4 b) {
    const double inf = std::numeric_limits<double>::infinity();
    return {
        b,
        HomVec4{-b.x, -b.y, -b.z, -b.w},
        HomVec4{3 * b.x, 3 * b.y, 3 * b.z, 3 * b.w},
        HomVec4{b.x, b.y, b.z, std::nextafter(b.w, 2.0)},
        HomVec4{b.x * (1 + 1e-9), b.y, b.z, b.w},
        HomVec4{b.x + 1e-3, b.y, b.z - 1e-3, b.w},
        HomVec4{2.0, 4.0, 0.0, 0.0},  // orthogonal to b: pi/2
        HomVec4{1.0, 1.0, 1.0, 1.0},
        HomVec4{0.0, 0.0, 0.0, 0.0},
        HomVec4{-0.0, 0.0, -0.0, 0.0},
        HomVec4{std::nan(""), 1.0, 0.0, 0.0},
        HomVec4{inf, 1.0, 0.0, 0.0},
        HomVec4{1.0, -inf, 0.0, inf},
        HomVec4{1e-200, 0.0, 0.0, 1e-200},
        HomVec4{1e200, -1e200, 1e200, 1e200},
    };
}

// Against a b of norm exactly 1, also the arguments at and next to the arc cosine's branch at 1/2
// (exactly 1/2: a unit axis, and twice one) and its table's cell edges i/256: b + t e with e a
// unit vector orthogonal to b, whose argument is 1/sqrt(1 + t^2).
std::vector<HomVec4> edgesAroundUnit(HomVec4 b) {
    std::vector<HomVec4> edges = edgesAround(b);
    edges.push_back(HomVec4{1.0, 0.0, 0.0, 0.0});
    edges.push_back(HomVec4{0.0, 0.0, 0.0, 2.0});
    const HomVec4 e{0.5, 0.5, 0.5, -0.5};
    for (const double cell_edge :
         {1.0 / 256, 127.0 / 256, 128.0 / 256, 129.0 / 256, 200.0 / 256, 255.0 / 256}) {
        const double t = std::sqrt(1.0 / (cell_edge * cell_edge) - 1.0);
        for (const double s : {t, std::nextafter(t, 0.0), std::nextafter(t, 2 * t)})
            edges.push_back(HomVec4{b.x + s * e.x, b.y + s * e.y, b.z + s * e.z, b.w + s * e.w});
    }
    return edges;
}

// The arc cosine of fsDistanceBatch runs four lanes at a time: every lane must be the single
// call's, whatever the others hold. The edges above in every lane, beside random points, in
// batches that start at every offset from a 32-byte boundary (one double apart), of lengths 0 to
// 9 and 4099.
TEST(PointBatches, DistancesAreTheSingleCallsAtEveryOffsetAndEdge) {
    const HomVec4 general_b{0.5, -0.25, 2.0, 1.0};
    const HomVec4 unit_b{0.5, -0.5, 0.5, 0.5};
    const std::pair<HomVec4, std::vector<HomVec4>> cases[] = {{general_b, edgesAround(general_b)},
                                                              {unit_b, edgesAroundUnit(unit_b)}};
    vyra_test::SampleValues values(13);
    // HomVec4 holds doubles only: a buffer aligned to 32 bytes, the points from byte 8 on.
    static_assert(alignof(HomVec4) == alignof(double));
    for (const auto& [b, edges] : cases) {
        for (const SimdPath path : supportedPaths()) {
            for (const std::size_t n : kBatchSizes) {
                for (std::size_t offset = 0; offset < 4; ++offset) {
                    std::vector<HomVec4> points = values.points(n, 6);
                    for (std::size_t i = 0; i < n; ++i) {
                        // Lanes 0 and 2 of one block, 1 and 3 of the next.
                        if ((i + i / 4) % 2 == 0)
                            points[i] = edges[(i / 2 + offset) % edges.size()];
                    }
                    struct alignas(32) Block {
                        double d[4];
                    };
                    std::vector<Block> storage(n + 2);
                    auto* start = reinterpret_cast<HomVec4*>(storage.data()->d + offset);
                    std::uninitialized_copy(points.begin(), points.end(), start);
                    std::vector<double> distances(n + 1);
                    const std::span<double> out = std::span(distances).subspan(offset % 2, n);
                    vyra_kernel::detail::fsDistanceBatchOn(path, std::span(start, n), b, out);
                    for (std::size_t i = 0; i < n; ++i) {
                        ASSERT_TRUE(sameBits(vyra_kernel::fsDistance(points[i], b), out[i]))
                            << "point " << i << " of " << n << " at offset " << offset
                            << " on path " << int(path) << " against b = (" << b.x << ", " << b.y
                            << ", " << b.z << ", " << b.w << ")";
                    }
                }
            }
        }
    }
}

TEST(PointBatches, ThePublicFormsAndNormalizingInPlace) {
    vyra_test::SampleValues values(12);
    const HomVec4 b = values.point(1000);
    std::vector<HomVec4> points = batchPoints(values, 4099, b);
    const std::vector<HomVec4> original = points;
    std::vector<double> dots(points.size()), distances(points.size());
    vyra_kernel::dotBatch(points, b, dots);
    vyra_kernel::fsDistanceBatch(points, b, distances);
    vyra_kernel::normalizeBatch(points, points);
    for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_TRUE(sameBits(HomVec4::dot(original[i], b), dots[i])) << "point " << i;
        ASSERT_TRUE(sameBits(vyra_kernel::fsDistance(original[i], b), distances[i]))
            << "point " << i;
        ASSERT_TRUE(vyra_test::sameBitsAnyNaN(original[i].normalize(), points[i])) << "point " << i;
    }
}

TEST(MulBatch, EveryResultIsTheSingleProductOnEveryPath) {
    vyra_test::SampleValues values(13);
    const PGL4 factors[] = {PGL4::identity(), values.matrix(1000), values.matrix(6)};
    for (const SimdPath path : supportedPaths()) {
        for (const PGL4& m : factors) {
            for (const std::size_t n : kBatchSizes) {
                std::vector<PGL4> matrices(n);
                for (PGL4& a : matrices)
                    a = values.matrix(n % 2 == 0 ? 6 : 1000);
                std::vector<PGL4> results(n);
                vyra_kernel::detail::mulBatchOn(path, matrices, m, results);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(vyra_test::sameBitsAnyNaN(PGL4::mul(matrices[i], m), results[i]))
                        << "matrix " << i << " of " << n << " on path " << int(path);
            }
        }
    }
}

TEST(MulBatch, InPlaceGivesTheSameResults) {
    vyra_test::SampleValues values(14);
    const PGL4 m = values.matrix(1000);
    std::vector<PGL4> matrices(9);
    for (PGL4& a : matrices)
        a = values.matrix(8);
    const std::vector<PGL4> original = matrices;
    vyra_kernel::mulBatch(matrices, m, matrices);
    for (std::size_t i = 0; i < matrices.size(); ++i)
        ASSERT_TRUE(vyra_test::sameBitsAnyNaN(PGL4::mul(original[i], m), matrices[i]))
            << "matrix " << i;
}

TEST(ApplyBatchDeathTest, SpansOfDifferentSizesStopTheProgram) {
    const std::vector<HomVec4> points(3);
    std::vector<HomVec4> results(2);
    EXPECT_DEATH_IF_SUPPORTED(vyra_kernel::applyBatch(PGL4::identity(), points, results), "");
}

}  // namespace
