#pragma once

#include "runner/check.hpp"

// Checks of the node and the endogenous flow; the last one also asks the Z/2Z guard.
namespace vyra_poler::checks {

vyra_runner::Result nodeInitAndPosition();
vyra_runner::Result nodeWCoordinate();
vyra_runner::Result flowMatrixAtZeroIsIdentity();
vyra_runner::Result flowStepPreservesNormalization();
vyra_runner::Result flowTraverseTwiceIsTrivial();
vyra_runner::Result flowTraverseOnceIsNontrivial();

}  // namespace vyra_poler::checks
