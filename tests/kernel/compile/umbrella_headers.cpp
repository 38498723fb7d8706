// Both umbrella headers and the inline bodies, as a program includes them.
#include <vyra_kernel/detail/homvec4_bodies.hpp>
#include <vyra_kernel/detail/pgl4_bodies.hpp>
#include <vyra_kernel/vyra_kernel.hpp>
#include <vyra_poler/vyra_poler.hpp>

// The constant paths work under every compiler: a node's w coordinate, a determinant.
constexpr vyra_poler::VyraNode kNode = vyra_poler::VyraNode::init({0.5, 0.3, 0.2, 0.8});
static_assert(kNode.wCoordinate() > 0.79 && kNode.wCoordinate() < 0.80);
static_assert(vyra_poler::PI1_STEP_ROTATION.det() > 0.99);

int main() {
    return vyra_kernel::HomVec4::dot(kNode.seed, kNode.seed) > 0.0 ? 0 : 1;
}
