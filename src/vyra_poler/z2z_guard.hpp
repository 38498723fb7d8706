#pragma once

#include <cstdint>

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace vyra_poler {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

using PathClass = std::uint8_t;  // 0 trivial, 1 nontrivial

// The fundamental group Z/2Z of real projective three-space: the generator
// g = diag(-1, -1, -1, 1) and the identity.
struct Z2ZGuard {
    PGL4 generator;
    PGL4 identity;

    struct KroneAntivirus {
        bool topological, orientational, compactness;
    };

    [[nodiscard]] static constexpr Z2ZGuard init() noexcept;
    // g*g equals I and g does not, each entry within 1e-10 (a NaN entry never mismatches).
    [[nodiscard]] bool verify() const noexcept;
    // Parity of the count under the floored modulo: never negative, -1 gives 1, INT64_MIN 0.
    [[nodiscard]] constexpr PathClass classify(std::int64_t path_steps) const noexcept;
    // Class 1 applies the generator as a full matrix-vector product (so 0 coordinates come
    // out +0 and an infinite one makes the others NaN); class 0 returns v bit for bit.
    // Classes are taken modulo 2: only the low bit of path_class is read.
    [[nodiscard]] HomVec4 apply(HomVec4 v, PathClass path_class) const noexcept;
    // Whether the path is of the nontrivial class; agrees with classify for every count,
    // negative counts included.
    [[nodiscard]] constexpr bool isForeign(std::int64_t path_steps) const noexcept;
    [[nodiscard]] KroneAntivirus antiviruses(std::int64_t path_steps,
                                             std::uint32_t memory_pages) const noexcept;
};

constexpr Z2ZGuard Z2ZGuard::init() noexcept {
    return Z2ZGuard{
        .generator = PGL4::fromRowMajor({{
            {-1.0, 0.0, 0.0, 0.0},
            {0.0, -1.0, 0.0, 0.0},
            {0.0, 0.0, -1.0, 0.0},
            {0.0, 0.0, 0.0, 1.0},
        }}),
        .identity = PGL4::identity(),
    };
}

constexpr PathClass Z2ZGuard::classify(std::int64_t path_steps) const noexcept {
    // The conversion to unsigned is modular, so the low bit is the floored parity for
    // negative counts too, with no overflow at INT64_MIN.
    return static_cast<PathClass>(static_cast<std::uint64_t>(path_steps) & 1u);
}

constexpr bool Z2ZGuard::isForeign(std::int64_t path_steps) const noexcept {
    return classify(path_steps) == 1;
}

}  // namespace vyra_poler
