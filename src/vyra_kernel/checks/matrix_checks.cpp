/*
 * Applies simple matrices to points whose images are known by hand. The comparisons differ on
 * purpose: raw components for the identity, affine coordinates for the translation and length
 * alone for the rotation.
 */
#include "vyra_kernel/checks/matrix_checks.hpp"

#include <array>

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace vyra_kernel::checks {

using vyra_runner::expectApproxEqAbs;
using vyra_runner::Result;

Result pgl4IdentityAction() {
    const PGL4 I = PGL4::identity();
    const HomVec4 v = HomVec4::init(3, 4, 5, 1);
    // All four components are compared, w included, so even a result that is the same projective
    // point at another scale would fail.
    const HomVec4 result = I.apply(v);
    VYRA_TRY(expectApproxEqAbs(3.0, result.x, 1e-10));
    VYRA_TRY(expectApproxEqAbs(4.0, result.y, 1e-10));
    VYRA_TRY(expectApproxEqAbs(5.0, result.z, 1e-10));
    VYRA_TRY(expectApproxEqAbs(1.0, result.w, 1e-10));
    return {};
}

// Exercises the translation only; the scale is exercised by the determinant checks.
Result pgl4TranslationAndScale() {
    const PGL4 T = pglTranslate(10, 20, 30);
    const HomVec4 v = HomVec4::fromCartesian(1, 2, 3);
    const HomVec4 result = T.apply(v);
    // Dividing by w first makes the comparison independent of the result's scale: 1 + 10 = 11, 2 +
    // 20 = 22, 3 + 30 = 33.
    const std::array<double, 3> c = result.cartesian3();
    VYRA_TRY(expectApproxEqAbs(11.0, c[0], 1e-8));
    VYRA_TRY(expectApproxEqAbs(22.0, c[1], 1e-8));
    VYRA_TRY(expectApproxEqAbs(33.0, c[2], 1e-8));
    return {};
}

Result pgl4RotationPreservesNorm() {
    const PGL4 R = pglRotateZ(0.7853981633974483);  // pi/4
    const HomVec4 v = HomVec4::init(1, 0, 0, 1);
    const HomVec4 result = R.apply(v);
    // The norm covers w too: 1 + 1 under the root, about 1.414 before and after. The direction of
    // the result is not compared.
    const double n_before = v.norm();
    const double n_after = result.norm();
    VYRA_TRY(expectApproxEqAbs(n_before, n_after, 1e-10));
    return {};
}

}  // namespace vyra_kernel::checks
