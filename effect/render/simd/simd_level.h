// Which vector instructions the renderer's passes use, chosen once per process.
//
// Every level renders exactly the scalar reference's bytes: the vector kernels carry out
// the reference's operations in its order, lane for lane (no fused multiply-add, no
// approximate reciprocals), so the choice changes only the speed. SSE2 is the baseline of
// every build we ship; AVX2 and AVX-512 run only where the processor has them and the
// operating system saves their registers (CPUID and XGETBV say so).
//
// The environment variable QUIVERA_SIMD=scalar|sse2|avx2|avx512, read once, caps the level
// for tests and benchmarks; a level the machine lacks falls back to the best it has.
#pragma once

#include <cstdint>

#include "effect/render/simd/simd_levels.h"

namespace quivera {

// The scalar reference, then the vector levels of simd_levels.h in their order.
enum class SimdLevel : std::uint8_t {
    kScalar,
#define QUIVERA_SIMD_ENUMERATOR(enumerator, name, target) enumerator,
    QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_SIMD_ENUMERATOR)
#undef QUIVERA_SIMD_ENUMERATOR
};

// Every level, scalar first.
constexpr SimdLevel kSimdLevels[] = {SimdLevel::kScalar,
#define QUIVERA_SIMD_LEVEL_VALUE(enumerator, name, target) SimdLevel::enumerator,
                                     QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_SIMD_LEVEL_VALUE)
#undef QUIVERA_SIMD_LEVEL_VALUE
};

// How many vector levels there are.
constexpr int kVectorLevelCount = static_cast<int>(sizeof kSimdLevels / sizeof kSimdLevels[0]) - 1;

// "scalar", "sse2", "avx2" or "avx512".
const char* SimdLevelName(SimdLevel level);

// The level named by `name` (as SimdLevelName writes it); false for any other text.
bool ParseSimdLevel(const char* name, SimdLevel& level);

// The best level this processor and operating system support.
SimdLevel MachineSimdLevel();

// `requested`, lowered to what the machine supports.
SimdLevel UsableSimdLevel(SimdLevel requested);

// The level the renderer uses when a caller names none: the machine's best, capped by
// QUIVERA_SIMD (read on first use), or as SetProcessSimdLevel last set it.
SimdLevel ProcessSimdLevel();

// Sets the process's level (lowered to what the machine supports), for tests and fuzzers
// that compare levels in one process. Not to be called while a frame renders.
void SetProcessSimdLevel(SimdLevel level);

}  // namespace quivera
