#pragma once

// Which form the floating-point operations of the headers take in this translation unit.
//
// The library promises the same bits whatever flags a program is built with. An operation's
// run-time body is compiled in the program's own translation unit only where that unit cannot
// change its result: x86-64 with SSE arithmetic, aarch64 or WebAssembly, and no unsafe math. Where
// the unit has fused multiply-add instructions (-march=native, x86-64-v3, -mfma), every product of
// a body passes through a fence (detail/fence.hpp) that the compiler cannot contract across,
// whatever -ffp-contract says; so on aarch64, which always has them. Everywhere else (unsafe math,
// x87, the other architectures) the call goes to the library's own copy, compiled once with the
// library's flags.
//
// The library itself builds on every target whose double and float are IEEE 754 binary64 and
// binary32, evaluated in their own precision (FLT_EVAL_METHOD 0), with a 128-bit integer type:
// x86-64 and aarch64 with their vector paths, any other architecture (riscv64, WebAssembly, ...)
// on the generic path, the compiler's generic vectors in the same order of operations.
//
// The four forms tag their inline functions differently (an ABI tag on members, an inline
// namespace on the bodies), so no copy of one form can stand in for another at link time: the
// library's own inline copies (tag vyra_lib, emitted even at -O0) are never replaced by a
// program's copy.

#if defined(VYRA_BUILDING_LIBRARY)
#if defined(__FAST_MATH__)
#error "vyra must not be compiled with -ffast-math (or -Ofast): its results are defined bit for bit"
#elif defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__)
#error \
    "vyra must not be compiled with -funsafe-math-optimizations, -fassociative-math, -freciprocal-math or -fno-signed-zeros: its results are defined bit for bit"
#elif defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "vyra must not be compiled with -ffinite-math-only: NaN and infinities propagate through it"
#elif (defined(__x86_64__) || defined(__i386__)) && !defined(__SSE2_MATH__)
#error \
    "vyra must not be compiled with x87 math (-mfpmath=387, or i686 without -mfpmath=sse): its results are defined bit for bit in double precision, not in x87's extended precision"
#elif !defined(__FLT_EVAL_METHOD__) || __FLT_EVAL_METHOD__ != 0
#error \
    "vyra must be compiled with FLT_EVAL_METHOD 0: its results are defined bit for bit in each operation's own precision"
#elif __DBL_MANT_DIG__ != 53 || __DBL_MAX_EXP__ != 1024 || __DBL_MIN_EXP__ != -1021 || \
    __FLT_MANT_DIG__ != 24 || __FLT_MAX_EXP__ != 128 || __FLT_MIN_EXP__ != -125
#error \
    "vyra needs double to be IEEE 754 binary64 and float binary32: its results are defined bit for bit in those formats"
#elif !defined(__SIZEOF_INT128__)
#error \
    "vyra needs a 128-bit integer type (unsigned __int128, as on 64-bit targets and wasm32): its correctly rounded functions compute with it"
#endif
#define VYRA_FP_INLINE 1
#define VYRA_FP_FORM [[gnu::abi_tag("vyra_lib")]]
#define VYRA_FP_NS lib_form
#elif ((defined(__x86_64__) && !defined(__FMA__) && !defined(__FMA4__)) ||                 \
       (defined(__wasm__) && !defined(__wasm_relaxed_simd__))) &&                          \
    defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 0 && !defined(__FAST_MATH__) && \
    !defined(__ASSOCIATIVE_MATH__) && !defined(__RECIPROCAL_MATH__) &&                     \
    !defined(__NO_SIGNED_ZEROS__) && !(defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
// No fused multiply-add to contract into (WebAssembly has none, but in relaxed SIMD).
#define VYRA_FP_INLINE 1
#define VYRA_FP_FORM [[gnu::abi_tag("vyra_inline")]]
#define VYRA_FP_NS inline_form
#elif ((defined(__x86_64__) && defined(__AVX__)) || defined(__aarch64__)) &&               \
    defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 0 && !defined(__FAST_MATH__) && \
    !defined(__ASSOCIATIVE_MATH__) && !defined(__RECIPROCAL_MATH__) &&                     \
    !defined(__NO_SIGNED_ZEROS__) && !(defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
// FMA is there (on x86-64 FMA3 and FMA4 both come with AVX; aarch64 always has it): each
// product is fenced.
#define VYRA_FP_INLINE 1
#define VYRA_FP_FENCED 1
#define VYRA_FP_FORM [[gnu::abi_tag("vyra_fenced")]]
#define VYRA_FP_NS fenced_form
#else
// Unsafe math, x87, and every other architecture (riscv64 and the rest of the generic path,
// whose compilers contract into their fused multiply-add by default): calls.
#define VYRA_FP_INLINE 0
#define VYRA_FP_FORM [[gnu::abi_tag("vyra_call")]]
#define VYRA_FP_NS call_form
#endif

#if !defined(VYRA_FP_FENCED)
#define VYRA_FP_FENCED 0
#endif

// The run-time body of an operation: the inline one (detail/homvec4_bodies.hpp,
// detail/pgl4_bodies.hpp) or the library's out-of-line copy of it (linked_bodies.cpp).
#if VYRA_FP_INLINE
#define VYRA_RUNTIME(name) ::vyra_kernel::detail::run::name
#else
#define VYRA_RUNTIME(name) ::vyra_kernel::detail::linked::name
#endif
