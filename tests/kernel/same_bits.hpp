/*
 * Brings the shared bit comparison into kernel_test and builds diagonal matrices for expected
 * values.
 */
#pragma once

#include "bit_compare.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace kernel_test {

using vyra_test::sameBits;

inline vyra_kernel::PGL4 diag(double a, double b, double c, double d) {
    return vyra_kernel::PGL4::fromRowMajor(
        {{{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d}}});
}

}  // namespace kernel_test
