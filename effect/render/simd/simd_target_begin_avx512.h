// Starts the code of an AVX-512 kernel file (Foundation, Byte/Word, Doubleword/Quadword
// and Vector Length): see simd_target_begin_avx2.h.
#include "effect/render/simd/simd_target_prelude.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
#endif
