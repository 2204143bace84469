// Starts a vector kernel source: the file a pass writes its vector kernels in once, which
// the build compiles once per level of simd_levels.h (effect/render/CMakeLists.txt) with
//
//   QUIVERA_SIMD_LEVEL              the level's name: avx2, ...
//   QUIVERA_SIMD_OPERATIONS_HEADER  its operation table: "effect/render/simd/simd_avx2.h"
//   QUIVERA_SIMD_TARGET             the instruction sets it needs, "avx2"; not defined for
//                                   the baseline level, whose code needs no target
//
// Everything from here to simd_kernel_end.h is compiled for the level's instruction sets
// (and runs only where MachineSimdLevel says the processor and the operating system
// support them). Not fused multiply-add: that would change the bits. Include it after the
// pass's shared headers, which must stay baseline code (see simd_target_prelude.h).
//
// The source defines QUIVERA_SIMD_PASS (noise, ...) before it includes this file and
// writes its kernels in namespace quivera::QUIVERA_SIMD_KERNELS, that is <pass>_<level>
// (noise_avx2, ...), over the operations QUIVERA_SIMD_OPERATIONS (simd_<level>::Level).
#include "effect/render/simd/simd_target_prelude.h"

#if !defined(QUIVERA_SIMD_LEVEL) || !defined(QUIVERA_SIMD_OPERATIONS_HEADER)
#error "a vector kernel source is compiled once per level by the build, which names the level"
#endif
#if !defined(QUIVERA_SIMD_PASS)
#error "a vector kernel source names its pass (QUIVERA_SIMD_PASS) before this file"
#endif

#define QUIVERA_SIMD_CONCATENATE_TOKENS(a, b) a##b
#define QUIVERA_SIMD_CONCATENATE(a, b) QUIVERA_SIMD_CONCATENATE_TOKENS(a, b)
#define QUIVERA_SIMD_KERNELS \
    QUIVERA_SIMD_CONCATENATE(QUIVERA_SIMD_CONCATENATE(QUIVERA_SIMD_PASS, _), QUIVERA_SIMD_LEVEL)
#define QUIVERA_SIMD_OPERATIONS QUIVERA_SIMD_CONCATENATE(simd_, QUIVERA_SIMD_LEVEL)::Level

#if defined(QUIVERA_SIMD_TARGET)
// _Pragma with the target string expanded into it.
#define QUIVERA_SIMD_PRAGMA_TEXT(text) _Pragma(#text)
#define QUIVERA_SIMD_PRAGMA(text) QUIVERA_SIMD_PRAGMA_TEXT(text)
#if defined(__clang__)
QUIVERA_SIMD_PRAGMA(clang attribute push(__attribute__((target(QUIVERA_SIMD_TARGET))),
                                         apply_to = function))
#else
#pragma GCC push_options
QUIVERA_SIMD_PRAGMA(GCC target(QUIVERA_SIMD_TARGET))
#endif
#endif

#include QUIVERA_SIMD_OPERATIONS_HEADER
