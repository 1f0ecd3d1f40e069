#pragma once

// What the scans over every byte of a source may use beyond the build's own instruction set: on
// x86-64, AVX2 where the processor has it (asked once, as the program starts), in functions built
// for it with [[gnu::target("avx2")]].

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RECIPE_AVX2_DISPATCH 1

namespace recipe {

inline const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace recipe
#endif
