#pragma once

// Four doubles in one GCC vector: two SSE2 registers in baseline x86-64 code, one register in
// functions compiled for AVX2. Each lane does the scalar code's operations in the scalar code's
// order, one rounding each, so one body written with these types gives the scalar bits on both
// paths. For the library's own sources only; nothing here is part of the interface.

#include <cstdint>
#include <cstring>

#include "vyra_kernel/homvec4.hpp"

// The 32-byte vectors are never passed between functions that are not inlined, so the ABI
// difference GCC warns about cannot arise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyra_kernel::detail {

typedef double V4 __attribute__((vector_size(32)));
typedef std::int64_t I4 __attribute__((vector_size(32)));
typedef std::uint64_t U4 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline V4 load4(const double* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store4(double* p, V4 v) {
    std::memcpy(p, &v, sizeof v);
}

// A point's x, y, z, w in lanes 0 to 3.
[[gnu::always_inline]] inline V4 load4(const HomVec4& v) {
    static_assert(sizeof(HomVec4) == sizeof(V4));
    V4 r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}

[[gnu::always_inline]] inline void store4(HomVec4& v, V4 r) {
    std::memcpy(&v, &r, sizeof r);
}

[[gnu::always_inline]] inline V4 splat4(double x) {
    return V4{x, x, x, x};
}

// Rows to columns: on return r[j][i] is what r[i][j] was. Moves only, no arithmetic.
[[gnu::always_inline]] inline void transpose4(V4 (&r)[4]) {
    const V4 t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 2, 6);
    const V4 t1 = __builtin_shufflevector(r[0], r[1], 1, 5, 3, 7);
    const V4 t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 2, 6);
    const V4 t3 = __builtin_shufflevector(r[2], r[3], 1, 5, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// cordicInvSqrt lane by lane: 0 for x <= 0, x itself for a NaN, otherwise the bit-level guess
// and three Newton steps in the scalar order.
[[gnu::always_inline]] inline V4 cordicInvSqrt4(V4 x) {
    constexpr std::uint64_t magic = 0x5FE6EB50C7B537A9;
    const U4 bits = reinterpret_cast<U4>(x);
    V4 y = reinterpret_cast<V4>(U4{magic, magic, magic, magic} - (bits >> 1));
    const V4 half_x = 0.5 * x;
#pragma GCC unroll 4
    for (int step = 0; step < 3; ++step) {
        const V4 hxy = half_x * y;
        const V4 hxyy = hxy * y;
        y = y * (1.5 - hxyy);
    }
    const I4 positive = x > 0.0;  // false for NaN
    const I4 nan = x != x;
    const I4 chosen = (nan & reinterpret_cast<I4>(x)) | (positive & reinterpret_cast<I4>(y));
    return reinterpret_cast<V4>(chosen);
}

}  // namespace vyra_kernel::detail

#pragma GCC diagnostic pop
