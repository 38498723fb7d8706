/*
 * Brings the shared bit comparison into poler_test and prints a vector as (x, y, z, w).
 */
#pragma once

#include <ostream>

#include "bit_compare.hpp"
#include "vyra_kernel/homvec4.hpp"

namespace poler_test {

using vyra_test::sameBits;

inline void printVec(const vyra_kernel::HomVec4& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}

}  // namespace poler_test
