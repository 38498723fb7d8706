#pragma once

#include "runner/check.hpp"

// Checks of the operator algebra: resonance, projector and deformed product.
namespace vyra_kernel::checks {

vyra_runner::Result resonanceIsAntisymmetric();
vyra_runner::Result projectorIsIdempotent();
vyra_runner::Result deformedProductAtZeroEpsilonIsStandardMul();

}  // namespace vyra_kernel::checks
