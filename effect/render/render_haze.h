// Placeholder of the renderer's entry until the renderer lands; the real one replaces it.
#pragma once

#include "frame_context.h"
#include "image_view.h"
#include "render_settings.h"

struct Depth8;
struct Depth16;
struct DepthFloat;

template <class Depth>
void RenderHaze(const FrameContext& frame, const RenderSettings& settings, const ImageView& mask,
                float timeSeconds);
