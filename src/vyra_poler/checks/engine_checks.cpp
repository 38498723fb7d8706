/*
 * Tests algebraic properties of the engine's matrices and the finiteness of one step. The checks
 * build a default engine, feed it fixed matrices, and compare entries within an absolute tolerance
 * or test them for NaN and infinity. None uses another's result, so their order is free.
 */
#include "vyra_poler/checks/engine_checks.hpp"

#include <cmath>

#include "vyra_poler/poler_engine.hpp"

namespace vyra_poler::checks {

using vyra_runner::expect;
using vyra_runner::expectApproxEqAbs;
using vyra_runner::Result;

// D is L times its transpose, so D(i, j) is the dot product of rows i and j of L: rows 0 and 1
// give 0.5 either way round.
Result engineDissipatorIsSymmetric() {
    const PolerEngine engine = PolerEngine::initDefault();
    const PGL4 L = PGL4::fromRowMajor({{
        {1, 0, 0, 0},
        {0.5, 1, 0, 0},
        {0.3, 0.2, 1, 0},
        {0.1, 0.1, 0.1, 1},
    }});
    const PGL4 D = engine.computeDissipator(L);
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            VYRA_TRY(expectApproxEqAbs(D.get(i, j), D.get(j, i), 1e-10));
        }
    }
    return {};
}

// A is not skew-symmetric itself (its diagonal is 1, 6, 11, 16). Where i == j the comparison also
// holds the diagonal of J to zero, within 5e-11.
Result engineResonanceIsSkewSymmetric() {
    const PolerEngine engine = PolerEngine::initDefault();
    const PGL4 A = PGL4::fromRowMajor({{
        {1, 2, 3, 4},
        {5, 6, 7, 8},
        {9, 10, 11, 12},
        {13, 14, 15, 16},
    }});
    const PGL4 J = engine.computeResonanceMatrix(A);
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            VYRA_TRY(expectApproxEqAbs(J.get(i, j), -J.get(j, i), 1e-10));
        }
    }
    return {};
}

Result engineStepIsFinite() {
    const PolerEngine engine = PolerEngine::initDefault();
    const HomVec4 position = HomVec4::init(0.5, 0.3, 0.2, 0.8).normalize();
    const PGL4 A = PGL4::fromRowMajor({{
        {0, 0, 0, 0.1},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {-0.1, 0, 0, 0},
    }});
    const PGL4 J = engine.computeResonanceMatrix(A);
    // The same A serves as the resonance's matrix and as Jc.
    const HomVec4 result = engine.stepSimple(position, J, A, 0.01, 0.1, 0.1);
    // An infinity is not a NaN, so each component needs both tests.
    VYRA_TRY(expect(!std::isnan(result.x)));
    VYRA_TRY(expect(!std::isnan(result.y)));
    VYRA_TRY(expect(!std::isnan(result.z)));
    VYRA_TRY(expect(!std::isnan(result.w)));
    VYRA_TRY(expect(!std::isinf(result.x)));
    VYRA_TRY(expect(!std::isinf(result.y)));
    VYRA_TRY(expect(!std::isinf(result.z)));
    VYRA_TRY(expect(!std::isinf(result.w)));
    return {};
}

}  // namespace vyra_poler::checks
