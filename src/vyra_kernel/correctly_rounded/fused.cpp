/*
 * Decides once, during static initialisation on x86-64, which form crFused() reports.
 */
#include "vyra_kernel/correctly_rounded/fused.hpp"

#include "vyra_kernel/simd_path.hpp"

namespace vyra_kernel::detail {

#if defined(__x86_64__)
namespace {

bool processorHasFma() {
    // Static initialisers may run before the CPU data that __builtin_cpu_supports reads is filled
    // in.
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}

}  // namespace

const bool g_cr_fused = activeSimdPath() == SimdPath::avx2 && processorHasFma();
#endif

}  // namespace vyra_kernel::detail
