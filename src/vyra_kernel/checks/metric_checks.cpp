/*
 * Checks the projective distance, the single-precision lane functions, the inverse square root and
 * the arc length conversion. Expected values come from closed forms, except for the conversion,
 * which is checked by going there and back. Tolerances follow the precision of each computation.
 */
#include "vyra_kernel/checks/metric_checks.hpp"

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/metric.hpp"
#include "vyra_kernel/simd.hpp"

namespace vyra_kernel::checks {

using vyra_runner::expectApproxEqAbs;
using vyra_runner::Result;

namespace {
// The greatest possible distance: the cosine is taken without its sign, so it never falls below 0.
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
}  // namespace

Result fubiniStudyDistanceKnownValues() {
    const HomVec4 a = HomVec4::init(1, 0, 0, 0);
    const HomVec4 b = HomVec4::init(1, 0, 0, 0);
    VYRA_TRY(expectApproxEqAbs(0.0, fsDistance(a, b), 1e-10));

    const HomVec4 c = HomVec4::init(1, 0, 0, 0);
    const HomVec4 d = HomVec4::init(0, 1, 0, 0);
    VYRA_TRY(expectApproxEqAbs(kHalfPi, fsDistance(c, d), 1e-10));

    // Antipodal vectors are one projective point: distance 0, not pi.
    const HomVec4 e = HomVec4::init(1, 0, 0, 1).normalize();
    const HomVec4 f = HomVec4::init(-1, 0, 0, -1).normalize();
    // Looser than the other distances because the arc cosine is steep near 1: a cosine short of 1
    // by 1e-16 already gives an angle of about 1.4e-8, which 1e-10 would reject.
    VYRA_TRY(expectApproxEqAbs(0.0, fsDistance(e, f), 1e-6));

    const HomVec4 g = HomVec4::init(1, 0, 0, 0).normalize();
    const HomVec4 h = HomVec4::init(1, 0, 0, 1).normalize();
    // The dot product is 1/sqrt(2), the cosine of pi/4.
    VYRA_TRY(expectApproxEqAbs(kQuarterPi, fsDistance(g, h), 1e-10));
    return {};
}

Result simdDot4AndNormalize() {
    const F32x4 a = f32x4(1, 0, 0, 0);
    const F32x4 b = f32x4(1, 0, 0, 0);
    VYRA_TRY(expectApproxEqAbs(1.0f, simdDot4(a, b), 1e-5f));

    // Lane 3 holds 4: a normalisation over the first three lanes only leaves length 17.
    const F32x4 c = f32x4(3, 0, 0, 4);
    // The length must be taken over all four lanes, whatever the name suggests: it is 5 here,
    // giving 0.6 and 0.8, whose squares add up to 1.
    const F32x4 n = simdNormalize3(c);
    VYRA_TRY(expectApproxEqAbs(1.0f, simdDot4(n, n), 1e-5f));
    return {};
}

Result cordicInverseSqrt() {
    // Perfect squares, so the expected roots are known without calling another square root.
    VYRA_TRY(expectApproxEqAbs(0.5, cordicInvSqrt(4.0), 1e-10));
    VYRA_TRY(expectApproxEqAbs(1.0, cordicInvSqrt(1.0), 1e-10));
    VYRA_TRY(expectApproxEqAbs(1.0 / 3.0, cordicInvSqrt(9.0), 1e-10));
    return {};
}

Result wFromDistanceSFromWRoundTrip() {
    const double s = 1000.0;     // meters
    const double R = 5838400.0;  // meters
    // Both lengths must be in the same unit. W itself is not compared with a known value, only the
    // return to s within a centimetre.
    const double W = wFromDistance(s, R);
    const double s_back = sFromW(W, R);
    VYRA_TRY(expectApproxEqAbs(s, s_back, 0.01));
    return {};
}

}  // namespace vyra_kernel::checks
