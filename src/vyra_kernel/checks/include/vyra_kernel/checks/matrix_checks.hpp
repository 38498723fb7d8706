#pragma once

#include "runner/check.hpp"

// Checks of the projective matrix: the identity, a translation and a rotation acting on points.
namespace vyra_kernel::checks {

vyra_runner::Result pgl4IdentityAction();
vyra_runner::Result pgl4TranslationAndScale();
vyra_runner::Result pgl4RotationPreservesNorm();

}  // namespace vyra_kernel::checks
