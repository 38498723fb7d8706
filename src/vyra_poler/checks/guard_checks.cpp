/*
 * Pins the guard's rules on small fixed inputs: even counts classify as 0, odd ones as 1, and
 * applying 1 negates x, y and z. Each check makes its own guard and passes the count or class
 * directly, with no node or flow involved. The last two cover the three flags, once all clear and
 * once all set.
 */
#include "vyra_poler/checks/guard_checks.hpp"

#include "vyra_poler/z2z_guard.hpp"

namespace vyra_poler::checks {

using vyra_runner::expect;
using vyra_runner::expectApproxEqAbs;
using vyra_runner::Result;

Result guardGeneratorIsInvolution() {
    const Z2ZGuard guard = Z2ZGuard::init();
    VYRA_TRY(expect(guard.verify()));
    return {};
}

Result guardClassifiesEvenPathsTrivial() {
    const Z2ZGuard guard = Z2ZGuard::init();
    VYRA_TRY(expect(guard.classify(0) == 0));
    VYRA_TRY(expect(guard.classify(2) == 0));
    VYRA_TRY(expect(guard.classify(100) == 0));
    return {};
}

// 101 here and 100 in the even check differ by one, so parity has to decide, not size.
Result guardClassifiesOddPathsNontrivial() {
    const Z2ZGuard guard = Z2ZGuard::init();
    VYRA_TRY(expect(guard.classify(1) == 1));
    VYRA_TRY(expect(guard.classify(3) == 1));
    VYRA_TRY(expect(guard.classify(101) == 1));
    return {};
}

Result guardApplyTrivialLeavesPoint() {
    const Z2ZGuard guard = Z2ZGuard::init();
    const HomVec4 v = HomVec4::init(1, 2, 3, 4);
    const HomVec4 result = guard.apply(v, 0);
    VYRA_TRY(expectApproxEqAbs(v.x, result.x, 1e-10));
    VYRA_TRY(expectApproxEqAbs(v.y, result.y, 1e-10));
    VYRA_TRY(expectApproxEqAbs(v.z, result.z, 1e-10));
    VYRA_TRY(expectApproxEqAbs(v.w, result.w, 1e-10));
    return {};
}

// The components differ in size, so a swapped pair would show as well as a wrong sign. Keeping w
// matters: negating all four would name the same point in homogeneous coordinates.
Result guardApplyNontrivialFlipsXYZ() {
    const Z2ZGuard guard = Z2ZGuard::init();
    const HomVec4 v = HomVec4::init(1, 2, 3, 4);
    const HomVec4 result = guard.apply(v, 1);
    VYRA_TRY(expectApproxEqAbs(-1.0, result.x, 1e-10));
    VYRA_TRY(expectApproxEqAbs(-2.0, result.y, 1e-10));
    VYRA_TRY(expectApproxEqAbs(-3.0, result.z, 1e-10));
    VYRA_TRY(expectApproxEqAbs(4.0, result.w, 1e-10));
    return {};
}

Result guardIsForeign() {
    const Z2ZGuard guard = Z2ZGuard::init();
    VYRA_TRY(expect(!guard.isForeign(0)));
    VYRA_TRY(expect(guard.isForeign(1)));
    VYRA_TRY(expect(!guard.isForeign(2)));
    VYRA_TRY(expect(guard.isForeign(3)));
    return {};
}

Result guardAntivirusesTrivialClass() {
    const Z2ZGuard guard = Z2ZGuard::init();
    const Z2ZGuard::KroneAntivirus av = guard.antiviruses(2, 500);
    VYRA_TRY(expect(!av.topological));
    VYRA_TRY(expect(!av.orientational));
    VYRA_TRY(expect(!av.compactness));
    return {};
}

// Together with the trivial check this brackets the compactness flag, clear for (2, 500) and set
// for (1, 2000), without fixing where it changes.
Result guardAntivirusesNontrivialClassAndCompactness() {
    const Z2ZGuard guard = Z2ZGuard::init();
    const Z2ZGuard::KroneAntivirus av = guard.antiviruses(1, 2000);
    VYRA_TRY(expect(av.topological));
    VYRA_TRY(expect(av.orientational));
    VYRA_TRY(expect(av.compactness));
    return {};
}

}  // namespace vyra_poler::checks
