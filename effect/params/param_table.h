// The effect's 22 parameters, once, for every shell.
//
// How a shell uses it:
//   - Walk kParamTable in order: it is the compositing host's declaration order (host
//     index = position + 1; index 0 is the input layer the host supplies). Every entry
//     says its kind, display name, ranges, default, precision, popup choices, whether it
//     starts collapsed, and the group it sits in (the identifier of the group's start,
//     or kNoGroup at the top level). A shell without a kind of its own maps it: a popup
//     is a choice parameter, the point a 2D position, the angle a value in degrees.
//   - Values a host hands back go into a ParamValues record, indexed by identifier, in
//     the form the compositing host delivers them (param_settings.h); RenderSettingsFrom
//     turns that record into the renderer's RenderSettings. No shell converts units
//     itself, so every shell renders the same pixels for the same values.
//   - Identifiers (1 to 22) and display names are the effect's lasting identity in the
//     host's projects: never renumber, reuse or rename one (CONTRIBUTING.md says how to
//     add a parameter).
// The table is constexpr: a shell may check facts about it at compile time.
#pragma once

#include <cstdint>

namespace quivera {

// Fixed identifiers: stored in each declared definition and used by every reader.
enum ParamId : std::int32_t {
    kNoGroup = 0,  // not an identifier: the group of a top-level parameter
    kParamNoisePattern = 1,
    kParamHeatAmount = 2,
    kParamHeatSoftness = 3,
    kParamHeatBias = 4,
    kParamNoiseScale = 5,
    kParamNoiseSpeed = 6,
    kParamAdvancedOptions = 7,
    kParamAdvancedOptionsEnd = 8,
    kParamWindSpeed = 9,
    kParamWindDirection = 10,
    kParamNoiseOffset = 11,
    kParamNoiseAspectRatio = 12,
    kParamNoiseComplexity = 13,
    kParamNoiseGamma = 14,
    kParamOverrideAlpha = 15,
    kParamRenderSettings = 16,
    kParamRenderSettingsEnd = 17,
    kParamClipBounds = 18,
    kParamDistortionAmount = 19,
    kParamLayerMask = 20,
    kParamMaskMode = 21,
    kParamRender = 22,
};

// One past the largest identifier: the size of a record indexed by identifier.
inline constexpr int kParamIdLimit = 23;

enum class ParamKind : std::uint8_t {
    Popup,        // one of `choices`; values count from 1
    FloatSlider,  // a number in the valid range; the slider shows the slider range
    Checkbox,     // on or off
    GroupStart,   // opens a group of the parameters after it, up to its GroupEnd
    GroupEnd,     // closes the group it belongs to; has no name
    Point,        // a position in the layer, pixels; not restricted to the layer
    Angle,        // degrees
    Layer,        // another layer of the composition, or none
};

struct ParamSpec {
    ParamId id;
    ParamKind kind;
    const char* name;  // display name, at most 31 characters; "" for group ends
    ParamId group;     // identifier of the group start it sits in, or kNoGroup

    // Float sliders: the range a value may take, the slider's share of it (the slider
    // shows valid * fraction, see SliderMin/SliderMax) and the decimals shown.
    float validMin = 0;
    float validMax = 0;
    float sliderFraction = 1;
    std::int16_t precision = 0;

    // Slider: the value. Popup: the choice, from 1. Check box: 1 on, 0 off. Angle:
    // degrees. Point: both coordinates (pixels). Single precision, as the host stores
    // slider numbers.
    float defaultValue = 0;

    const char* choices = nullptr;  // popups: the choice names joined by "|"
    bool startsCollapsed = false;   // group starts, and the angle's dial

    // For help texts (tooltips, descriptions of other hosts): what the parameter does,
    // the unit of its value ("" when it has none) and, for sliders whose range holds 0,
    // what 0 means ("" when nothing in particular).
    const char* description = "";
    const char* unit = "";
    const char* zeroMeans = "";
};

inline constexpr int kParamCount = 22;

// In the compositing host's declaration order.
inline constexpr ParamSpec kParamTable[kParamCount] = {
    {kParamNoisePattern, ParamKind::Popup, "Noise Pattern", kNoGroup, 0, 0, 1, 0, 1,
     "Fire|Smoke|Incendiary", false, "The kind of noise that moves the picture"},
    {kParamDistortionAmount, ParamKind::FloatSlider, "Distortion Amount", kNoGroup, 0, 100, 1, 1,
     10, nullptr, false, "Largest displacement", "pixels"},
    {kParamHeatAmount, ParamKind::FloatSlider, "Heat Amount", kNoGroup, 0, 100, 1, 1, 50, nullptr,
     false, "Widest heat blur", "pixels"},
    {kParamHeatBias, ParamKind::FloatSlider, "Heat Bias", kNoGroup, 0, 1, 1, 2, 0.5f, nullptr,
     false, "Noise below which nothing is blurred"},
    {kParamNoiseScale, ParamKind::FloatSlider, "Noise Scale", kNoGroup, 1, 1000, 1, 1, 100, nullptr,
     false, "Noise cell size", "pixels"},
    {kParamNoiseSpeed, ParamKind::FloatSlider, "Noise Speed", kNoGroup, 0, 5, 1, 2, 1, nullptr,
     false, "How fast the noise evolves"},
    {kParamAdvancedOptions, ParamKind::GroupStart, "Advanced Options", kNoGroup, 0, 0, 1, 0, 0,
     nullptr, true},
    {kParamHeatSoftness, ParamKind::FloatSlider, "Heat Softness", kParamAdvancedOptions, 0, 20, 1,
     0, 5, nullptr, false, "Smoothing of the heat map", "pixels"},
    {kParamNoiseOffset, ParamKind::Point, "Noise Offset", kParamAdvancedOptions, 0, 0, 1, 0, 0,
     nullptr, false, "Origin of the noise", "pixels"},
    {kParamNoiseComplexity, ParamKind::FloatSlider, "Noise Complexity", kParamAdvancedOptions, 1,
     10, 1, 0, 3, nullptr, false, "Noise octaves"},
    {kParamNoiseGamma, ParamKind::FloatSlider, "Noise Gamma", kParamAdvancedOptions, 0, 5, 1, 2, 1,
     nullptr, false, "Shape of the noise"},
    {kParamNoiseAspectRatio, ParamKind::FloatSlider, "Noise Aspect Ratio", kParamAdvancedOptions,
     -1, 1, 1, 2, 0, nullptr, false, "Horizontal stretch of the noise"},
    {kParamAdvancedOptionsEnd, ParamKind::GroupEnd, "", kParamAdvancedOptions},
    // The wind accepts large values but its slider spans the useful ones.
    {kParamWindSpeed, ParamKind::FloatSlider, "Wind Speed", kNoGroup, -200, 200, 0.01f, 2, 1,
     nullptr, false, "Drift of the noise", "", "still"},
    {kParamWindDirection, ParamKind::Angle, "Wind Direction", kNoGroup, 0, 0, 1, 0, 0, nullptr,
     true, "Direction of the drift", "degrees"},
    {kParamRenderSettings, ParamKind::GroupStart, "Render Settings", kNoGroup, 0, 0, 1, 0, 0,
     nullptr, true},
    {kParamLayerMask, ParamKind::Layer, "Layer Mask", kParamRenderSettings, 0, 0, 1, 0, 0, nullptr,
     false, "A layer whose alpha or luminance weakens the haze"},
    {kParamMaskMode, ParamKind::Popup, "Mask Mode", kParamRenderSettings, 0, 0, 1, 0, 1,
     "Alpha|Luminance|Alpha Inverted|Luminance Inverted", false,
     "How the mask layer weakens the haze"},
    {kParamOverrideAlpha, ParamKind::Checkbox, "Override Alpha", kParamRenderSettings, 0, 0, 1, 0,
     1, nullptr, false, "Weaken the haze by the picture's alpha and make the result opaque"},
    {kParamClipBounds, ParamKind::Checkbox, "Clip Bounds", kParamRenderSettings, 0, 0, 1, 0, 1,
     nullptr, false, "Keep the output at the layer's bounds"},
    {kParamRenderSettingsEnd, ParamKind::GroupEnd, "", kParamRenderSettings},
    {kParamRender, ParamKind::Popup, "Render", kNoGroup, 0, 0, 1, 0, 1,
     "All|Displacement|Heat|Noise Pattern", false,
     "What is rendered: the effect or one stage of it"},
};

// The slider range of a float slider: its valid range times its slider fraction; a
// minimum of 0 or more stays as it is.
constexpr float SliderMin(float validMin, float sliderFraction) {
    return validMin >= 0 ? validMin : validMin * sliderFraction;
}
constexpr float SliderMax(float validMax, float sliderFraction) {
    return validMax * sliderFraction;
}
constexpr float SliderMin(const ParamSpec& p) {
    return SliderMin(p.validMin, p.sliderFraction);
}
constexpr float SliderMax(const ParamSpec& p) {
    return SliderMax(p.validMax, p.sliderFraction);
}

// A popup's number of choices: one more than the "|" in its text.
constexpr int ChoiceCount(const ParamSpec& p) {
    if (!p.choices) return 0;
    int count = 1;
    for (const char* c = p.choices; *c; ++c) count += *c == '|';
    return count;
}

// The entry of an identifier; null for one the table does not hold.
constexpr const ParamSpec* FindParam(std::int32_t id) {
    for (const ParamSpec& p : kParamTable)
        if (p.id == id) return &p;
    return nullptr;
}

// True for the parameters that carry a value into the renderer (not groups, not layers).
constexpr bool CarriesValue(const ParamSpec& p) {
    return p.kind != ParamKind::GroupStart && p.kind != ParamKind::GroupEnd &&
           p.kind != ParamKind::Layer;
}

namespace param_table_checks {
constexpr bool EveryIdentifierOnce() {
    for (std::int32_t id = 1; id < kParamIdLimit; ++id) {
        int seen = 0;
        for (const ParamSpec& p : kParamTable) seen += p.id == id;
        if (seen != 1) return false;
    }
    return true;
}
constexpr bool GroupsNest() {
    ParamId open = kNoGroup;
    for (const ParamSpec& p : kParamTable) {
        if (p.kind == ParamKind::GroupStart) {
            if (open != kNoGroup || p.group != kNoGroup) return false;
            open = p.id;
        } else if (p.kind == ParamKind::GroupEnd) {
            if (p.group != open) return false;
            open = kNoGroup;
        } else if (p.group != open) {
            return false;
        }
    }
    return open == kNoGroup;
}
}  // namespace param_table_checks
static_assert(param_table_checks::EveryIdentifierOnce(), "identifiers 1 to 22, each once");
static_assert(param_table_checks::GroupsNest(), "every parameter sits in the group around it");

}  // namespace quivera
