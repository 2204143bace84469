/*
 * Defines a four-argument RenderHaze whose body is empty, so every frame passed to it is left
 * untouched.
 */
#include "render_haze.h"

template <class Depth>
void RenderHaze(const FrameContext&, const RenderSettings&, const ImageView&, float) {}

// Explicit instantiations emit one definition per pixel depth for other translation units to link
// against.
template void RenderHaze<Depth8>(const FrameContext&, const RenderSettings&, const ImageView&, float);
template void RenderHaze<Depth16>(const FrameContext&, const RenderSettings&, const ImageView&, float);
template void RenderHaze<DepthFloat>(const FrameContext&, const RenderSettings&, const ImageView&, float);
