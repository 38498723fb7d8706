/*
 * Sets up a node whose seed stays fixed while the flow changes config, so position() is worked out
 * from both at each call.
 */
#include "vyra_poler/node.hpp"

#include "vyra_kernel/constants.hpp"

namespace vyra_poler {

VyraNode VyraNode::init(HomVec4 seed) {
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

HomVec4 VyraNode::position() const {
    return config.apply(seed).normalize();
}

}  // namespace vyra_poler
