#pragma once

#include <cstdint>
#include <span>

#include "vyra_kernel/homvec4.hpp"
#include "vyra_kernel/pgl4.hpp"

// The vector paths of the products and the batch forms. Every path gives the same bits; the
// library takes the fastest the processor runs, or the one the environment variable VYRA_SIMD
// names, and tests and benchmarks can name one.
namespace vyra_kernel::detail {

enum class SimdPath : std::uint8_t {
    baseline,  // the architecture's baseline: SSE2 on x86-64, Advanced SIMD on aarch64, the
               // compiler's generic vectors elsewhere
    avx2,      // 256-bit AVX2 arithmetic, still without fused multiply-add (x86-64 only)
};

// Whether this processor runs the path.
bool simdPathSupported(SimdPath path) noexcept;
// The path the library takes, decided once, at the first call: the one VYRA_SIMD names
// ("sse2" or "avx2" on x86-64, "neon" on aarch64, "generic" elsewhere), otherwise AVX2 when the
// processor has it, otherwise baseline. A VYRA_SIMD naming no path of this processor ends the
// program with a message on standard error that says so: its results would not be the ones asked
// for.
SimdPath activeSimdPath() noexcept;

// PGL4::mul, PGL4::inverse and applyBatch on the given path, which the processor must support.
PGL4 mulOn(SimdPath path, const PGL4& a, const PGL4& b) noexcept;
PGL4 inverseOn(SimdPath path, const PGL4& self, double delta, std::uint32_t max_iter) noexcept;
void applyBatchOn(SimdPath path, const PGL4& m, std::span<const HomVec4> points,
                  std::span<HomVec4> results) noexcept;

}  // namespace vyra_kernel::detail

// The attribute of a body's AVX2 copy. Off x86-64 the copy is compiled as the baseline and never
// taken, so the dispatching code is the same on every architecture.
#if defined(__x86_64__)
#define VYRA_AVX2_COPY [[gnu::target("avx2")]]
#else
#define VYRA_AVX2_COPY
#endif
