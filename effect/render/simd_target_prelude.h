// The headers every vector kernel file needs, included before its target pragma: code of
// the standard library and of our shared headers must never be compiled for AVX2 or
// AVX-512, since the linker may keep that copy for code that runs on any processor.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "band_scheduler.h"
#include "det_math.h"
#include "det_math_sse2.h"
#include "frame_buffer.h"
#include "pixel_traits.h"
#include "plane.h"
#include "render_pass.h"
