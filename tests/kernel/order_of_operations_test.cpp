// Every operation of the kernel whose order of operations is fixed, on an input whose last bits
// show that order: the library's result is compared bit for bit with the fixed order written
// out here, and each other plausible order is shown to give other bits on the same input, so
// that the case would catch the code summing or multiplying in that order. Beside them, the
// inputs that sit exactly on a strict threshold.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "order_cases.hpp"
#include "same_bits.hpp"
#include "vyra_kernel/correctly_rounded.hpp"
#include "vyra_kernel/detail/bit_cast.hpp"
#include "vyra_kernel/vyra_kernel.hpp"

namespace {

using kernel_test::diag;
using kernel_test::sameBits;
using vyra_kernel::F32x4;
using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

using vyra_test::Bits;
using vyra_test::bitsOf;
using vyra_test::OrderCase;

Bits bitsOf(std::initializer_list<double> values) {
    Bits out;
    for (const double v : values)
        out.push_back(vyra_kernel::detail::bitCast<std::uint64_t>(v));
    return out;
}

Bits bitsOf(float v) {
    return {vyra_kernel::detail::bitCast<std::uint32_t>(v)};
}

// Generic entries, no two alike, so that sums over rows, columns or k differ in their bits.
const PGL4 kA = PGL4::fromRowMajor({{{1.7, -0.4, 0.25, 3.1},
                                     {0.6, 2.3, -1.9, 0.05},
                                     {-0.8, 0.7, 1.45, -2.2},
                                     {0.3, -1.6, 0.9, 0.85}}});
// A matrix whose sum of squares comes out differently row by row than in storage order.
const PGL4 kRowsDiffer = PGL4::fromRowMajor({{{-2.3, -0.7, 0.1, 2.6},
                                              {-1.5, -0.6, 0.5, -2.4},
                                              {0.7, -1.5, -3.0, 1.7},
                                              {-1.7, -0.4, -1.3, -1.9}}});
const PGL4 kB = PGL4::fromRowMajor({{{0.9, 0.2, -0.3, 0.7},
                                     {0.1, -0.7, 0.4, 0.6},
                                     {1.3, 0.35, -2.1, 0.15},
                                     {-0.5, 0.3, 0.8, 0.2}}});

// Row r of m times v, summed over the columns in the given order.
double rowTimes(const PGL4& m, std::size_t r, HomVec4 v, std::array<std::size_t, 4> order) {
    const double c[4] = {v.x, v.y, v.z, v.w};
    double sum = 0.0;
    for (const std::size_t k : order)
        sum = sum + m.get(r, k) * c[k];
    return sum;
}

PGL4 product(const PGL4& a, const PGL4& b, std::array<std::size_t, 4> k_order) {
    PGL4 out{};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (const std::size_t k : k_order)
                sum = sum + a.get(r, k) * b.get(k, c);
            out.set(r, c, sum);
        }
    }
    return out;
}

constexpr std::array<std::size_t, 4> kForward{0, 1, 2, 3};
constexpr std::array<std::size_t, 4> kBackward{3, 2, 1, 0};

PGL4 scaled(const PGL4& m, double factor) {
    PGL4 out = m;
    for (double& e : out.data)
        e = factor * e;
    return out;
}

Bits applied(const PGL4& m, HomVec4 v, std::array<std::size_t, 4> order) {
    return bitsOf({rowTimes(m, 0, v, order), rowTimes(m, 1, v, order), rowTimes(m, 2, v, order),
                   rowTimes(m, 3, v, order)});
}

// M^T / |M|_F^2, the inverse's starting guess, with the squared norm summed in `order` of
// storage positions.
PGL4 startingGuess(const PGL4& m, const std::array<std::size_t, 16>& order) {
    double norm_sq = 0.0;
    for (const std::size_t i : order)
        norm_sq = norm_sq + m.data[i] * m.data[i];
    PGL4 out = m.transpose();
    for (double& e : out.data)
        e = e / norm_sq;
    return out;
}

constexpr std::array<std::size_t, 16> kStorageOrder{0, 1, 2,  3,  4,  5,  6,  7,
                                                    8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::array<std::size_t, 16> kRowOrder{0, 4, 8,  12, 1, 5, 9,  13,
                                                2, 6, 10, 14, 3, 7, 11, 15};

float f32Sum(float p0, float p1, float p2, float p3) {
    return ((p0 + p1) + p2) + p3;
}

double cordicWith(double x, const std::function<double(double, double)>& newton) {
    double y = vyra_kernel::detail::bitCast<double>(
        0x5FE6EB50C7B537A9 - (vyra_kernel::detail::bitCast<std::uint64_t>(x) >> 1));
    const double half_x = 0.5 * x;
    for (int step = 0; step < 3; ++step)
        y = newton(half_x, y);
    return y;
}

std::vector<OrderCase> kernelCases() {
    const HomVec4 v{-1.6, 0.8, -2.4, 2.8};
    const HomVec4 a{2.3, -2.9, -1.6, -2.9};
    const HomVec4 b{-0.5, -2.1, -2.8, 1.7};
    const double vs[4] = {v.x * v.x, v.y * v.y, v.z * v.z, v.w * v.w};
    const double ab[4] = {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    const double na = a.norm(), nb = b.norm();
    const double dot = ((ab[0] + ab[1]) + ab[2]) + ab[3];
    const PGL4 minus_two = diag(-2, 1, 1, 1);

    const float fa[4] = {-0.2f, -2.0f, 1.9f, -0.5f};
    const float fb[4] = {1.6f, 1.8f, -0.1f, 1.2f};
    float fp[4];
    for (int i = 0; i < 4; ++i)
        fp[i] = fa[i] * fb[i];
    const F32x4 va = vyra_kernel::f32x4(fa[0], fa[1], fa[2], fa[3]);
    const F32x4 vb = vyra_kernel::f32x4(fb[0], fb[1], fb[2], fb[3]);

    const PGL4 jc = kB;
    const PGL4 jct = jc.transpose();
    PGL4 jjt = PGL4::mul(jc, jct);
    for (std::size_t i = 0; i < 4; ++i)
        jjt.set(i, i, jjt.get(i, i) + 1e-10);
    const PGL4 x = jjt.inverse(1e-10, 8);
    const auto projector = [&](const PGL4& part) {
        PGL4 pi = PGL4::identity();
        for (std::size_t i = 0; i < 16; ++i)
            pi.data[i] = pi.data[i] - part.data[i];
        return bitsOf(pi);
    };

    const auto deformed = [&](auto entry_term) {
        PGL4 out = PGL4::mul(kA, kB);
        for (std::size_t i = 0; i < 16; ++i)
            out.data[i] = out.data[i] + entry_term(kA.data[i], kB.data[i]);
        return bitsOf(out);
    };
    const double eps = 0.3;
    const HomVec4 u{1.0, -1.4, 1.8, -0.8};

    return {
        {"HomVec4::norm adds the squares left to right",
         [=] { return bitsOf({v.norm()}); },
         [=] { return bitsOf({std::sqrt(((vs[0] + vs[1]) + vs[2]) + vs[3])}); },
         {{"(x2 + y2) + (z2 + w2)",
           [=] { return bitsOf({std::sqrt((vs[0] + vs[1]) + (vs[2] + vs[3]))}); }},
          {"w2 first", [=] { return bitsOf({std::sqrt(((vs[3] + vs[2]) + vs[1]) + vs[0])}); }}}},
        {"HomVec4::dot adds the products left to right",
         [=] { return bitsOf({HomVec4::dot(a, b)}); },
         [=] { return bitsOf({dot}); },
         {{"pairs", [=] { return bitsOf({(ab[0] + ab[1]) + (ab[2] + ab[3])}); }},
          {"w first", [=] { return bitsOf({((ab[3] + ab[2]) + ab[1]) + ab[0]}); }}}},
        {"fsDistance divides |dot| by the product of the norms",
         [=] { return bitsOf({vyra_kernel::fsDistance(a, b)}); },
         [=] { return bitsOf({vyra_kernel::crAcos(std::fabs(dot) / (na * nb))}); },
         {{"by one norm, then the other",
           [=] { return bitsOf({vyra_kernel::crAcos((std::fabs(dot) / na) / nb)}); }},
          {"by the other norm first",
           [=] { return bitsOf({vyra_kernel::crAcos((std::fabs(dot) / nb) / na)}); }}}},
        {"normalizeDet scales by pow(|d|, -0.25)",
         [=] { return bitsOf(minus_two.normalizeDet()); },
         [=] { return bitsOf(scaled(minus_two, vyra_kernel::crInvFourthRoot(2.0))); },
         {{"1 / sqrt(sqrt(|d|))",
           [=] { return bitsOf(scaled(minus_two, 1.0 / std::sqrt(std::sqrt(2.0)))); }}}},
        // Only an overflow shows where the factor 2 goes: 2 * 1e308 is infinite, and infinity
        // times acos(1) = 0 is NaN. Computed at run time, as the library does: clang folds the
        // constant expression to a NaN of the other sign.
        {"sFromW multiplies 2R by the arc cosine",
         [] { return bitsOf({vyra_kernel::sFromW(1.0, 1e308)}); },
         [] {
             const volatile double r = 1e308;
             return bitsOf({(2.0 * r) * vyra_kernel::crAcos(1.0)});
         },
         {{"2 (R acos W)", [] { return bitsOf({2.0 * (1e308 * vyra_kernel::crAcos(1.0))}); }}}},
        {"wFromDistance divides by 2R",
         [] { return bitsOf({vyra_kernel::wFromDistance(1e308, 1e308)}); },
         [] { return bitsOf({vyra_kernel::crCos(1e308 / (2.0 * 1e308))}); },
         {{"(s / 2) / R", [] { return bitsOf({vyra_kernel::crCos((1e308 / 2.0) / 1e308)}); }}}},
        {"cordicInvSqrt forms (half_x y) y, then 1.5 minus it, then y times that",
         [] { return bitsOf({vyra_kernel::cordicInvSqrt(1.7)}); },
         [] {
             return bitsOf(
                 {cordicWith(1.7, [](double hx, double y) { return y * (1.5 - (hx * y) * y); })});
         },
         {{"half_x (y y)",
           [] {
               return bitsOf(
                   {cordicWith(1.7, [](double hx, double y) { return y * (1.5 - hx * (y * y)); })});
           }},
          {"1.5 y - y (half_x y y)",
           [] {
               return bitsOf({cordicWith(
                   1.7, [](double hx, double y) { return y * 1.5 - y * ((hx * y) * y); })});
           }}}},
        {"simdDot4 adds the lanes in lane order",
         [=] { return bitsOf(vyra_kernel::simdDot4(va, vb)); },
         [=] { return bitsOf(f32Sum(fp[0], fp[1], fp[2], fp[3])); },
         {{"pairs", [=] { return bitsOf((fp[0] + fp[1]) + (fp[2] + fp[3])); }},
          {"lane 3 first", [=] { return bitsOf(f32Sum(fp[3], fp[2], fp[1], fp[0])); }}}},
        {"PGL4::apply sums each row over the columns in order",
         [=] {
             const HomVec4 r = kA.apply(u);
             return bitsOf({r.x, r.y, r.z, r.w});
         },
         [=] { return applied(kA, u, kForward); },
         {{"columns backwards", [=] { return applied(kA, u, kBackward); }}}},
        {"PGL4::mul sums over k in order",
         [] { return bitsOf(PGL4::mul(kA, kB)); },
         [] { return bitsOf(product(kA, kB, kForward)); },
         {{"k backwards", [] { return bitsOf(product(kA, kB, kBackward)); }},
          {"b a", [] { return bitsOf(product(kB, kA, kForward)); }}}},
        {"PGL4::inverse sums the squared norm in storage order",
         [] { return bitsOf(kRowsDiffer.inverse(0.0, 0)); },
         [] { return bitsOf(startingGuess(kRowsDiffer, kStorageOrder)); },
         {{"row by row", [] { return bitsOf(startingGuess(kRowsDiffer, kRowOrder)); }}}},
        {"deformedTensorProduct forms (epsilon x) y",
         [=] { return bitsOf(vyra_kernel::deformedTensorProduct(kA, kB, eps)); },
         [=] { return deformed([=](double xe, double ye) { return (eps * xe) * ye; }); },
         {{"epsilon (x y)",
           [=] { return deformed([=](double xe, double ye) { return eps * (xe * ye); }); }},
          {"(epsilon y) x",
           [=] { return deformed([=](double xe, double ye) { return (eps * ye) * xe; }); }}}},
        {"computeProjector forms (jc^T X) jc",
         [=] { return bitsOf(vyra_kernel::computeProjector(jc, 1e-10)); },
         [=] { return projector(PGL4::mul(PGL4::mul(jct, x), jc)); },
         {{"jc^T (X jc)", [=] { return projector(PGL4::mul(jct, PGL4::mul(x, jc))); }}}},
    };
}

TEST(OrderOfOperations, EachKernelOperationKeepsItsOrderOnAnInputThatShowsIt) {
    vyra_test::expectEachOrderShows(kernelCases());
}

// Inputs exactly on each strict threshold of the kernel, and the double just beside it.
TEST(StrictThresholds, SimdNormalize3NormalisesASquaredLengthOfExactlyTheFloor) {
    const F32x4 v =
        vyra_kernel::f32x4(vyra_kernel::detail::bitCast<float>(0x32c0127du),
                           vyra_kernel::detail::bitCast<float>(0x32c014d2u), 0.0f, 0.0f);
    ASSERT_EQ(1e-15f, vyra_kernel::simdDot4(v, v));
    const F32x4 n = vyra_kernel::simdNormalize3(v);
    const float len = std::sqrt(1e-15f);
    EXPECT_EQ(bitsOf(v[0] / len), bitsOf(n[0]));
    EXPECT_EQ(bitsOf(v[1] / len), bitsOf(n[1]));
    EXPECT_EQ(bitsOf(0.0f), bitsOf(n[3]));

    // One step below the floor: the zero vector's stand-in.
    const F32x4 below =
        vyra_kernel::f32x4(vyra_kernel::detail::bitCast<float>(0x32c0127du),
                           vyra_kernel::detail::bitCast<float>(0x32c014d1u), 0.0f, 0.0f);
    ASSERT_LT(vyra_kernel::simdDot4(below, below), 1e-15f);
    EXPECT_EQ(bitsOf(1.0f), bitsOf(vyra_kernel::simdNormalize3(below)[3]));
}

TEST(StrictThresholds, NormFloorOfNormalizeAndFsDistance) {
    const HomVec4 at_floor{1e-15, 0, 0, 0};
    ASSERT_EQ(1e-15, at_floor.norm());
    const HomVec4 below{std::nextafter(1e-15, 0.0), 0, 0, 0};
    EXPECT_TRUE(sameBits(HomVec4{0, 0, 0, 1}, below.normalize()));
    EXPECT_TRUE(sameBits(HomVec4{1, 0, 0, 0}, at_floor.normalize()));
    // At the floor the distance is measured: pi/2 to an orthogonal point, 0 just below.
    const HomVec4 e_y{0, 1, 0, 0};
    EXPECT_TRUE(sameBits(vyra_kernel::crAcos(0.0), vyra_kernel::fsDistance(at_floor, e_y)));
    EXPECT_TRUE(sameBits(vyra_kernel::crAcos(0.0), vyra_kernel::fsDistance(e_y, at_floor)));
    EXPECT_TRUE(sameBits(0.0, vyra_kernel::fsDistance(below, e_y)));
    EXPECT_TRUE(sameBits(0.0, vyra_kernel::fsDistance(e_y, below)));
}

TEST(StrictThresholds, WEpsOfCartesian3) {
    const double below = std::nextafter(1e-6, 0.0);
    const auto at = HomVec4{3, 4, 0, 1e-6}.cartesian3();
    EXPECT_TRUE(sameBits(3 / 1e-6, at[0]));
    EXPECT_TRUE(sameBits(4 / 1e-6, at[1]));
    const HomVec4 p{3, 4, 0, -below};
    const double n = p.norm();
    const auto direction = p.cartesian3();
    EXPECT_TRUE(sameBits(3 / n, direction[0]));
    EXPECT_TRUE(sameBits(4 / n, direction[1]));
}

TEST(StrictThresholds, IsSamePointAtItsTolerance) {
    // A norm of exactly tol is accepted, one just below is not.
    const double tol = 0.5;
    EXPECT_TRUE(HomVec4::isSamePoint(HomVec4{0.5, 0, 0, 0}, HomVec4{2, 0, 0, 0}, tol));
    EXPECT_FALSE(
        HomVec4::isSamePoint(HomVec4{std::nextafter(0.5, 0.0), 0, 0, 0}, HomVec4{2, 0, 0, 0}, tol));
    // A cosine of exactly 1 - tol is not the same point: (3, 4) against (1, 0) has cosine
    // 0.6 = 1 - 0.4 exactly in double arithmetic.
    const HomVec4 p{3, 4, 0, 0};
    const HomVec4 q{1, 0, 0, 0};
    ASSERT_EQ(0.6, std::fabs(HomVec4::dot(p, q)) / (p.norm() * q.norm()));
    ASSERT_EQ(0.6, 1.0 - 0.4);
    EXPECT_FALSE(HomVec4::isSamePoint(p, q, 0.4));
    EXPECT_TRUE(HomVec4::isSamePoint(p, q, std::nextafter(0.4, 1.0)));
}

TEST(StrictThresholds, DeterminantFloorOfNormalizeDet) {
    const PGL4 below = diag(std::nextafter(1e-15, 0.0), 1, 1, 1);
    EXPECT_TRUE(sameBits(below, below.normalizeDet()));
    const PGL4 at = diag(1e-15, 1, 1, 1);
    EXPECT_TRUE(sameBits(scaled(at, vyra_kernel::crInvFourthRoot(1e-15)), at.normalizeDet()));
}

}  // namespace
