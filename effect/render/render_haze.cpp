#include "effect/render/render_haze.h"

#include <cstring>

#include "effect/render/core/frame_buffer.h"
#include "effect/render/core/pixel_traits.h"
#include "effect/render/core/relayout.h"
#include "effect/render/displacement/displacement.h"
#include "effect/render/heat_blur/heat_blur.h"
#include "effect/render/noise/noise_field.h"
#include "effect/render/schedule/render_pass.h"

namespace quivera {

namespace {

// A buffer with the output's geometry: row bytes, size and depth.
ImageView ViewLike(const ImageView& output, FrameBuffer<unsigned char>& buffer) {
    ImageView view = output;
    view.pixels = buffer.data();
    return view;
}

// `source` laid out in a zeroed buffer of the output's geometry, for "Clip Bounds" off.
template <class Depth>
ImageView PrepareSource(const ImageView& source, const ImageView& output, std::int32_t originX,
                        std::int32_t originY, FrameBuffer<unsigned char>& buffer) {
    buffer =
        FrameBuffer<unsigned char>(CheckedCount<unsigned char>(output.row_bytes, output.height));
    const ImageView view = ViewLike(output, buffer);
    RunPass(
        [&](ThreadWorkData& band) {
            std::memset(RowOf<Depth>(view, band.begin), 0,
                        static_cast<std::size_t>(band.end - band.begin) *
                            static_cast<std::size_t>(view.row_bytes));
            return true;
        },
        view.height);
    Relayout<Depth>(source, view, originX, originY);
    return view;
}

// The pixels of every row of `view` cleared, its padding untouched.
template <class Depth>
void ClearPixels(const ImageView& view) {
    const auto bytes = static_cast<std::size_t>(view.width * BytesPerPixel<Depth>());
    for (std::int32_t i = 0; i < view.height; ++i) std::memset(RowOf<Depth>(view, i), 0, bytes);
}

template <class Depth>
void RenderPasses(const FrameContext& frame, const RenderSettings& settings, const ImageView& mask,
                  float timeSeconds, SimdLevel level) {
    const ImageView& output = frame.output;
    const std::int32_t width = output.width;
    const std::int32_t height = output.height;

    const float ds = 1.0f / frame.downsample_x_divisor;
    const float distortion = settings.renderMode == kRenderHeat ? 0.0f : settings.distortionAmount;
    const float heatAmount =
        settings.renderMode == kRenderDisplacement ? 0.0f : settings.heatAmount;
    const NoiseFrameValues noise =
        DeriveNoiseFrameValues(settings, frame.downsample_x_divisor, timeSeconds);

    DisplacementValues displacement;
    displacement.displacementScale = ds * distortion;
    displacement.displace = settings.renderMode != kRenderHeat &&
                            settings.renderMode != kRenderNoisePattern &&
                            displacement.displacementScale > 0.0f;
    displacement.negateNoise = settings.noisePattern == kPatternSmoke;
    displacement.noisePattern = settings.renderMode == kRenderNoisePattern;
    displacement.overrideAlpha = settings.overrideAlpha;
    displacement.heatBias = settings.heatBias;
    displacement.scaledHeatAmount = ds * heatAmount;
    const bool heatStage = HeatStageRuns(settings);

    // The sources, in the output's geometry when the output may grow beyond the layer.
    FrameBuffer<unsigned char> inputBuffer;
    FrameBuffer<unsigned char> maskBuffer;
    ImageView input = frame.input;
    ImageView preparedMask = mask;
    if (!settings.clipBounds) {
        input = PrepareSource<Depth>(frame.input, output, frame.output_origin_x,
                                     frame.output_origin_y, inputBuffer);
        // The mask layer has a size of its own: centred in the output where it fits
        // (origin copy otherwise), as it always was.
        if (mask.HasPixels()) {
            std::int32_t maskX = frame.output_origin_x, maskY = frame.output_origin_y;
            CentredOrigin(mask, output, maskX, maskY);
            preparedMask = PrepareSource<Depth>(mask, output, maskX, maskY, maskBuffer);
        }
    }

    FrameBuffer<float> field =
        BuildNoiseField<Depth>(noise, settings, input, mask, preparedMask, width, height, level);

    // With the heat stage the displaced image goes to a scratch image that the blur reads;
    // the displacement pass writes every one of its pixels, so it is not cleared first.
    // Without the heat stage it is not needed and not allocated.
    FrameBuffer<unsigned char> scratchBuffer;
    FrameBuffer<float> heatMap;
    ImageView displaced = output;
    if (heatStage) {
        scratchBuffer =
            FrameBuffer<unsigned char>(CheckedCount<unsigned char>(output.row_bytes, height));
        displaced = ViewLike(output, scratchBuffer);
        heatMap = FrameBuffer<float>(CheckedCount<float>(width, height));
    }
    RunDisplacementPass<Depth>(input, field.data(), displaced, heatMap.data(), displacement, level);
    // Buffers go as soon as their last reader is done, to keep the frame's peak low.
    field.reset();
    inputBuffer.reset();
    maskBuffer.reset();

    if (heatStage) {
        FrameBuffer<float> smoothed(heatMap.size());
        SmoothHeatMap(heatMap.data(), smoothed.data(), width, height, settings.heatSoftness, level);
        heatMap.reset();
        ApplyHeatBlur<Depth>(displaced, output, smoothed.data(), level);
    }
}

}  // namespace

bool FrameFitsAddressSpace(const FrameContext& frame) {
    const ImageView& output = frame.output;
    if (output.width <= 0 || output.height <= 0) return true;  // nothing to allocate
    std::size_t count = 0;
    // The displaced image and the sources laid out in the output's geometry: the output's
    // bytes each. Every other buffer holds at most the heat blur's kept values: four
    // doubles per pixel, and one pixel more.
    return ElementCount<unsigned char>(output.row_bytes, output.height, 1, count) &&
           ElementCount<double>(std::int64_t{output.width} * output.height + 1, kChannelsPerPixel,
                                1, count);
}

template <class Depth>
bool RenderHaze(const FrameContext& frame, const RenderSettings& settings, const ImageView& mask,
                float timeSeconds, SimdLevel level) {
    if (!IsUsableView<Depth>(frame.output)) return true;
    if (!FrameFitsAddressSpace(frame)) return false;
    try {
        RenderPasses<Depth>(frame, settings, mask, timeSeconds, UsableSimdLevel(level));
    } catch (const PassFailure&) {
        ClearPixels<Depth>(frame.output);
        return false;
    } catch (const BandOutOfMemory&) {
        ClearPixels<Depth>(frame.output);
        throw;
    }
    return true;
}

template bool RenderHaze<Depth8>(const FrameContext&, const RenderSettings&, const ImageView&,
                                 float, SimdLevel);
template bool RenderHaze<Depth16>(const FrameContext&, const RenderSettings&, const ImageView&,
                                  float, SimdLevel);
template bool RenderHaze<DepthFloat>(const FrameContext&, const RenderSettings&, const ImageView&,
                                     float, SimdLevel);

}  // namespace quivera
