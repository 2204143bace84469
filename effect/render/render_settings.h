// All parameter values of one frame, in the units the renderer works in.
#pragma once

#include <cstdint>

namespace quivera {

struct RenderSettings {
    std::uint8_t noisePattern = 0;  // 1 Fire, 2 Smoke, 3 Incendiary
    float heatAmount = 0;           // widest heat-blur box, full-resolution pixels
    float heatSoftness = 0;         // smoothing of the heat map, pixels of this frame
    float heatBias = 0;             // noise magnitude below which nothing is blurred, 0 to 1
    float noiseSpeed = 0;           // noise-space units per second along the time axis
    float windSpeed = 0;            // drift: 2.5 noise-space units per second per unit
    float windDirection = 0;        // radians
    float noiseOffsetX = 0;         // pixels
    float noiseOffsetY = 0;
    float noiseAspectRatio = 0;        // -1 to 1
    float noiseGamma = 0;              // the noise is raised to 1.5 times this
    std::int32_t noiseComplexity = 0;  // octaves
    std::int32_t noiseScale = 0;       // noise cell size, full-resolution pixels
    bool overrideAlpha = false;
    bool clipBounds = false;
    std::uint8_t maskMode = 0;    // 1 Alpha, 2 Luminance, 3 Alpha Inverted, 4 Luminance Inverted
    float distortionAmount = 0;   // largest displacement per axis, full-resolution pixels
    std::uint8_t renderMode = 0;  // 1 All, 2 Displacement, 3 Heat, 4 Noise Pattern
};

enum NoisePattern : std::uint8_t { kPatternFire = 1, kPatternSmoke = 2, kPatternIncendiary = 3 };
enum MaskMode : std::uint8_t {
    kMaskAlpha = 1,
    kMaskLuminance = 2,
    kMaskAlphaInverted = 3,
    kMaskLuminanceInverted = 4
};
enum RenderMode : std::uint8_t {
    kRenderAll = 1,
    kRenderDisplacement = 2,
    kRenderHeat = 3,
    kRenderNoisePattern = 4
};

}  // namespace quivera
