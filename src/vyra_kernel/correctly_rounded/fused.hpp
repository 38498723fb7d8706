#pragma once

// Which copy of the correctly rounded functions' fast paths runs: the Dekker form or the fused
// form (arithmetic.hpp). Both return the correctly rounded double, so the choice changes the
// time, never the bits.
//
// - x86-64: the fused copies are compiled for AVX2 with FMA (VYRA_CR_FUSED_COPY) and run when
//   the library takes its AVX2 path (simd_path.hpp: the processor has AVX2, or VYRA_SIMD=avx2)
//   and the processor also has FMA; VYRA_SIMD=sse2 and processors without FMA run the Dekker
//   form.
// - aarch64: always the fused form; fused multiply-add is part of the architecture.
// - Any other architecture: the Dekker form, which needs only IEEE double arithmetic.
//
// The slow paths (fixed point, the root's integer tests) are shared by both forms.

#if defined(__x86_64__)
#define VYRA_CR_HAS_FUSED 1
#define VYRA_CR_FUSED_COPY [[gnu::target("avx2,fma")]]
#elif defined(__aarch64__)
#define VYRA_CR_HAS_FUSED 1
#define VYRA_CR_FUSED_COPY
#else
#define VYRA_CR_HAS_FUSED 0
#endif

namespace vyra_kernel::detail {

#if defined(__x86_64__)
// Set while the library is initialised (fused.cpp); false, the Dekker form, before that. Read
// only by the library's own code, so hidden: one load, not one through the GOT.
[[gnu::visibility("hidden")]] extern const bool g_cr_fused;
inline bool crFused() noexcept {
    return g_cr_fused;
}
#else
constexpr bool crFused() noexcept {
    return VYRA_CR_HAS_FUSED != 0;
}
#endif

}  // namespace vyra_kernel::detail
