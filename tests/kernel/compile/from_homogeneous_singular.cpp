// Must not compile: two equal rows make the determinant zero.
#include "vyra_kernel/pgl4.hpp"

constexpr vyra_kernel::PGL4 singular =
    vyra_kernel::pglFromHomogeneous({{{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {0, 0, 0, 1}}});
