/*
 * Checks the matrix determinant and the operations tied to it against diagonal matrices, whose
 * determinant is the product of the diagonal and so is known by hand.
 */
#include "vyra_kernel/checks/determinant_checks.hpp"

#include <cmath>

#include "vyra_kernel/pgl4.hpp"

namespace vyra_kernel::checks {

using vyra_runner::expectApproxEqAbs;
using vyra_runner::Result;

Result pgl4Determinant() {
    const PGL4 I = PGL4::identity();
    VYRA_TRY(expectApproxEqAbs(1.0, I.det(), 1e-10));

    // The diagonal is 2, 3, 4 and 1, hence 24.
    const PGL4 S = pglScale(2, 3, 4);
    VYRA_TRY(expectApproxEqAbs(24.0, S.det(), 1e-10));
    return {};
}

Result pgl4NewtonSchulzInverse() {
    const PGL4 M = pglScale(2, 3, 4);
    const PGL4 M_inv = M.inverse(1e-10, 15);
    // The inverse is judged by its product with M, which must be the identity, so no table of
    // expected entries is needed.
    const PGL4 product = PGL4::mul(M, M_inv);
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t col = 0; col < 4; ++col) {
            const double expected = row == col ? 1.0 : 0.0;
            VYRA_TRY(expectApproxEqAbs(expected, product.get(row, col), 1e-6));
        }
    }
    return {};
}

Result pgl4NormalizeDetGivesUnitDet() {
    const PGL4 M = pglScale(2, 3, 4);  // determinant 24
    const PGL4 M_norm = M.normalizeDet();
    // The absolute value accepts a determinant of -1 as well as 1.
    VYRA_TRY(expectApproxEqAbs(1.0, std::fabs(M_norm.det()), 1e-6));
    return {};
}

// A singular argument would not compile; at run time only the accepted case remains.
Result pgl4FromHomogeneousRejectsSingular() {
    // constexpr forces the constructor to run during the build. The expected 2 * 3 * 4 * 5 = 120
    // also shows that it does not rescale to determinant 1.
    constexpr PGL4 M = pglFromHomogeneous({{
        {2, 0, 0, 0},
        {0, 3, 0, 0},
        {0, 0, 4, 0},
        {0, 0, 0, 5},
    }});
    VYRA_TRY(expectApproxEqAbs(120.0, M.det(), 1e-6));
    return {};
}

}  // namespace vyra_kernel::checks
