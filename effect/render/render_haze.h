// The renderer's entry: one frame of the haze effect, per pixel depth.
#pragma once

#include "effect/render/frame_context.h"
#include "effect/render/image_view.h"
#include "effect/render/render_settings.h"
#include "effect/render/simd/simd_level.h"

namespace quivera {

// Pixel depths (pixel_traits.h): 8 bits, 16 bits and 32-bit float per channel.
struct Depth8;
struct Depth16;
struct DepthFloat;

// Renders one frame into frame.output: builds the noise field, displaces the input by it
// and blurs the result by the heat map, as settings.renderMode asks. `mask` is the mask
// layer, or a view without pixels when there is none; `timeSeconds` is the frame's time.
//
// Writes every pixel of the output and nothing else (row padding stays untouched); an
// output the renderer cannot write (no pixels, no area, another depth) is left alone.
// Returns false, without touching the output or allocating anything, for a frame that does
// not fit this process's address space (FrameFitsAddressSpace); and false when a band of a
// pass failed (faulted or threw, after its crash report): the frame is then unusable, and
// its output is cleared to transparent black rather than holding rows no pass wrote.
// Allocation failure, on this thread or in a band, leaves as std::bad_alloc after the
// frame's buffers are freed (from a band, with the output cleared as for a failed band).
// Keeps no state between frames. Several threads may render frames at once: their passes
// share the process's workers, and each frame renders the bytes it renders alone and
// fails only by its own bands. `level` chooses the passes' vector instructions; every
// level renders the same bytes.
template <class Depth>
bool RenderHaze(const FrameContext& frame, const RenderSettings& settings, const ImageView& mask,
                float timeSeconds, SimdLevel level = ProcessSimdLevel());

// True when every buffer RenderHaze would allocate for this frame's output can be counted
// in this process's address space. Only a frame far beyond what a 64-bit process renders,
// or one of a few hundred megabytes in a 32-bit process, fails: its buffers need more
// bytes than the process can address, which no amount of freed memory would change.
bool FrameFitsAddressSpace(const FrameContext& frame);

}  // namespace quivera
