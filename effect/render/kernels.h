// Which implementation of its pixel loops a pass runs. Both give the same bits on every
// build: the scalar loops are the plain reference, the vector ones (SSE2, the baseline of
// every processor we ship for) are checked and measured against them. Where the build
// has no SSE2 the vector choice runs the scalar loops.
#pragma once

#include <cstdint>

enum class Kernels : std::uint8_t { kScalar, kVector };
