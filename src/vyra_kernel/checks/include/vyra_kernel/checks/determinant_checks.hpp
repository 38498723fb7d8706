#pragma once

#include "runner/check.hpp"

// Checks of the determinant, the Newton-Schulz inverse, the rescaling to determinant 1 and the
// build-time constructor.
namespace vyra_kernel::checks {

vyra_runner::Result pgl4Determinant();
vyra_runner::Result pgl4NewtonSchulzInverse();
vyra_runner::Result pgl4NormalizeDetGivesUnitDet();
vyra_runner::Result pgl4FromHomogeneousRejectsSingular();

}  // namespace vyra_kernel::checks
