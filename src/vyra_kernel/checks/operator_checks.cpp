/*
 * Checks the matrix operators by algebraic identities rather than by stored results, comparing
 * entries within a tolerance.
 */
#include "vyra_kernel/checks/operator_checks.hpp"

#include "vyra_kernel/operators.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace vyra_kernel::checks {

using vyra_runner::expectApproxEqAbs;
using vyra_runner::Result;

Result resonanceIsAntisymmetric() {
    // A is not symmetric, so the result is not tested on a special case.
    const PGL4 A = PGL4::init({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const PGL4 J = computeResonance(A);
    const PGL4 Jt = J.transpose();
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            // On the diagonal this demands zero, since an entry must equal its own negative.
            VYRA_TRY(expectApproxEqAbs(Jt.get(row, column), -J.get(row, column), 1e-10));
        }
    }
    return {};
}

Result projectorIsIdempotent() {
    // Two blocks of 0, 1, -1, 0: the matrix is antisymmetric and its square is minus the identity.
    const PGL4 Jc = PGL4::init({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0});
    const PGL4 Pi = computeProjector(Jc, 1e-8);
    const PGL4 Pi2 = PGL4::mul(Pi, Pi);
    for (std::size_t i = 0; i < 16; ++i) {
        VYRA_TRY(expectApproxEqAbs(Pi2.data[i], Pi.data[i], 1e-4));
    }
    return {};
}

Result deformedProductAtZeroEpsilonIsStandardMul() {
    // These two do not commute: the translation in the product is 6 in one order and 3 in the
    // other, so swapped operands would show.
    const PGL4 A = pglScale(2, 1, 1);
    const PGL4 B = pglTranslate(3, 0, 0);
    const PGL4 standard = PGL4::mul(A, B);
    const PGL4 deformed = deformedTensorProduct(A, B, 0);
    for (std::size_t i = 0; i < 16; ++i) {
        VYRA_TRY(expectApproxEqAbs(standard.data[i], deformed.data[i], 1e-10));
    }
    return {};
}

}  // namespace vyra_kernel::checks
