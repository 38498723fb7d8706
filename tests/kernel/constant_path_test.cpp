// The constant bodies of the inline operations and their run-time bodies give the same bits,
// and the constant square root under them is the IEEE one. Constant evaluation refuses to
// overflow or to make a NaN, so the tables stay finite; underflow and -0 are in.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>

#include "same_bits.hpp"
#include "vyra_kernel/detail/bit_cast.hpp"
#include "vyra_kernel/detail/constant_sqrt.hpp"
#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace {

using kernel_test::sameBits;
using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_kernel::detail::constantSqrt;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Max = std::numeric_limits<double>::max();
constexpr double Tiny = std::numeric_limits<double>::denorm_min();
constexpr double MinNormal = std::numeric_limits<double>::min();

constexpr std::array<HomVec4, 10> kPoints = {{
    {0.5, 0.3, 0.2, 0.8},
    {1.0, 2.0, 3.0, 4.0},
    {-0.0, 0.0, -0.0, 0.0},
    {1e-300, -1e-300, 1e-310, Tiny},
    {1e150, -1e150, 3e149, 1.0},
    {1e-160, 1.0, 0.0, 0.0},
    {4.0, 1.0, -2.0, 0.5},
    {0.1, 0.7, -0.3, 1e-16},
    {MinNormal, 3.0 * MinNormal, -Tiny, 0.0},
    {-7.25, 1.0 / 3.0, 2.0 / 3.0, -1e-6},
}};

constexpr std::array<PGL4, 5> kMatrices = {{
    PGL4::identity(),
    PGL4::fromRowMajor({{{0.1, 0.2, 0.3, 0.4},
                         {0.5, -0.6, 0.7, 0.8},
                         {0.9, 1.0, -1.1, 1.2},
                         {1.3, 1.4, 1.5, 1.6}}}),
    PGL4::fromRowMajor({{{1e-300, 1e40, -0.0, 3.0},
                         {Tiny, 1.0 / 3.0, 7.0, -1e-7},
                         {2.0, 0.0, 1e50, 1.0},
                         {-1.0, 5e-324, 0.25, 1e60}}}),
    PGL4::fromRowMajor({{{0.9995065603657316, 0.0, 0.0, 0.03141075907812829},
                         {0.0, 1.0, 0.0, 0.0},
                         {0.0, 0.0, 1.0, 0.0},
                         {-0.03141075907812829, 0.0, 0.0, 0.9995065603657316}}}),
    PGL4::fromRowMajor({{{-0.0, -0.0, -0.0, -0.0},
                         {-0.0, 2.5, -3.5, 1e-20},
                         {4.0, 1e20, -1e-20, 6.0},
                         {-0.0, 8.0, 9.0, -10.0}}}),
}};

constexpr std::size_t NP = kPoints.size();
constexpr std::size_t NM = kMatrices.size();

// Result k of each operation over the tables. The same lambda runs while the program is built,
// filling a constant table, and when it runs.
constexpr auto norms = [](std::size_t k) { return kPoints[k].norm(); };
constexpr auto normalized = [](std::size_t k) { return kPoints[k].normalize(); };
constexpr auto dots = [](std::size_t k) { return HomVec4::dot(kPoints[k / NP], kPoints[k % NP]); };
constexpr auto applied = [](std::size_t k) { return kMatrices[k / NP].apply(kPoints[k % NP]); };
constexpr auto products = [](std::size_t k) {
    return PGL4::mul(kMatrices[k / NM], kMatrices[k % NM]);
};
constexpr auto dets = [](std::size_t k) { return kMatrices[k].det(); };

template <std::size_t N, typename Op>
constexpr auto tabulate(Op op) {
    std::array<decltype(op(0)), N> out{};
    for (std::size_t k = 0; k < N; ++k)
        out[k] = op(k);
    return out;
}

template <std::size_t N, typename Op>
void expectConstantPathBits(Op op, const char* what) {
    constexpr auto constant = tabulate<N>(Op{});
    for (std::size_t k = 0; k < N; ++k) {
        EXPECT_TRUE(sameBits(op(k), constant[k])) << what << ", case " << k;
    }
}

TEST(ConstantPath, HomVec4OperationsGiveTheRunTimeBits) {
    expectConstantPathBits<NP>(norms, "norm");
    expectConstantPathBits<NP>(normalized, "normalize");
    expectConstantPathBits<NP * NP>(dots, "dot");
}

TEST(ConstantPath, PGL4OperationsGiveTheRunTimeBits) {
    expectConstantPathBits<NM * NP>(applied, "apply");
    expectConstantPathBits<NM * NM>(products, "mul");
    expectConstantPathBits<NM>(dets, "det");
}

TEST(ConstantSqrt, EdgeValuesGiveTheIeeeRoot) {
    const double values[] = {0.0,      -0.0,      Tiny,
                             3 * Tiny, MinNormal, MinNormal * (1 - 0x1p-52),
                             0.25,     2.0,       3.0,
                             1e-300,   Max,       Inf,
                             -1.0,     -Inf,      std::numeric_limits<double>::quiet_NaN()};
    for (const double x : values) {
        // A NaN's sign is the processor's (set on x86-64, clear on aarch64): NaN is compared
        // as NaN.
        if (std::isnan(std::sqrt(x)))
            EXPECT_TRUE(std::isnan(constantSqrt(x))) << "sqrt of " << x;
        else
            EXPECT_TRUE(sameBits(std::sqrt(x), constantSqrt(x))) << "sqrt of " << x;
    }
}

TEST(ConstantSqrt, RandomBitPatternsGiveTheIeeeRoot) {
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 200000; ++i) {
        // Shifted patterns reach the subnormals and the small exponents as often as the large.
        const std::uint64_t bits = random() >> (random() % 64);
        const double x = vyra_kernel::detail::bitCast<double>(bits & ~(std::uint64_t{1} << 63));
        if (std::isnan(x)) continue;
        ASSERT_TRUE(sameBits(std::sqrt(x), constantSqrt(x))) << "sqrt of pattern " << bits;
    }
}

}  // namespace
