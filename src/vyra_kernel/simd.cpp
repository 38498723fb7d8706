#include "vyra_kernel/simd.hpp"

#include <cmath>

#include "vyra_kernel/detail/fp_form.hpp"  // refuses unsafe math flags

namespace vyra_kernel {

namespace {
// Squared lengths below this count as the zero vector.
constexpr float SQUARED_LENGTH_FLOOR = 1e-15f;
}  // namespace

F32x4 f32x4(float x, float y, float z, float w) {
    return F32x4{x, y, z, w};
}

float simdDot4(F32x4 a, F32x4 b) {
    const F32x4 products = a * b;
    return ((products[0] + products[1]) + products[2]) + products[3];
}

F32x4 simdNormalize3(F32x4 v) {
    const float d = simdDot4(v, v);
    if (d < SQUARED_LENGTH_FLOOR) return f32x4(0.0f, 0.0f, 0.0f, 1.0f);
    const float len = std::sqrt(d);
    const F32x4 lens = {len, len, len, len};
    return v / lens;
}

}  // namespace vyra_kernel
