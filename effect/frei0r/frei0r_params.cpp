#include "effect/frei0r/frei0r_params.h"

#include <cmath>

namespace quivera {

namespace frei0r {

namespace {

// Positions in kParams, the effect's declaration order without groups and layers.
enum Index {
    kNoisePattern,
    kDistortionAmount,
    kHeatAmount,
    kHeatBias,
    kNoiseScale,
    kNoiseSpeed,
    kHeatSoftness,
    kNoiseOffset,
    kNoiseComplexity,
    kNoiseGamma,
    kNoiseAspectRatio,
    kWindSpeed,
    kWindDirection,
    kMaskMode,
    kOverrideAlpha,
    kClipBounds,
    kRender,
};

constexpr float kFixedOne = 0x1p-16f;  // 16.16 fixed point to float
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr double kLargestPointCoordinate = 32767;  // what 16.16 fixed point holds

double Clamp01(double v) {
    return v >= 0 ? (v <= 1 ? v : 1) : 0;  // NaN -> 0
}

// A value as the compositing host stores angles and points.
std::int32_t ToFixed(double v) {
    return static_cast<std::int32_t>(std::lround(v * 65536.0));
}

// Truncation toward zero, as the effect turns slider values into counts.
std::int32_t Truncate(float v) {
    return std::fabs(v) < 2147483520.0f ? static_cast<std::int32_t>(v) : 0;
}

float PointCoordinate(double fraction, std::int32_t size) {
    double pixels = fraction * size;
    if (!(pixels >= -kLargestPointCoordinate)) pixels = -kLargestPointCoordinate;  // NaN too
    if (pixels > kLargestPointCoordinate) pixels = kLargestPointCoordinate;
    return static_cast<float>(ToFixed(pixels)) * kFixedOne;
}

}  // namespace

const ParamEntry kParams[kParamCount] = {
    {"Noise Pattern", ParamKind::Popup, 1, 3, 1, "Fire (0), Smoke (0.5) or Incendiary (1)"},
    {"Distortion Amount", ParamKind::Slider, 0, 100, 10,
     "Largest displacement: 0..1 is 0..100 pixels"},
    {"Heat Amount", ParamKind::Slider, 0, 100, 50, "Widest heat blur: 0..1 is 0..100 pixels"},
    {"Heat Bias", ParamKind::Slider, 0, 1, 0.5, "Noise below which nothing is blurred"},
    {"Noise Scale", ParamKind::Slider, 1, 1000, 100, "Noise cell size: 0..1 is 1..1000 pixels"},
    {"Noise Speed", ParamKind::Slider, 0, 5, 1, "How fast the noise evolves: 0..1 is 0..5"},
    {"Heat Softness", ParamKind::Slider, 0, 20, 5,
     "Smoothing of the heat map: 0..1 is 0..20 pixels"},
    {"Noise Offset", ParamKind::Point, 0, 0, 0,
     "Origin of the noise, as a fraction of the frame's width and height"},
    {"Noise Complexity", ParamKind::Slider, 1, 10, 3, "Noise octaves: 0..1 is 1..10"},
    {"Noise Gamma", ParamKind::Slider, 0, 5, 1, "Shape of the noise: 0..1 is 0..5"},
    {"Noise Aspect Ratio", ParamKind::Slider, -1, 1, 0,
     "Horizontal stretch of the noise: 0..1 is -1..1"},
    {"Wind Speed", ParamKind::Slider, -200, 200, 1,
     "Drift of the noise: 0..1 is -200..200 (0.5 is still)"},
    {"Wind Direction", ParamKind::Angle, 0, 0, 0, "Direction of the drift: 0..1 is 0..360 degrees"},
    {"Mask Mode", ParamKind::Popup, 1, 4, 1,
     "Alpha (0), Luminance (1/3), Alpha Inverted (2/3) or Luminance Inverted (1); a frei0r "
     "filter has no mask layer, so this changes nothing"},
    {"Override Alpha", ParamKind::Checkbox, 0, 1, 1,
     "Weaken the haze by the picture's alpha and make the result opaque"},
    {"Clip Bounds", ParamKind::Checkbox, 0, 1, 1,
     "Keep the output at the layer's bounds; a frei0r frame never grows, so this changes "
     "nothing"},
    {"Render", ParamKind::Popup, 1, 4, 1,
     "All (0), Displacement (1/3), Heat (2/3) or Noise Pattern (1)"},
};

void DefaultValues(ParamValue (&values)[kParamCount]) {
    for (int i = 0; i < kParamCount; ++i) {
        const ParamEntry& entry = kParams[i];
        ParamValue& value = values[i];
        value = ParamValue{};
        switch (entry.kind) {
            case ParamKind::Slider:
                value.v = (entry.defaultValue - entry.low) / (entry.high - entry.low);
                break;
            case ParamKind::Popup:
                value.v = (entry.defaultValue - 1) / (entry.high - 1);
                break;
            case ParamKind::Checkbox:
                value.v = entry.defaultValue;
                break;
            case ParamKind::Angle:
                value.v = entry.defaultValue / 360;
                break;
            case ParamKind::Point:
                break;  // the frame's top-left corner
        }
    }
}

double SliderValue(const ParamEntry& entry, double v) {
    return entry.low + Clamp01(v) * (entry.high - entry.low);
}

int Choice(const ParamEntry& entry, double v) {
    const int choices = static_cast<int>(entry.high);
    return 1 + static_cast<int>(std::floor(Clamp01(v) * (choices - 1) + 0.5));
}

bool Checked(double v) {
    return v >= 0.5;
}

double Degrees(double v) {
    return Clamp01(v) * 360;
}

RenderSettings SettingsFrom(const ParamValue (&values)[kParamCount], std::int32_t width,
                            std::int32_t height) {
    auto slider = [&](Index i) { return static_cast<float>(SliderValue(kParams[i], values[i].v)); };
    auto choice = [&](Index i) {
        return static_cast<std::uint8_t>(Choice(kParams[i], values[i].v));
    };
    RenderSettings s;
    s.noisePattern = choice(kNoisePattern);
    s.heatAmount = slider(kHeatAmount);
    s.heatSoftness = slider(kHeatSoftness);
    s.heatBias = slider(kHeatBias);
    s.noiseScale = Truncate(slider(kNoiseScale));
    s.noiseSpeed = slider(kNoiseSpeed);
    s.windSpeed = slider(kWindSpeed);
    s.windDirection = static_cast<float>(ToFixed(Degrees(values[kWindDirection].v))) * kFixedOne *
                      kRadiansPerDegree;
    s.noiseOffsetX = PointCoordinate(values[kNoiseOffset].v, width);
    s.noiseOffsetY = PointCoordinate(values[kNoiseOffset].y, height);
    s.noiseAspectRatio = slider(kNoiseAspectRatio);
    s.noiseComplexity = Truncate(slider(kNoiseComplexity));
    s.noiseGamma = slider(kNoiseGamma);
    s.overrideAlpha = Checked(values[kOverrideAlpha].v);
    s.clipBounds = Checked(values[kClipBounds].v);
    s.maskMode = choice(kMaskMode);
    s.distortionAmount = slider(kDistortionAmount);
    s.renderMode = choice(kRender);
    return s;
}

}  // namespace frei0r

}  // namespace quivera
