#pragma once

#include <cstdint>

#include "vyra_kernel/constants.hpp"
#include "vyra_kernel/detail/fp_form.hpp"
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
    static constexpr VyraNode init(HomVec4 seed);
    // config applied to the seed, normalised to unit length ((0, 0, 0, 1) if too short).
    // Tagged like the kernel members they call, so each form keeps its own copy.
    VYRA_FP_FORM constexpr HomVec4 position() const;
    VYRA_FP_FORM constexpr double wCoordinate() const;
};

constexpr VyraNode VyraNode::init(HomVec4 seed) {
    return VyraNode{
        .seed = seed,
        .config = PGL4::identity(),
        .planet_R_km = vyra_kernel::R_PLANET_KM,
        .path_steps = 0,
        .eta = 0.01,
        .gamma = 0.1,
        .mix = 0.1,
        .step_count = 0,
    };
}

constexpr HomVec4 VyraNode::position() const {
    return config.apply(seed).normalize();
}

constexpr double VyraNode::wCoordinate() const {
    return position().w;
}

}  // namespace vyra_poler
