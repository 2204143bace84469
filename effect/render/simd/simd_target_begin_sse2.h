// Starts the code of an SSE2 kernel file: SSE2 is every build's baseline, so nothing
// changes but the headers included first (see simd_target_prelude.h).
#include "effect/render/simd/simd_target_prelude.h"

#define QUIVERA_SIMD_TARGET_NONE
