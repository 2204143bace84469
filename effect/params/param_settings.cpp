/*
 * Turns the host-delivered parameter record into the renderer's RenderSettings, reading each
 * identifier's field for its kind. FixedFromDouble goes the other way for a single number, into
 * the 16.16 form that the angle and point fields carry.
 */
#include "effect/params/param_settings.h"

#include <cmath>

namespace quivera {

namespace {

constexpr float kFixedOne = 0x1p-16f;  // 16.16 fixed point to float
constexpr float kRadiansPerDegree = 0.017453292f;

// Truncation toward zero; a value no int can hold (which the slider ranges rule out)
// becomes 0 instead of undefined behaviour.
std::int32_t TruncateToInt(float v) {
    // NaN fails this comparison and becomes 0, like anything at or beyond the largest float below
    // 2^31.
    if (!(std::fabs(v) < 2147483520.0f)) return 0;
    return static_cast<std::int32_t>(v);
}

}  // namespace

RenderSettings RenderSettingsFrom(const ParamValues& values) {
    auto number = [&](ParamId id) { return static_cast<float>(values[id].number); };
    // Popup values keep their count from 1; only the low 8 bits survive.
    auto choice = [&](ParamId id) { return static_cast<std::uint8_t>(values[id].integer); };
    RenderSettings s;
    s.noisePattern = choice(kParamNoisePattern);
    s.heatAmount = number(kParamHeatAmount);
    s.heatSoftness = number(kParamHeatSoftness);
    s.heatBias = number(kParamHeatBias);
    // Truncation toward zero, so 99.9 becomes 99.
    s.noiseScale = TruncateToInt(number(kParamNoiseScale));
    s.noiseSpeed = number(kParamNoiseSpeed);
    s.windSpeed = number(kParamWindSpeed);
    s.windDirection =
        static_cast<float>(values[kParamWindDirection].fixedX) * kFixedOne * kRadiansPerDegree;
    s.noiseOffsetX = static_cast<float>(values[kParamNoiseOffset].fixedX) * kFixedOne;
    s.noiseOffsetY = static_cast<float>(values[kParamNoiseOffset].fixedY) * kFixedOne;
    s.noiseAspectRatio = number(kParamNoiseAspectRatio);
    s.noiseComplexity = TruncateToInt(number(kParamNoiseComplexity));
    s.noiseGamma = number(kParamNoiseGamma);
    // Any non-zero integer means the check box is on.
    s.overrideAlpha = values[kParamOverrideAlpha].integer != 0;
    s.clipBounds = values[kParamClipBounds].integer != 0;
    s.maskMode = choice(kParamMaskMode);
    s.distortionAmount = number(kParamDistortionAmount);
    s.renderMode = choice(kParamRender);
    return s;
}

std::int32_t FixedFromDouble(double value) {
    constexpr double kLargest = 2147483647.0 / 65536.0;
    constexpr double kSmallest = -2147483648.0 / 65536.0;
    // Only NaN compares unequal to itself.
    if (!(value == value)) return 0;
    // kLargest is about 32767.99998, so 40000 saturates to the largest int32.
    if (value >= kLargest) return 2147483647;
    if (value <= kSmallest) return -2147483647 - 1;
    // For example, 1.5 becomes 98304. Halfway cases round away from zero.
    return static_cast<std::int32_t>(std::lround(value * 65536.0));
}

}  // namespace quivera
