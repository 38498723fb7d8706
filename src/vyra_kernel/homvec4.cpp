#include "vyra_kernel/homvec4.hpp"

#include <cmath>

namespace vyra_kernel {

std::array<double, 3> HomVec4::cartesian3() const noexcept {
    if (std::fabs(w) < W_EPS) {
        // A point at infinity: report its direction, measured with w included.
        const double n = norm();
        if (n < NORM_FLOOR) return {0.0, 0.0, 0.0};
        return {x / n, y / n, z / n};
    }
    return {x / w, y / w, z / w};
}

// cppcheck-suppress passedByValue ; points are passed by value throughout the interface
bool HomVec4::isSamePoint(HomVec4 a, HomVec4 b, double tol) noexcept {
    const double norm_a = a.norm();
    const double norm_b = b.norm();
    if (norm_a < tol || norm_b < tol) return false;
    // The absolute cosine: a vector and its negative are the same projective point.
    const double d = std::fabs(dot(a, b)) / (norm_a * norm_b);
    return d > 1.0 - tol;
}

// cppcheck-suppress passedByValue ; points are passed by value throughout the interface
bool HomVec4::isAntipodalTo(HomVec4 a, HomVec4 b, double tol) noexcept {
    return isSamePoint(a, HomVec4::init(-b.x, -b.y, -b.z, -b.w), tol);
}

AffineCard HomVec4::pickBestCard() const noexcept {
    const double aw = std::fabs(w);
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const double az = std::fabs(z);
    // Ties go to the coordinate first in the order w, x, y, z; a NaN loses every comparison.
    if (aw >= ax && aw >= ay && aw >= az) return AffineCard::UW;
    if (ax >= ay && ax >= az) return AffineCard::UX;
    if (ay >= az) return AffineCard::UY;
    return AffineCard::UZ;
}

}  // namespace vyra_kernel
