#pragma once

// Where PGL4::mul's run-time body sends a product when the library takes the AVX2 path: the
// library's copy of the same body compiled for it (simd_path.cpp).

namespace vyra_kernel {

struct PGL4;

namespace detail {

// Set while the library is initialised, from the path it takes (activeSimdPath); false, the
// baseline path, before that (a product in another static initialiser is still right, only not on
// the faster path).
extern const bool g_products_on_avx2;

inline bool productsOnAvx2() noexcept {
    return g_products_on_avx2;
}

// a b into result, which may not overlap a or b.
void mulAvx2(const PGL4& a, const PGL4& b, PGL4& result) noexcept;

}  // namespace detail
}  // namespace vyra_kernel
