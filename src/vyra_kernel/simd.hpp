#pragma once

namespace vyra_kernel {

// Four single-precision lanes in one 128-bit SSE register; lanes read as v[0] .. v[3].
// NOLINTNEXTLINE(modernize-use-using): GCC documents vector_size for typedef declarations
typedef float F32x4 __attribute__((vector_size(16)));

[[nodiscard]] F32x4 f32x4(float x, float y, float z, float w) noexcept;
// Lane-wise products, summed in lane order 0, 1, 2, 3.
[[nodiscard]] float simdDot4(F32x4 a, F32x4 b) noexcept;
// v scaled to unit length over all four lanes; (0, 0, 0, 1) when its squared length < 1e-15.
[[nodiscard]] F32x4 simdNormalize3(F32x4 v) noexcept;

}  // namespace vyra_kernel
