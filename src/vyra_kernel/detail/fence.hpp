#pragma once

// Products the compiler cannot contract into a fused multiply-add. In a translation unit that
// inlines the bodies while it has FMA instructions (fp_form.hpp: the fenced form), each product
// goes through an empty asm that takes it in and gives it back in the same vector register (two
// for four doubles on aarch64): the compiler no longer knows the value is a product, so it
// cannot fuse it into the sum or the difference that follows, whatever -ffp-contract says. The
// asm emits no instruction. In every other form it is absent (the library and the plain inline
// form compile with no FMA to contract into).

#include "vyra_kernel/detail/fp_form.hpp"

namespace vyra_kernel::detail {

// After fence(p), p is the same value, but no longer one the compiler knows to be a product.
// Through a reference: vectors passed or returned by value would raise ABI notes where the
// translation unit lacks AVX.
template <class T>
[[gnu::always_inline]] inline void fence([[maybe_unused]] T& p) noexcept {
#if VYRA_FP_FENCED && defined(__x86_64__)
    asm("" : "+x"(p));
#elif VYRA_FP_FENCED && defined(__aarch64__)
    if constexpr (sizeof(T) == 32) {
        // Four doubles are two registers here, fenced one by one.
        auto low = __builtin_shufflevector(p, p, 0, 1);
        auto high = __builtin_shufflevector(p, p, 2, 3);
        asm("" : "+w"(low), "+w"(high));
        p = __builtin_shufflevector(low, high, 0, 1, 2, 3);
    } else {
        asm("" : "+w"(p));
    }
#endif
}

}  // namespace vyra_kernel::detail
