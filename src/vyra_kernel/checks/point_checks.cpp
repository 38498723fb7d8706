/*
 * Checks the homogeneous point on small vectors worked out by hand: conversion to and from affine
 * coordinates, length, and the comparisons that treat vectors as projective points. The last check
 * covers the choice of affine chart. Inputs are exact small integers, so the tolerances only have
 * to absorb rounding inside the operations.
 */
#include "vyra_kernel/checks/point_checks.hpp"

#include <array>

#include "vyra_kernel/homvec4.hpp"

namespace vyra_kernel::checks {

using vyra_runner::expect;
using vyra_runner::expectApproxEqAbs;
using vyra_runner::Result;

Result homVec4ConstructorsAndCartesianDehomogenization() {
    const HomVec4 v = HomVec4::fromCartesian(3, 4, 5);
    VYRA_TRY(expectApproxEqAbs(3.0, v.x, 1e-10));
    VYRA_TRY(expectApproxEqAbs(4.0, v.y, 1e-10));
    VYRA_TRY(expectApproxEqAbs(5.0, v.z, 1e-10));
    // An affine point enters with w = 1, which is why its coordinates come back unchanged below.
    VYRA_TRY(expectApproxEqAbs(1.0, v.w, 1e-10));

    const std::array<double, 3> c = v.cartesian3();
    VYRA_TRY(expectApproxEqAbs(3.0, c[0], 1e-10));
    VYRA_TRY(expectApproxEqAbs(4.0, c[1], 1e-10));
    VYRA_TRY(expectApproxEqAbs(5.0, c[2], 1e-10));

    // With w = 2 the division becomes visible: (2, 4, 6) / 2 = (1, 2, 3).
    const HomVec4 p2 = HomVec4::init(2, 4, 6, 2);
    const std::array<double, 3> c2 = p2.cartesian3();
    VYRA_TRY(expectApproxEqAbs(1.0, c2[0], 1e-10));
    VYRA_TRY(expectApproxEqAbs(2.0, c2[1], 1e-10));
    VYRA_TRY(expectApproxEqAbs(3.0, c2[2], 1e-10));
    return {};
}

Result homVec4NormalizationOnS3() {
    // The length is sqrt(9 + 16) = 5, so x becomes 3/5 and w becomes 4/5. Leaving w out of the
    // norm would give x = 1 instead.
    const HomVec4 v = HomVec4::init(3, 0, 0, 4);
    const HomVec4 n = v.normalize();
    VYRA_TRY(expectApproxEqAbs(1.0, n.norm(), 1e-10));
    VYRA_TRY(expectApproxEqAbs(0.6, n.x, 1e-10));
    VYRA_TRY(expectApproxEqAbs(0.8, n.w, 1e-10));
    return {};
}

Result homVec4DotProductAndIsSamePoint() {
    const HomVec4 a = HomVec4::init(1, 0, 0, 0);
    const HomVec4 b = HomVec4::init(1, 0, 0, 0);
    VYRA_TRY(expectApproxEqAbs(1.0, HomVec4::dot(a, b), 1e-10));

    // Orthogonal to a, so the dot product must vanish.
    const HomVec4 c = HomVec4::init(0, 1, 0, 0);
    VYRA_TRY(expectApproxEqAbs(0.0, HomVec4::dot(a, c), 1e-10));

    // A vector and its negative are the same projective point.
    const HomVec4 neg_a = HomVec4::init(-1, 0, 0, 0);
    VYRA_TRY(expect(HomVec4::isSamePoint(a, neg_a, 1e-8)));
    return {};
}

Result homVec4AntipodalCheck() {
    const HomVec4 p = HomVec4::init(1, 2, 3, 4);
    const HomVec4 neg_p = HomVec4::init(-1, -2, -3, -4);
    VYRA_TRY(expect(HomVec4::isAntipodalTo(p, neg_p, 1e-8)));

    // Differs from p in w alone, so it is neither p's negative nor a multiple of p, and the test
    // must refuse it.
    const HomVec4 other = HomVec4::init(1, 2, 3, 5);
    VYRA_TRY(expect(!HomVec4::isAntipodalTo(p, other, 1e-8)));
    return {};
}

// One vector for each of the four charts, with the coordinate that should win strictly the
// largest. All coordinates are positive and the largest is never tied, so these cases do not
// settle how ties or signs are treated.
Result homVec4AffineCardSelection() {
    const HomVec4 w_largest = HomVec4::init(1, 2, 3, 4);
    VYRA_TRY(expect(w_largest.pickBestCard() == AffineCard::UW));
    const HomVec4 x_largest = HomVec4::init(5, 1, 1, 1);
    VYRA_TRY(expect(x_largest.pickBestCard() == AffineCard::UX));
    const HomVec4 y_largest = HomVec4::init(1, 6, 1, 1);
    VYRA_TRY(expect(y_largest.pickBestCard() == AffineCard::UY));
    const HomVec4 z_largest = HomVec4::init(1, 1, 7, 1);
    VYRA_TRY(expect(z_largest.pickBestCard() == AffineCard::UZ));
    return {};
}

}  // namespace vyra_kernel::checks
