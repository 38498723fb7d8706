/*
 * Checks that a VyraNode stores its seed and configuration untouched and derives its position from
 * them on demand. position multiplies the seed by config and normalises the product, and
 * wCoordinate is the w of that result, both at build time and at run time. Changing config is
 * therefore enough to move a node, with the seed left as it was.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "bit_compare.hpp"
#include "vyra_kernel/constants.hpp"
#include "vyra_poler/node.hpp"

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_poler::VyraNode;
using vyra_test::sameBits;

TEST(NodeInit, KeepsTheSeedAndSetsDefaults) {
    const HomVec4 seed = HomVec4::init(0.5, 0.3, 0.2, 0.8);
    const VyraNode node = VyraNode::init(seed);
    // The squares of this seed add up to 0.25 + 0.09 + 0.04 + 0.64 = 1.02, so a normalised copy
    // would differ visibly.
    EXPECT_TRUE(sameBits(seed, node.seed));  // not normalised
    EXPECT_TRUE(sameBits(PGL4::identity(), node.config));
    EXPECT_EQ(node.planet_R_km, 5838.4);
    EXPECT_EQ(node.planet_R_km, vyra_kernel::R_PLANET_KM);
    EXPECT_EQ(node.path_steps, 0);
    EXPECT_EQ(node.eta, 0.01);
    EXPECT_EQ(node.gamma, 0.1);
    EXPECT_EQ(node.mix, 0.1);
    EXPECT_EQ(node.step_count, 0u);
}

TEST(NodePosition, IsTheNormalisedSeedUnderTheIdentity) {
    const HomVec4 seed = HomVec4::init(0.5, 0.3, 0.2, 0.8);
    const VyraNode node = VyraNode::init(seed);
    EXPECT_TRUE(sameBits(seed.normalize(), node.position()));
    EXPECT_NEAR(node.wCoordinate(), 0.8 / std::sqrt(1.02), 1e-15);
    EXPECT_TRUE(sameBits(node.position().w, node.wCoordinate()));
}

TEST(NodePosition, AppliesTheConfigurationBeforeNormalising) {
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 0.0, 0.0, 1.0));
    node.config = vyra_kernel::pglTranslate(2.0, 0.0, 0.0);  // (1, 0, 0, 1) -> (3, 0, 0, 1)
    EXPECT_TRUE(sameBits(HomVec4::init(3.0, 0.0, 0.0, 1.0).normalize(), node.position()));
    EXPECT_TRUE(sameBits(1.0 / std::sqrt(10.0), node.wCoordinate()));
}

TEST(NodePosition, ZeroImageBecomesTheAffineOrigin) {
    VyraNode node = VyraNode::init(HomVec4::init(1.0, 2.0, 3.0, 4.0));
    // An empty initialiser gives the zero matrix, which maps each seed to (0, 0, 0, 0). Such a
    // vector has no direction to normalise, and the result is defined as (0, 0, 0, 1) instead of a
    // division by zero.
    node.config = PGL4::init({});
    EXPECT_TRUE(sameBits(HomVec4::init(0.0, 0.0, 0.0, 1.0), node.position()));
    EXPECT_EQ(node.wCoordinate(), 1.0);
}

}  // namespace

// The w coordinate of a node built from constants is known when the program is built, and the
// build-time value is the run-time value bit for bit.
TEST(NodePosition, WCoordinateIsAConstantExpression) {
    constexpr VyraNode node = VyraNode::init(HomVec4::init(0.5, 0.3, 0.2, 0.8));
    constexpr double w = node.wCoordinate();
    static_assert(w > 0.79 && w < 0.80);
    volatile double seed_w = 0.8;  // keeps the run-time call from being folded
    const VyraNode runtime = VyraNode::init(HomVec4::init(0.5, 0.3, 0.2, seed_w));
    EXPECT_TRUE(sameBits(w, runtime.wCoordinate()));
}
