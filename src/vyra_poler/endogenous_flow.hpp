#pragma once

#include <cstdint>

#include "vyra_poler/node.hpp"

namespace vyra_poler {

// Three plane rotations (x-y by omega, z-w by phi, x-z by psi per unit of time) that move nodes.
struct EndogenousFlow {
    double omega, phi, psi;

    static EndogenousFlow initDefault();
    PGL4 flowMatrix(double dt) const;
    void step(VyraNode& node, double dt) const;
    void traversePi1(VyraNode& node, std::uint32_t n_loops) const;
};

}  // namespace vyra_poler
