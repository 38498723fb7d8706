// Must compile: diag(2, 3, 4, 5) has determinant 120.
#include "vyra_kernel/pgl4.hpp"

constexpr vyra_kernel::PGL4 regular =
    vyra_kernel::pglFromHomogeneous({{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}});
static_assert(regular.det() == 120.0);
