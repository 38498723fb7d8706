#pragma once

#include "runner/check.hpp"

// Checks of the homogeneous point and the affine chart choice.
namespace vyra_kernel::checks {

vyra_runner::Result homVec4ConstructorsAndCartesianDehomogenization();
vyra_runner::Result homVec4NormalizationOnS3();
vyra_runner::Result homVec4DotProductAndIsSamePoint();
vyra_runner::Result homVec4AntipodalCheck();
vyra_runner::Result homVec4AffineCardSelection();

}  // namespace vyra_kernel::checks
