// Each product and sum of the flow and the engine whose order is fixed, on an input whose last
// bits show that order: the library's result equals the fixed order written out here bit for
// bit, and every other order listed gives other bits on the same input.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "order_cases.hpp"
#include "vyra_kernel/detail/bit_cast.hpp"
#include "vyra_kernel/metric.hpp"
#include "vyra_kernel/operators.hpp"
#include "vyra_poler/endogenous_flow.hpp"
#include "vyra_poler/poler_engine.hpp"

namespace {

using vyra_kernel::HomVec4;
using vyra_kernel::PGL4;
using vyra_poler::EndogenousFlow;
using vyra_poler::PolerEngine;
using vyra_poler::VyraNode;

using vyra_test::Bits;
using vyra_test::bitsOf;
using vyra_test::OrderCase;

// Adds a vector form beside the bitsOf brought in from vyra_test. The order x, y, z, w is the same
// for both sides of each comparison.
Bits bitsOf(HomVec4 v) {
    return {vyra_kernel::detail::bitCast<std::uint64_t>(v.x),
            vyra_kernel::detail::bitCast<std::uint64_t>(v.y),
            vyra_kernel::detail::bitCast<std::uint64_t>(v.z),
            vyra_kernel::detail::bitCast<std::uint64_t>(v.w)};
}

// A configuration without symmetry or zero entries, so that multiplying from the left and from the
// right, or by the transpose, gives different results.
const PGL4 kConfig = PGL4::fromRowMajor({{{1.7, -0.4, 0.25, 3.1},
                                          {0.6, 2.3, -1.9, 0.05},
                                          {-0.8, 0.7, 1.45, -2.2},
                                          {0.3, -1.6, 0.9, 0.85}}});
const PGL4 kD = PGL4::fromRowMajor({{{1.1, 0.2, -0.3, 0.05},
                                     {0.4, 0.9, 0.15, -0.2},
                                     {-0.1, 0.35, 1.3, 0.25},
                                     {0.07, -0.45, 0.6, 0.8}}});
const PGL4 kJ = PGL4::fromRowMajor({{{0.3, -0.7, 0.2, 0.9},
                                     {0.1, 0.0, -1.1, 0.45},
                                     {0.65, 0.25, -0.2, -0.35},
                                     {-0.5, 0.8, 0.15, 0.05}}});
// Rows 1 and 3 are zero, which leaves a matrix of rank 2. The projector is built from this one
// alone, while the force uses kD and kJ.
const PGL4 kJc = PGL4::fromRowMajor(
    {{{0.9, 0.3, -0.4, 0.2}, {0.0, 0.0, 0.0, 0.0}, {-0.2, 0.7, 0.5, 0.1}, {0.0, 0.0, 0.0, 0.0}}});

// The engine's step with each of its orders open to change.
struct StepOrders {
    // force component from Dp_k, Jp_k and g_k
    std::function<double(double, double, double, double)> force =
        [](double dp, double jp, double g, double gamma) { return (dp + gamma * jp) + g; };
    // scale from mix and inv_norm
    std::function<double(double, double)> scale = [](double mix, double inv) {
        return (1.0 - mix) + mix * inv;
    };
    // squared norm of p_new
    std::function<double(HomVec4)> norm_sq = [](HomVec4 v) {
        return ((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w;
    };
};

struct StepInput {
    HomVec4 p, g;
    double eta, gamma, mix;
};

// Writes out the engine's step: force = D p + gamma J p + g, projected by the projector of kJc,
// then p_new = p - eta * projected, then p_new times a scale. With mix 0 the scale is 1 and p_new
// is returned as it is; with mix 1 it is normalised to about unit length.
HomVec4 stepWith(const StepInput& in, const StepOrders& order) {
    const HomVec4 dp = kD.apply(in.p);
    const HomVec4 jp = kJ.apply(in.p);
    const HomVec4 force = {
        order.force(dp.x, jp.x, in.g.x, in.gamma), order.force(dp.y, jp.y, in.g.y, in.gamma),
        order.force(dp.z, jp.z, in.g.z, in.gamma), order.force(dp.w, jp.w, in.g.w, in.gamma)};
    // The tolerance 1e-10 has to agree with what the default engine uses, because the two results
    // are compared bit for bit.
    const HomVec4 projected = vyra_kernel::computeProjector(kJc, 1e-10).apply(force);
    const HomVec4 p_new = {in.p.x - in.eta * projected.x, in.p.y - in.eta * projected.y,
                           in.p.z - in.eta * projected.z, in.p.w - in.eta * projected.w};
    // Uses the library's cordicInvSqrt, since 1 / std::sqrt may round differently and would hide
    // which order was used.
    const double scale = order.scale(in.mix, vyra_kernel::cordicInvSqrt(order.norm_sq(p_new)));
    return {scale * p_new.x, scale * p_new.y, scale * p_new.z, scale * p_new.w};
}

// Runs the real engine on the same matrices and input as stepWith, which makes the two directly
// comparable.
Bits libraryStep(const StepInput& in) {
    return bitsOf(
        PolerEngine::initDefault().step(in.p, kD, kJ, in.g, kJc, in.eta, in.gamma, in.mix));
}

// Carries a node with the generic configuration `steps` times by `by`, on the given side.
PGL4 carried(const PGL4& by, int steps, bool on_the_left) {
    PGL4 config = kConfig;
    for (int i = 0; i < steps; ++i)
        config = on_the_left ? PGL4::mul(by, config) : PGL4::mul(config, by);
    return config;
}

// Each case names an operation and gives the library's result, the same result written out in the
// fixed order, and a list of other orders. The lambdas run after this function has returned, so
// they capture by value.
std::vector<OrderCase> polerCases() {
    // Large steps from a small position, so that the force's last bits reach the result.
    const StepInput in{{0.013, -0.007, 0.021, 0.011}, {0.37, -0.29, 0.53, 0.17}, 1.7, 0.83, 0.6};
    // No step (eta 0): p_new is the position, chosen so that the order of the scale and of
    // the squared norm shows.
    const StepInput still{{-1.0, -2.3, -2.8, 2.4}, {0.37, -0.29, 0.53, 0.17}, 0.0, 0.83, 0.24};
    const EndogenousFlow flow = EndogenousFlow::initDefault();
    const PGL4 f = flow.flowMatrix(0.37);
    return {
        {"EndogenousFlow::step applies the flow on the left",
         [=] {
             VyraNode node = VyraNode::init(HomVec4::init(1, 0, 0, 0));
             node.config = kConfig;
             // The first step brings the count to 1, so no renormalisation follows and a single
             // product is the complete expected result.
             flow.step(node, 0.37);
             return bitsOf(node.config);
         },
         [=] { return bitsOf(carried(f, 1, true)); },
         {{"on the right", [=] { return bitsOf(carried(f, 1, false)); }}}},
        {"EndogenousFlow::traversePi1 applies the step rotation on the left",
         [=] {
             VyraNode node = VyraNode::init(HomVec4::init(1, 0, 0, 0));
             node.config = kConfig;
             // One loop is 100 multiplications, matching the 100 passed to carried below. The seed
             // plays no part, as only config is compared.
             flow.traversePi1(node, 1);
             return bitsOf(node.config);
         },
         [] { return bitsOf(carried(vyra_poler::PI1_STEP_ROTATION, 100, true)); },
         {{"on the right",
           [] { return bitsOf(carried(vyra_poler::PI1_STEP_ROTATION, 100, false)); }}}},
        {"VyraNode::position normalises config times seed",
         [] {
             VyraNode node = VyraNode::init(HomVec4::init(0.3, -1.2, 2.5, 0.7));
             node.config = kConfig;
             return bitsOf(node.position());
         },
         [] { return bitsOf(kConfig.apply(HomVec4::init(0.3, -1.2, 2.5, 0.7)).normalize()); },
         {{"seed normalised first",
           [] {
               // Scaling the seed first leads to the same point on paper, because the matrix is
               // linear. Only the extra rounding sets the two apart.
               return bitsOf(
                   kConfig.apply(HomVec4::init(0.3, -1.2, 2.5, 0.7).normalize()).normalize());
           }}}},
        {"PolerEngine::computeDissipator forms L L^T",
         [] { return bitsOf(PolerEngine::initDefault().computeDissipator(kConfig)); },
         [] { return bitsOf(PGL4::mul(kConfig, kConfig.transpose())); },
         {{"L^T L", [] { return bitsOf(PGL4::mul(kConfig.transpose(), kConfig)); }}}},
        {"PolerEngine::step forms (Dp + gamma Jp) + g",
         [=] { return libraryStep(in); },
         [=] { return bitsOf(stepWith(in, {})); },
         {{"Dp + (gamma Jp + g)",
           [=] {
               // Each alternative starts from the default orders and replaces one function, so a
               // difference in bits can come only from that change.
               StepOrders o;
               o.force = [](double dp, double jp, double g, double gamma) {
                   return dp + (gamma * jp + g);
               };
               return bitsOf(stepWith(in, o));
           }},
          {"(Dp + g) + gamma Jp",
           [=] {
               StepOrders o;
               o.force = [](double dp, double jp, double g, double gamma) {
                   return (dp + g) + gamma * jp;
               };
               return bitsOf(stepWith(in, o));
           }}}},
        {"PolerEngine::step forms the scale as (1 - mix) + mix inv_norm",
         [=] { return libraryStep(still); },
         [=] { return bitsOf(stepWith(still, {})); },
         {{"1 - mix (1 - inv_norm)",
           [=] {
               StepOrders o;
               // Algebraically this equals (1 - mix) + mix * inv and also gives about 0.8138 here.
               // The roundings fall in other places, and the chosen input makes that show in the
               // last bits.
               o.scale = [](double mix, double inv) { return 1.0 - mix * (1.0 - inv); };
               return bitsOf(stepWith(still, o));
           }},
          {"(1 + mix inv_norm) - mix",
           [=] {
               StepOrders o;
               o.scale = [](double mix, double inv) { return (1.0 + mix * inv) - mix; };
               return bitsOf(stepWith(still, o));
           }}}},
        {"PolerEngine::step sums the squares of p_new left to right",
         [=] { return libraryStep(still); },
         [=] { return bitsOf(stepWith(still, {})); },
         {{"pairs",
           [=] {
               StepOrders o;
               // Adds 6.29 and 13.6 where the fixed order adds 5.76 to 14.13. The sums agree on
               // paper but not in their last bits.
               o.norm_sq = [](HomVec4 v) {
                   return (v.x * v.x + v.y * v.y) + (v.z * v.z + v.w * v.w);
               };
               return bitsOf(stepWith(still, o));
           }}}},
    };
}

TEST(OrderOfOperations, EachFlowAndEngineOperationKeepsItsOrderOnAnInputThatShowsIt) {
    // Fails in two ways: when the library departs from the fixed order, and when an alternative
    // gives the same bits, since such an input would no longer prove anything.
    vyra_test::expectEachOrderShows(polerCases());
}

}  // namespace
