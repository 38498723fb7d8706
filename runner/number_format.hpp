#pragma once

#include "runner/services/text_buffer.hpp"

namespace vyra_runner {

// 32 characters hold every shortest double.
using NumberText = FixedText<32>;

// The shortest decimal scientific form that reads back to the same value in the value's own
// precision: an optional "-", the significant digits with "." after the first when there are
// more, "e", and the exponent with "-" when negative, no "+" and no leading zeros.
// 1 -> "1e0", 0.6 -> "6e-1", 2.5 -> "2.5e0"; NaN -> "nan" and infinity -> "inf", each with "-"
// when the sign bit is set.
NumberText shortestScientific(double value);
NumberText shortestScientific(float value);
NumberText shortestScientific(long double value);

}  // namespace vyra_runner
