// The one list of the vector instruction levels the renderer's kernels are compiled for,
// lowest first: X(enumerator, name, target).
//
// - `enumerator` is the level's SimdLevel (after kScalar, in this order);
// - `name` names the level's operation table (simd/simd_<name>.h, namespace simd_<name>)
//   and the namespace each pass's kernels get for it (noise_<name>, ...);
// - `target` lists the instruction sets its kernels are compiled for, as the compilers'
//   target attribute spells them; "" for SSE2, the baseline of every build.
//
// The build reads this list as well (effect/render/CMakeLists.txt compiles every vector
// kernel source once per entry), and every pass derives its dispatch from it. A new level
// is an entry here, its operation table and its processor test in simd_level.cpp.
#pragma once

// clang-format off
#define QUIVERA_SIMD_VECTOR_LEVELS(X)                              \
    X(kSse2, sse2, "")                                             \
    X(kAvx2, avx2, "avx2")                                         \
    X(kAvx512, avx512, "avx512f,avx512bw,avx512dq,avx512vl")
// clang-format on
