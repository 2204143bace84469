// How a pass picks the kernels of a level. Each pass's vector kernel source, compiled once
// per level (simd_kernel_begin.h), defines a table of its kernels in the pass's namespace
// for that level; the pass lists those tables in the order of simd_levels.h:
//
//     #define QUIVERA_NOISE_TABLE(enumerator, name, target) &noise_##name::kKernels,
//     static constexpr const NoiseKernels* kTables[] = {
//         QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_NOISE_TABLE)};
//
// and VectorKernels(kTables, level) gives the table of `level`, or null for the scalar
// reference.
#pragma once

#include "effect/render/simd/simd_level.h"

namespace quivera {

template <class Table>
const Table* VectorKernels(const Table* const (&tables)[kVectorLevelCount], SimdLevel level) {
    const int index = static_cast<int>(level) - 1;
    return index >= 0 && index < kVectorLevelCount ? tables[index] : nullptr;
}

}  // namespace quivera
