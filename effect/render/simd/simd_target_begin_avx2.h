// Starts the code of an AVX2 kernel file: every function defined from here to
// simd_target_end.h is compiled for AVX2 (and runs only where MachineSimdLevel says the
// processor and the operating system support it). Not fused multiply-add: that would
// change the bits.
#include "effect/render/simd/simd_target_prelude.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
