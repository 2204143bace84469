// How an OpenFX host's frame becomes the compositing host's frame: the layer and output
// rectangles, the downsample, the growth of the output when "Clip Bounds" is off, the
// frame's time in seconds and the layer position of a point. Pure arithmetic, shared by
// the actions that answer the host and tested on its own.
//
// OpenFX speaks in canonical coordinates (full-resolution pixels times the pixel aspect
// ratio horizontally, y growing upwards from the project's bottom-left corner) and in
// pixels of the frame being rendered (canonical times the render scale, x divided by the
// pixel aspect ratio). The compositing host speaks in pixels of the layer at its
// downsample, y growing downwards from the layer's top-left corner. The layer is the
// source clip's region of definition.
#pragma once

#include <cstdint>

#include "effect/ofx/ofx_api.h"

namespace quivera::ofx {

// The pixels a canonical rectangle covers at a render scale: partly covered pixels
// count, so the rectangle is rounded outwards.
RectI PixelRect(const RectD& canonical, PointD renderScale, double pixelAspect);

// The compositing host's whole-number downsample divisor for a render scale: the inverse
// in single precision, truncated (1 at full resolution, 2 at half, 3 at a third), never
// below 1.
std::int32_t IntegerDivisor(double renderScale);

// The inverse of a render scale in single precision, untruncated: FrameContext's
// downsample divisors. 1 for a scale that is not a positive number.
float DownsampleDivisor(double renderScale);

// How many whole pixels of the frame the output reaches beyond the layer on each side
// horizontally and vertically: 1.5 times "Distortion Amount" (full-resolution pixels,
// truncated), divided by each axis's integer divisor; 0 when "Clip Bounds" is on.
struct Growth {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
Growth OutputGrowth(float distortionAmount, bool clipBounds, PointD renderScale);

// The effect's region of definition: the source's grown by `growth` pixels of a frame at
// `renderScale`, in canonical coordinates.
RectD GrownRegion(const RectD& source, Growth growth, PointD renderScale, double pixelAspect);

// `rect` grown by `growth` pixels on each side.
RectI Grown(const RectI& rect, Growth growth);

// A region a host may call the layer: regions that are empty or reach beyond what a
// frame can hold (hosts mark infinite regions with the largest int) are not.
bool IsUsableRegion(const RectD& region);

// The frame's time in seconds, as the compositing host computes it: the frames since the
// clip's first frame `start` at `frameRate` frames per second, divided in single
// precision in the host's time units (a hundredth of a frame at whole rates, the rate's
// own denominator at 24000/1001 or 29.97), so that every frame lands on the very second
// quivera-render gives it. A rate that is not a positive number counts as 24.
float SecondsAt(Time time, Time start, double frameRate);

// A canonical position in full-resolution pixels of the layer, measured from its top-left
// corner with y growing downwards, as the compositing host stores points.
PointD LayerPosition(PointD canonical, const RectD& layer, double pixelAspect);

// A 16.16 fixed-point coordinate of the full-resolution layer at a render scale, as the
// compositing host delivers points at a downsample: the product truncated toward zero
// (exactly v / n at a scale of 1/n).
std::int32_t ScaleFixed(std::int32_t fixed, double renderScale);

}  // namespace quivera::ofx
