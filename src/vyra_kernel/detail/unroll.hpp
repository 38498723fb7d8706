#pragma once

// VYRA_UNROLL(n) before a loop of n iterations asks for it to be laid out straight, which GCC
// does not always do by itself for a loop over vectors. clang for riscv64 (rv64gc: the vectors
// are split into scalars) turns such loops into something else first at -O3, and the request
// left behind becomes a "loop not unrolled" warning, an error under -Werror: there it is not
// made. The bits are the same either way; only the layout of the code differs.
#if defined(__clang__) && defined(__riscv)
#define VYRA_UNROLL(n)
#else
#define VYRA_UNROLL_PRAGMA(text) _Pragma(#text)
#define VYRA_UNROLL(n) VYRA_UNROLL_PRAGMA(GCC unroll n)
#endif
