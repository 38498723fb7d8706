#pragma once

// VYRA_UNROLL(n) before a loop of n iterations asks GCC to lay it out straight, which it does not
// always do by itself for a loop over vectors. clang unrolls such short loops of a known count
// unaided, and where it turns one into something else first (riscv64 at -O3) the request left
// behind becomes a "loop not unrolled" warning, an error under -Werror: clang gets no request.
#if defined(__GNUC__) && !defined(__clang__)
#define VYRA_UNROLL_PRAGMA(text) _Pragma(#text)
#define VYRA_UNROLL(n) VYRA_UNROLL_PRAGMA(GCC unroll n)
#else
#define VYRA_UNROLL(n)
#endif
