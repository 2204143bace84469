// From parameter values, as a host delivers them, to the renderer's RenderSettings: the
// one conversion every shell uses.
#pragma once

#include <array>
#include <cstdint>

#include "effect/params/param_table.h"
#include "effect/render/render_settings.h"

namespace quivera {

// One parameter's value in the form the compositing host delivers it; each kind uses
// its own field.
struct ParamValue {
    double number = 0;         // float slider
    std::int32_t integer = 0;  // popup: the choice from 1; check box: 0 off, else on
    std::int32_t fixedX = 0;   // angle: degrees; point: x in pixels; both 16.16 fixed point
    std::int32_t fixedY = 0;   // point: y in pixels, 16.16 fixed point
};

// Every parameter's value, indexed by identifier. A value never set reads as 0.
using ParamValues = std::array<ParamValue, kParamIdLimit>;

// The identifiers RenderSettingsFrom reads, in the order of the record's fields; the
// compositing host's shell checks them out in this order.
inline constexpr ParamId kSettingsParams[] = {
    kParamNoisePattern,  kParamHeatAmount,       kParamHeatSoftness,    kParamHeatBias,
    kParamNoiseScale,    kParamNoiseSpeed,       kParamWindSpeed,       kParamWindDirection,
    kParamNoiseOffset,   kParamNoiseAspectRatio, kParamNoiseComplexity, kParamNoiseGamma,
    kParamOverrideAlpha, kParamClipBounds,       kParamMaskMode,        kParamDistortionAmount,
    kParamRender,
};

// The renderer's settings: slider numbers narrowed to single precision, counts (scale,
// complexity) truncated toward zero, the angle from 16.16 fixed-point degrees to radians,
// the point from 16.16 fixed point to pixels, choices kept in 8 bits. No clamping: the
// parameters' ranges bound the values.
RenderSettings RenderSettingsFrom(const ParamValues& values);

// A number of pixels or degrees in 16.16 fixed point, rounded to the nearest step, as
// the compositing host stores points and angles: for a shell whose host hands over
// doubles. Saturates at what 16.16 holds; NaN becomes 0.
std::int32_t FixedFromDouble(double value);

}  // namespace quivera
