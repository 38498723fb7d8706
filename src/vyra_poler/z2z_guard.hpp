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

    static Z2ZGuard init();
    bool verify() const;
    constexpr PathClass classify(std::int64_t path_steps) const;
    HomVec4 apply(HomVec4 v, PathClass path_class) const;
    constexpr bool isForeign(std::int64_t path_steps) const;
    KroneAntivirus antiviruses(std::int64_t path_steps, std::uint32_t memory_pages) const;
};

}  // namespace vyra_poler
