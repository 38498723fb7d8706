#pragma once

// The matrix every benchmark of the kernel works on: well conditioned, no zero entry, so no
// operation takes a shortcut.

#include "vyra_kernel/pgl4.hpp"

namespace vyra_bench {

inline const vyra_kernel::PGL4 kMatrix =
    vyra_kernel::PGL4::fromRowMajor({{{1.7, -0.4, 0.25, 3.1},
                                      {0.6, 2.3, -1.9, 0.05},
                                      {-0.8, 0.7, 1.45, -2.2},
                                      {0.3, -1.6, 0.9, 0.85}}});

}  // namespace vyra_bench
