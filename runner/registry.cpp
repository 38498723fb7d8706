/*
 * Holds the fixed table that pairs each check's full name with the function that runs it, and
 * hands it out as a read-only span. The table is constexpr, so it exists before main starts and
 * needs no registration calls. A check is identified by its position here: runChecks passes that
 * position on as CheckInfo::index, LineReporter prints it plus one, and the run-result reply
 * carries it unchanged. Inserting, moving or removing an entry therefore renumbers others. The
 * first vyra_kernel check, for example, follows 17 vyra_poler checks, so its index is 17 and its
 * line starts with "18/36".
 */
#include "runner/registry.hpp"

#include <array>

#include "vyra_kernel/checks/determinant_checks.hpp"
#include "vyra_kernel/checks/matrix_checks.hpp"
#include "vyra_kernel/checks/metric_checks.hpp"
#include "vyra_kernel/checks/operator_checks.hpp"
#include "vyra_kernel/checks/point_checks.hpp"
#include "vyra_poler/checks/engine_checks.hpp"
#include "vyra_poler/checks/guard_checks.hpp"
#include "vyra_poler/checks/node_flow_checks.hpp"

namespace vyra_runner {
namespace {

// Registry order is run order: the dynamics first, then the kernel, each in declaration order.
constexpr std::array<Check, 36> registered_checks{{
    {"vyra_poler.test.Z2ZGuard: generator satisfies g² = I, g ≢ I",
     vyra_poler::checks::guardGeneratorIsInvolution},
    {"vyra_poler.test.Z2ZGuard: classify even path → 0 (trivial)",
     vyra_poler::checks::guardClassifiesEvenPathsTrivial},
    {"vyra_poler.test.Z2ZGuard: classify odd path → 1 (nontrivial)",
     vyra_poler::checks::guardClassifiesOddPathsNontrivial},
    {"vyra_poler.test.Z2ZGuard: apply trivial → no change",
     vyra_poler::checks::guardApplyTrivialLeavesPoint},
    {"vyra_poler.test.Z2ZGuard: apply nontrivial → flip X,Y,Z, keep W",
     vyra_poler::checks::guardApplyNontrivialFlipsXYZ},
    {"vyra_poler.test.Z2ZGuard: isForeign", vyra_poler::checks::guardIsForeign},
    {"vyra_poler.test.Z2ZGuard: antiviruses trivial class",
     vyra_poler::checks::guardAntivirusesTrivialClass},
    {"vyra_poler.test.Z2ZGuard: antiviruses nontrivial class + compactness",
     vyra_poler::checks::guardAntivirusesNontrivialClassAndCompactness},
    {"vyra_poler.test.VyraNode: init and position", vyra_poler::checks::nodeInitAndPosition},
    {"vyra_poler.test.VyraNode: W coordinate", vyra_poler::checks::nodeWCoordinate},
    {"vyra_poler.test.EndogenousFlow: flow matrix at dt=0 is identity",
     vyra_poler::checks::flowMatrixAtZeroIsIdentity},
    {"vyra_poler.test.EndogenousFlow: step preserves normalization",
     vyra_poler::checks::flowStepPreservesNormalization},
    {"vyra_poler.test.EndogenousFlow: traverse π₁ twice → trivial holonomy",
     vyra_poler::checks::flowTraverseTwiceIsTrivial},
    {"vyra_poler.test.EndogenousFlow: traverse π₁ once → nontrivial (Z/2Z)",
     vyra_poler::checks::flowTraverseOnceIsNontrivial},
    {"vyra_poler.test.PolerEngine: compute dissipator D = L·Lᵀ is symmetric",
     vyra_poler::checks::engineDissipatorIsSymmetric},
    {"vyra_poler.test.PolerEngine: compute resonance J = A - Aᵀ is skew-symmetric",
     vyra_poler::checks::engineResonanceIsSkewSymmetric},
    {"vyra_poler.test.PolerEngine: step produces finite result",
     vyra_poler::checks::engineStepIsFinite},
    {"vyra_kernel.test.HomVec4: constructors and cartesian dehomogenization",
     vyra_kernel::checks::homVec4ConstructorsAndCartesianDehomogenization},
    {"vyra_kernel.test.HomVec4: normalization on S³",
     vyra_kernel::checks::homVec4NormalizationOnS3},
    {"vyra_kernel.test.HomVec4: dot product and isSamePoint",
     vyra_kernel::checks::homVec4DotProductAndIsSamePoint},
    {"vyra_kernel.test.HomVec4: antipodal check Z/2Z", vyra_kernel::checks::homVec4AntipodalCheck},
    {"vyra_kernel.test.HomVec4: affine card selection",
     vyra_kernel::checks::homVec4AffineCardSelection},
    {"vyra_kernel.test.Fubini-Study distance: known values",
     vyra_kernel::checks::fubiniStudyDistanceKnownValues},
    {"vyra_kernel.test.PGL4: identity action", vyra_kernel::checks::pgl4IdentityAction},
    {"vyra_kernel.test.PGL4: determinant", vyra_kernel::checks::pgl4Determinant},
    {"vyra_kernel.test.PGL4: translation and scale", vyra_kernel::checks::pgl4TranslationAndScale},
    {"vyra_kernel.test.PGL4: Newton-Schulz inverse", vyra_kernel::checks::pgl4NewtonSchulzInverse},
    {"vyra_kernel.test.PGL4: normalizeDet → det ≈ 1",
     vyra_kernel::checks::pgl4NormalizeDetGivesUnitDet},
    {"vyra_kernel.test.PGL4: rotation preserves norm",
     vyra_kernel::checks::pgl4RotationPreservesNorm},
    {"vyra_kernel.test.SIMD: dot4 and normalize", vyra_kernel::checks::simdDot4AndNormalize},
    {"vyra_kernel.test.CORDIC inverse sqrt", vyra_kernel::checks::cordicInverseSqrt},
    {"vyra_kernel.test.Resonance J = A − Aᵀ is antisymmetric",
     vyra_kernel::checks::resonanceIsAntisymmetric},
    {"vyra_kernel.test.Projector Π_Λ is idempotent: Π² = Π",
     vyra_kernel::checks::projectorIsIdempotent},
    {"vyra_kernel.test.Deformed tensor product: ε=0 is standard mul",
     vyra_kernel::checks::deformedProductAtZeroEpsilonIsStandardMul},
    {"vyra_kernel.test.w_from_distance / s_from_W round-trip",
     vyra_kernel::checks::wFromDistanceSFromWRoundTrip},
    {"vyra_kernel.test.PGL4 comptime: pglFromHomogeneous rejects singular",
     vyra_kernel::checks::pgl4FromHomogeneousRejectsSingular},
}};

}  // namespace

// The span points into an array with static storage, so it and the names, which are string
// literals, stay valid for the whole run and nothing has to be copied. Its length comes from the
// array's type, not from a count of the entries written. The 36 must therefore change together
// with the list: a longer list does not compile, and the number has to be lowered when an entry is
// removed, so that no unfilled entry ends up in the run.
std::span<const Check> checkRegistry() {
    return registered_checks;
}

}  // namespace vyra_runner
