#pragma once

#include <array>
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

    static HomVec4 init(double X, double Y, double Z, double W);
    static HomVec4 fromCartesian(double x, double y, double z);
    std::array<double, 3> cartesian3() const;
    double norm() const;
    HomVec4 normalize() const;
    static double dot(HomVec4 a, HomVec4 b);
    static bool isSamePoint(HomVec4 a, HomVec4 b, double tol);
    static bool isAntipodalTo(HomVec4 a, HomVec4 b, double tol);
    AffineCard pickBestCard() const;
};

}  // namespace vyra_kernel
