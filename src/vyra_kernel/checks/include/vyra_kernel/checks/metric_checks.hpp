#pragma once

#include "runner/check.hpp"

// Checks of the Fubini-Study distance, the four-lane functions, the inverse square root and the
// map between arc length and W.
namespace vyra_kernel::checks {

vyra_runner::Result fubiniStudyDistanceKnownValues();
vyra_runner::Result simdDot4AndNormalize();
vyra_runner::Result cordicInverseSqrt();
vyra_runner::Result wFromDistanceSFromWRoundTrip();

}  // namespace vyra_kernel::checks
