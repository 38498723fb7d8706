#pragma once

#include <cstdint>

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

namespace vyra_poler {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;

// A seed point carried by a configuration transform.
//
// Counter limits: path_steps and step_count saturate at their largest values
// (9223372036854775807 and 4294967295) instead of wrapping; the flow keeps moving the
// configuration once they are saturated. A saturated step_count is not a multiple of 100,
// so from then on EndogenousFlow::step no longer renormalises the configuration.
struct VyraNode {
    HomVec4 seed;
    PGL4 config;
    double planet_R_km;
    std::int64_t path_steps;
    double eta, gamma, mix;
    std::uint32_t step_count;

    // The seed is kept as given, not normalised; config starts as the identity.
    static VyraNode init(HomVec4 seed);
    // config applied to the seed, normalised to unit length ((0, 0, 0, 1) if too short).
    HomVec4 position() const;
    double wCoordinate() const;
};

inline double VyraNode::wCoordinate() const {
    return position().w;
}

}  // namespace vyra_poler
