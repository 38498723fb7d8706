#pragma once

// Two or four doubles in one GCC vector: four take two SSE2 registers in baseline x86-64 code
// and one register in functions compiled for AVX2. Each lane does the scalar code's operations
// in the scalar code's order, one rounding each, so one body written with these types gives the
// scalar bits on every path. For the library's own code; nothing here is part of the interface.
//
// Memory is reached through pointers (in4, out4), never by passing or returning a vector, so
// the headers that use these inline in a program's code raise no ABI note there. Pointers, not
// references: clang drops the reduced alignment of a reference's type and loads as if aligned.

#include <cstdint>

#include "vyra_kernel/detail/unroll.hpp"
#include "vyra_kernel/homvec4.hpp"

namespace vyra_kernel::detail {

// GCC documents vector_size, the reduced alignment and may_alias for typedef declarations.
// NOLINTBEGIN(modernize-use-using)
typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));
typedef std::int64_t I4 __attribute__((vector_size(32)));
typedef std::uint64_t U4 __attribute__((vector_size(32)));
// The same vectors over memory that is aligned for a double only.
typedef double V2Mem __attribute__((vector_size(16), aligned(8), may_alias));
typedef double V4Mem __attribute__((vector_size(32), aligned(8), may_alias));
// NOLINTEND(modernize-use-using)

// The two or four doubles from p on, as one vector.
inline const V2Mem* in2(const double* p) noexcept {
    return reinterpret_cast<const V2Mem*>(p);
}
inline const V4Mem* in4(const double* p) noexcept {
    return reinterpret_cast<const V4Mem*>(p);
}
inline V4Mem* out4(double* p) noexcept {
    return reinterpret_cast<V4Mem*>(p);
}
// A point's x, y, z, w as lanes 0 to 3.
inline const V4Mem* in4(const HomVec4& v) noexcept {
    static_assert(sizeof(HomVec4) == sizeof(V4));
    return reinterpret_cast<const V4Mem*>(&v);
}
inline V4Mem* out4(HomVec4& v) noexcept {
    return reinterpret_cast<V4Mem*>(&v);
}

// Rows to columns: on return r[j][i] is what r[i][j] was. Moves only, no arithmetic.
inline void transpose4(V4 (&r)[4]) noexcept {
    const V4 t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 2, 6);
    const V4 t1 = __builtin_shufflevector(r[0], r[1], 1, 5, 3, 7);
    const V4 t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 2, 6);
    const V4 t3 = __builtin_shufflevector(r[2], r[3], 1, 5, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// cordicInvSqrt lane by lane, x in and the result out through references: 0 for x <= 0, x itself
// for a NaN, otherwise the bit-level guess and three Newton steps in the scalar order.
inline void cordicInvSqrt4(const V4& x, V4& result) noexcept {
    constexpr std::uint64_t magic = 0x5FE6EB50C7B537A9;
    const U4 bits = reinterpret_cast<U4>(x);
    V4 y = reinterpret_cast<V4>(U4{magic, magic, magic, magic} - (bits >> 1));
    const V4 half_x = 0.5 * x;
    VYRA_UNROLL(3)
    for (int step = 0; step < 3; ++step) {
        const V4 hxy = half_x * y;
        const V4 hxyy = hxy * y;
        y = y * (1.5 - hxyy);
    }
    const I4 positive = x > 0.0;  // false for NaN
    const I4 nan = x != x;
    const I4 chosen = (nan & reinterpret_cast<I4>(x)) | (positive & reinterpret_cast<I4>(y));
    result = reinterpret_cast<V4>(chosen);
}

// The square roots of the four lanes (x >= 0 or NaN), each correctly rounded as __builtin_sqrt's.
// With avx, for code compiled for AVX (the AVX2 copies): one instruction, which GCC does not
// make of the lanes' own square roots (clang does).
template <bool avx>
[[gnu::always_inline]] inline void sqrt4(const V4& x, V4& root) noexcept {
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (avx) {
        asm("vsqrtpd %1, %0" : "=x"(root) : "x"(x));
        return;
    }
#endif
    VYRA_UNROLL(4)
    for (int j = 0; j < 4; ++j)
        root[j] = __builtin_sqrt(x[j]);
}

}  // namespace vyra_kernel::detail
