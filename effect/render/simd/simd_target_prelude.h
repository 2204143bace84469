// The headers every vector kernel source needs, included by simd_kernel_begin.h before its
// target pragma: code of the standard library and of our shared headers must never be
// compiled for AVX2 or AVX-512, since the linker may keep that copy for code that runs on
// any processor.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "effect/render/core/det_math.h"
#include "effect/render/core/frame_buffer.h"
#include "effect/render/core/pixel_traits.h"
#include "effect/render/core/plane.h"
#include "effect/render/schedule/band_scheduler.h"
#include "effect/render/schedule/render_pass.h"
#include "effect/render/simd/det_math_sse2.h"
