#include "effect/shell/read_render_settings.h"

#include <cmath>
#include <cstdint>

#include "effect/shell/ae/host_layer.h"
#include "effect/shell/params.h"

namespace quivera {

namespace {

constexpr float kFixedOne = 0x1p-16f;  // 16.16 fixed point to float
constexpr float kRadiansPerDegree = 0.017453292f;

// Truncation toward zero; a value no int can hold (which the slider ranges rule out)
// becomes 0 instead of undefined behaviour.
std::int32_t TruncateToInt(float v) {
    if (!(std::fabs(v) < 2147483520.0f)) return 0;
    return static_cast<std::int32_t>(v);
}

std::uint8_t Choice(CommandContext& ctx, A_long id) {
    return static_cast<std::uint8_t>(ae::PopupValue(CheckoutParamAtCurrentTime(ctx, id)));
}

}  // namespace

RenderSettings ReadRenderSettings(CommandContext& ctx) {
    RenderSettings s;
    s.noisePattern = Choice(ctx, kParamNoisePattern);
    s.heatAmount = GetFloatParam(ctx, kParamHeatAmount);
    s.heatSoftness = GetFloatParam(ctx, kParamHeatSoftness);
    s.heatBias = GetFloatParam(ctx, kParamHeatBias);
    s.noiseScale = TruncateToInt(GetFloatParam(ctx, kParamNoiseScale));
    s.noiseSpeed = GetFloatParam(ctx, kParamNoiseSpeed);
    s.windSpeed = GetFloatParam(ctx, kParamWindSpeed);
    const PF_Fixed direction = ae::AngleValue(CheckoutParamAtCurrentTime(ctx, kParamWindDirection));
    s.windDirection = static_cast<float>(direction) * kFixedOne * kRadiansPerDegree;
    PF_Fixed x = 0, y = 0;
    ae::PointValue(CheckoutParamAtCurrentTime(ctx, kParamNoiseOffset), x, y);
    s.noiseOffsetX = static_cast<float>(x) * kFixedOne;
    s.noiseOffsetY = static_cast<float>(y) * kFixedOne;
    s.noiseAspectRatio = GetFloatParam(ctx, kParamNoiseAspectRatio);
    s.noiseComplexity = TruncateToInt(GetFloatParam(ctx, kParamNoiseComplexity));
    s.noiseGamma = GetFloatParam(ctx, kParamNoiseGamma);
    s.overrideAlpha = GetBoolParam(ctx, kParamOverrideAlpha);
    s.clipBounds = GetBoolParam(ctx, kParamClipBounds);
    s.maskMode = Choice(ctx, kParamMaskMode);
    s.distortionAmount = GetFloatParam(ctx, kParamDistortionAmount);
    s.renderMode = Choice(ctx, kParamRender);
    return s;
}

}  // namespace quivera
