#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "vyra_kernel/detail/body_declarations.hpp"
#include "vyra_kernel/detail/constant_sqrt.hpp"
#include "vyra_kernel/detail/fp_form.hpp"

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
    VYRA_FP_FORM constexpr double norm() const;
    VYRA_FP_FORM constexpr HomVec4 normalize() const;
    VYRA_FP_FORM static constexpr double dot(HomVec4 a, HomVec4 b);
    static bool isSamePoint(HomVec4 a, HomVec4 b, double tol);
    static bool isAntipodalTo(HomVec4 a, HomVec4 b, double tol);
    AffineCard pickBestCard() const;
};

// The small operations are constexpr so that values derived from constants (a node's
// position, its w coordinate) can be computed when the program is built. At run time the
// floating-point ones run the bodies of detail/homvec4_bodies.hpp (see fp_form.hpp); the constant
// bodies here do the same arithmetic in the same order.

constexpr HomVec4 HomVec4::init(double X, double Y, double Z, double W) {
    return HomVec4{X, Y, Z, W};
}

constexpr HomVec4 HomVec4::fromCartesian(double x, double y, double z) {
    return HomVec4{x, y, z, 1.0};
}

constexpr double HomVec4::norm() const {
    if
        consteval {
            return detail::constantSqrt(((x * x + y * y) + z * z) + w * w);
        }
    else {
        return VYRA_RUNTIME(norm)(*this);
    }
}

constexpr HomVec4 HomVec4::normalize() const {
    if
        consteval {
            const double n = norm();
            if (n < NORM_FLOOR) return HomVec4{0.0, 0.0, 0.0, 1.0};
            return HomVec4{x / n, y / n, z / n, w / n};
        }
    else {
        return VYRA_RUNTIME(normalize)(*this);
    }
}

constexpr double HomVec4::dot(HomVec4 a, HomVec4 b) {
    if
        consteval {
            return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
        }
    else {
        return VYRA_RUNTIME(dot)(a, b);
    }
}

}  // namespace vyra_kernel

#if VYRA_FP_INLINE
#include "vyra_kernel/detail/homvec4_bodies.hpp"
#endif
