#pragma once

#include <span>

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace vyra_kernel {

// results[i] = m.apply(points[i]) for every i, each bit for bit the single call. The spans must
// have the same size (a mismatch is a caller's bug and stops the program, as a bad index does);
// results may be points itself, but no other overlap is allowed.
void applyBatch(const PGL4& m, std::span<const HomVec4> points,
                std::span<HomVec4> results) noexcept;

namespace detail {

constexpr void requireSameSize(std::size_t a, std::size_t b) {
    if (a != b) __builtin_trap();
}

}  // namespace detail

}  // namespace vyra_kernel
