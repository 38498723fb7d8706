#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace vyra_kernel {

// Below this |w| a point is treated as a point at infinity by cartesian3().
inline constexpr double W_EPS = 1e-6;
// Below this Euclidean length a vector counts as the zero vector.
inline constexpr double NORM_FLOOR = 1e-15;

// The coordinate that serves as denominator of an affine chart.
enum class AffineCard : std::uint8_t { UW = 0, UX = 1, UY = 2, UZ = 3 };

// A point of real projective three-space in homogeneous coordinates. Any four doubles are a
// valid value; nothing is normalised unless normalize() is called.
struct HomVec4 {
    double x, y, z, w;

    static constexpr HomVec4 init(double X, double Y, double Z, double W);
    static constexpr HomVec4 fromCartesian(double x, double y, double z);
    std::array<double, 3> cartesian3() const;
    constexpr double norm() const;
    constexpr HomVec4 normalize() const;
    static constexpr double dot(HomVec4 a, HomVec4 b);
    static bool isSamePoint(HomVec4 a, HomVec4 b, double tol);
    static bool isAntipodalTo(HomVec4 a, HomVec4 b, double tol);
    AffineCard pickBestCard() const;
};

// The small operations are constexpr so that values derived from constants (a node's
// position, its w coordinate) can be computed when the program is built.

constexpr HomVec4 HomVec4::init(double X, double Y, double Z, double W) {
    return HomVec4{X, Y, Z, W};
}

constexpr HomVec4 HomVec4::fromCartesian(double x, double y, double z) {
    return HomVec4{x, y, z, 1.0};
}

constexpr double HomVec4::norm() const {
    // Not rescaled first: squares beyond the largest double overflow to infinity.
    return std::sqrt(((x * x + y * y) + z * z) + w * w);
}

constexpr HomVec4 HomVec4::normalize() const {
    const double n = norm();
    // A NaN norm fails this test and makes every component NaN.
    if (n < NORM_FLOOR) return HomVec4{0.0, 0.0, 0.0, 1.0};
    return HomVec4{x / n, y / n, z / n, w / n};
}

constexpr double HomVec4::dot(HomVec4 a, HomVec4 b) {
    return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}

}  // namespace vyra_kernel
