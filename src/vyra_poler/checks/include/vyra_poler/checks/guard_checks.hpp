/*
 * Declares argument-free checks, each reporting through its Result, that cover parity
 * classification, the sign flip of points and the flags raised for a class.
 */
#pragma once

#include "runner/check.hpp"

// Checks of the Z/2Z guard.
namespace vyra_poler::checks {

vyra_runner::Result guardGeneratorIsInvolution();
vyra_runner::Result guardClassifiesEvenPathsTrivial();
vyra_runner::Result guardClassifiesOddPathsNontrivial();
vyra_runner::Result guardApplyTrivialLeavesPoint();
vyra_runner::Result guardApplyNontrivialFlipsXYZ();
vyra_runner::Result guardIsForeign();
vyra_runner::Result guardAntivirusesTrivialClass();
vyra_runner::Result guardAntivirusesNontrivialClassAndCompactness();

}  // namespace vyra_poler::checks
