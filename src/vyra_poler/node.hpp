#pragma once

#include <cstdint>

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace vyra_poler {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

// A seed point carried by a configuration transform.
struct VyraNode {
    HomVec4 seed;
    PGL4 config;
    double planet_R_km;
    std::int64_t path_steps;
    double eta, gamma, mix;
    std::uint32_t step_count;

    static VyraNode init(HomVec4 seed);
    HomVec4 position() const;
    double wCoordinate() const;
};

}  // namespace vyra_poler
