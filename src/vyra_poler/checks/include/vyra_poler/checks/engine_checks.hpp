#pragma once

#include "runner/check.hpp"

// Checks of the Poler engine.
namespace vyra_poler::checks {

vyra_runner::Result engineDissipatorIsSymmetric();
vyra_runner::Result engineResonanceIsSkewSymmetric();
vyra_runner::Result engineStepIsFinite();

}  // namespace vyra_poler::checks
