#pragma once
// The one switch for building a loop twice. Loops of integer multiply-adds run twice as wide with
// AVX2 as on the SSE2 baseline and give the same result bit for bit, so they are built for both and
// the loader picks one when the program starts: put KL_AVX2_CLONES before such a function. The pick
// rests on the ELF loader's indirect functions (gcc's target_clones); where there are none (a PE
// executable for Windows, or clang) the function is built once, for the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__)
#define KL_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KL_AVX2_CLONES
#endif
