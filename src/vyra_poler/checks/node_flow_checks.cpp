/*
 * Checks a node's derived position and how the flow moves it. A node starts with the identity as
 * its configuration, the flow multiplies rotations into that, and the checks read the outcome
 * through position(), which normalises, or through the counters. Expected values come from the
 * seed or from known angles.
 */
#include "vyra_poler/checks/node_flow_checks.hpp"

#include <cmath>

#include "vyra_poler/endogenous_flow.hpp"
#include "vyra_poler/node.hpp"
#include "vyra_poler/z2z_guard.hpp"

namespace vyra_poler::checks {

using vyra_runner::expect;
using vyra_runner::expectApproxEqAbs;
using vyra_runner::Result;

// The seed's squared length is 1.02, so pos.x must be about 0.49507 and not the stored 0.5. The
// untouched identity configuration adds nothing else.
Result nodeInitAndPosition() {
    const HomVec4 seed = HomVec4::init(0.5, 0.3, 0.2, 0.8);
    const VyraNode node = VyraNode::init(seed);
    const HomVec4 pos = node.position();
    const HomVec4 u = seed.normalize();
    VYRA_TRY(expectApproxEqAbs(u.x, pos.x, 1e-10));
    VYRA_TRY(expectApproxEqAbs(u.y, pos.y, 1e-10));
    VYRA_TRY(expectApproxEqAbs(u.z, pos.z, 1e-10));
    VYRA_TRY(expectApproxEqAbs(u.w, pos.w, 1e-10));
    return {};
}

Result nodeWCoordinate() {
    const HomVec4 seed = HomVec4::init(0.5, 0.3, 0.2, 0.8);
    const VyraNode node = VyraNode::init(seed);
    const double w = node.wCoordinate();
    const HomVec4 u = seed.normalize();
    VYRA_TRY(expectApproxEqAbs(u.w, w, 1e-10));
    return {};
}

// With dt = 0 all three angles are 0, so each factor has cosines of 1 and sines of 0.
Result flowMatrixAtZeroIsIdentity() {
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    const PGL4 m = flow.flowMatrix(0.0);
    const PGL4 id = PGL4::identity();
    for (std::size_t i = 0; i < 16; ++i) {
        VYRA_TRY(expectApproxEqAbs(id.data[i], m.data[i], 1e-10));
    }
    return {};
}

// The unit length read here is set by position(), after the single step has changed config.
Result flowStepPreservesNormalization() {
    const HomVec4 seed = HomVec4::init(0.5, 0.3, 0.2, 0.8).normalize();
    VyraNode node = VyraNode::init(seed);
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    flow.step(node, 1.0);
    const HomVec4 pos = node.position();
    const double norm = pos.norm();
    VYRA_TRY(expectApproxEqAbs(1.0, norm, 1e-10));
    return {};
}

Result flowTraverseTwiceIsTrivial() {
    const HomVec4 seed = HomVec4::init(1, 0, 0, 0);
    VyraNode node = VyraNode::init(seed);
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    // Two loops are 200 turns by pi / 100, one full turn, which brings x back to 1. The tolerance
    // of 0.01 leaves ample room for rounding gathered over 200 products.
    flow.traversePi1(node, 2);
    const HomVec4 pos = node.position();
    VYRA_TRY(expectApproxEqAbs(1.0, std::fabs(pos.x), 0.01));
    return {};
}

Result flowTraverseOnceIsNontrivial() {
    const Z2ZGuard guard = Z2ZGuard::init();
    const HomVec4 seed = HomVec4::init(1, 0, 0, 0);
    VyraNode node = VyraNode::init(seed);
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    flow.traversePi1(node, 1);
    // One loop leaves path_steps at 100, an even number, so the guard is asked about loop counts
    // (1 and 2) and not about path_steps.
    VYRA_TRY(expect(node.path_steps > 0));
    VYRA_TRY(expect(guard.isForeign(1)));
    VYRA_TRY(expect(!guard.isForeign(2)));
    return {};
}

}  // namespace vyra_poler::checks
