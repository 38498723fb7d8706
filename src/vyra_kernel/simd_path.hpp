#pragma once

#include <cstdint>
#include <span>

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

// The vector paths of the products and the batch forms. Every path gives the same bits; the
// library takes the fastest the processor runs, and tests and benchmarks can name one.
namespace vyra_kernel::detail {

enum class SimdPath : std::uint8_t {
    baseline,  // SSE2, which every x86-64 processor has
    avx2,      // 256-bit AVX2 arithmetic, still without fused multiply-add
};

// Whether this processor runs the path.
bool simdPathSupported(SimdPath path) noexcept;
// AVX2 when the processor has it, otherwise baseline; decided once.
SimdPath fastestSimdPath() noexcept;

// PGL4::mul, PGL4::inverse and applyBatch on the given path, which the processor must support.
PGL4 mulOn(SimdPath path, const PGL4& a, const PGL4& b) noexcept;
PGL4 inverseOn(SimdPath path, const PGL4& self, double delta, std::uint32_t max_iter) noexcept;
void applyBatchOn(SimdPath path, const PGL4& m, std::span<const HomVec4> points,
                  std::span<HomVec4> results) noexcept;

}  // namespace vyra_kernel::detail
