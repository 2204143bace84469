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

namespace quivera {

enum class SimdLevel : std::uint8_t { kScalar, kSse2, kAvx2, kAvx512 };

constexpr SimdLevel kSimdLevels[] = {SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2,
                                     SimdLevel::kAvx512};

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
