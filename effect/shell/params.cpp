#include "effect/shell/params.h"

#include <cstring>

#include "effect/shell/ae/host_layer.h"

namespace quivera {

std::vector<std::uint32_t> ParamIndexMap;
std::deque<std::string> PopupChoiceStore;

namespace {

// Appends the definition to the host's list and records the index it received.
void Declare(CommandContext& ctx, PF_ParamDef& def, A_long id, const char* name) {
    if (name) ae::CopyParamName(ctx, def, name);
    ae::SetParamId(def, id);
    ae::AddParam(ctx, def);  // the host's answer is not examined
    if (ParamIndexMap.size() < static_cast<std::size_t>(id) + 1) ParamIndexMap.resize(id + 1, 0);
    const A_long index = ae::NumParams(ctx) + 1;
    ae::SetNumParams(ctx, index);
    ParamIndexMap[id] = static_cast<std::uint32_t>(index);
}

}  // namespace

void AddFloatSlider(CommandContext& ctx, A_long id, const char* name, float validMin,
                    float validMax, float defaultValue, A_short precision, float sliderFraction) {
    const float sliderMax = validMax * sliderFraction;
    const float sliderMin = validMin >= 0 ? validMin : validMin * sliderFraction;
    PF_ParamDef def =
        ae::FloatSliderDef(validMin, validMax, sliderMin, sliderMax, defaultValue, precision);
    Declare(ctx, def, id, name);
}

void AddPopup(CommandContext& ctx, A_long id, const char* name, const char* choices) {
    PopupChoiceStore.emplace_back(choices);
    const std::string& stored = PopupChoiceStore.back();
    A_short count = 1;
    for (char c : stored) count = static_cast<A_short>(count + (c == '|'));
    PF_ParamDef def = ae::PopupDef(count, stored.c_str());
    Declare(ctx, def, id, name);
}

void AddCheckbox(CommandContext& ctx, A_long id, const char* name) {
    PF_ParamDef def = ae::CheckboxDef();
    Declare(ctx, def, id, name);
}

void AddGroupStart(CommandContext& ctx, A_long id, const char* name) {
    PF_ParamDef def = ae::GroupStartDef();
    Declare(ctx, def, id, name);
}

void AddGroupEnd(CommandContext& ctx, A_long id) {
    PF_ParamDef def = ae::GroupEndDef();
    Declare(ctx, def, id, nullptr);
}

void AddPoint(CommandContext& ctx, A_long id, const char* name) {
    PF_ParamDef def = ae::PointDef();
    Declare(ctx, def, id, name);
}

void AddAngle(CommandContext& ctx, A_long id, const char* name) {
    PF_ParamDef def = ae::AngleDef();
    Declare(ctx, def, id, name);
}

void AddLayer(CommandContext& ctx, A_long id, const char* name) {
    PF_ParamDef def = ae::LayerDef();
    Declare(ctx, def, id, name);
}

void DeclareParameters(CommandContext& ctx) {
    AddPopup(ctx, kParamNoisePattern, "Noise Pattern", "Fire|Smoke|Incendiary");
    AddFloatSlider(ctx, kParamDistortionAmount, "Distortion Amount", 0, 100, 10, 1, 1);
    AddFloatSlider(ctx, kParamHeatAmount, "Heat Amount", 0, 100, 50, 1, 1);
    AddFloatSlider(ctx, kParamHeatBias, "Heat Bias", 0, 1, 0.5f, 2, 1);
    AddFloatSlider(ctx, kParamNoiseScale, "Noise Scale", 1, 1000, 100, 1, 1);
    AddFloatSlider(ctx, kParamNoiseSpeed, "Noise Speed", 0, 5, 1, 2, 1);
    AddGroupStart(ctx, kParamAdvancedOptions, "Advanced Options");
    AddFloatSlider(ctx, kParamHeatSoftness, "Heat Softness", 0, 20, 5, 0, 1);
    AddPoint(ctx, kParamNoiseOffset, "Noise Offset");
    AddFloatSlider(ctx, kParamNoiseComplexity, "Noise Complexity", 1, 10, 3, 0, 1);
    AddFloatSlider(ctx, kParamNoiseGamma, "Noise Gamma", 0, 5, 1, 2, 1);
    AddFloatSlider(ctx, kParamNoiseAspectRatio, "Noise Aspect Ratio", -1, 1, 0, 2, 1);
    AddGroupEnd(ctx, kParamAdvancedOptionsEnd);
    // The wind accepts large values but its slider spans the useful ones.
    AddFloatSlider(ctx, kParamWindSpeed, "Wind Speed", -200, 200, 1, 2, 0.01f);
    AddAngle(ctx, kParamWindDirection, "Wind Direction");
    AddGroupStart(ctx, kParamRenderSettings, "Render Settings");
    AddLayer(ctx, kParamLayerMask, "Layer Mask");
    AddPopup(ctx, kParamMaskMode, "Mask Mode", "Alpha|Luminance|Alpha Inverted|Luminance Inverted");
    AddCheckbox(ctx, kParamOverrideAlpha, "Override Alpha");
    AddCheckbox(ctx, kParamClipBounds, "Clip Bounds");
    AddGroupEnd(ctx, kParamRenderSettingsEnd);
    AddPopup(ctx, kParamRender, "Render", "All|Displacement|Heat|Noise Pattern");
}

A_long ParamIndex(A_long id) {
    if (id < 0 || static_cast<std::size_t>(id) >= ParamIndexMap.size()) return 0;
    return static_cast<A_long>(ParamIndexMap[id]);
}

PF_ParamDef CheckoutParamAtCurrentTime(CommandContext& ctx, A_long id) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    ae::CheckoutParam(ctx, ParamIndex(id), def);  // results are not examined
    PF_ParamDef value = def;
    ae::CheckinParam(ctx, def);
    return value;
}

float GetFloatParam(CommandContext& ctx, A_long id) {
    return static_cast<float>(ae::FloatSliderValue(CheckoutParamAtCurrentTime(ctx, id)));
}

bool GetBoolParam(CommandContext& ctx, A_long id) {
    return ae::CheckboxValue(CheckoutParamAtCurrentTime(ctx, id)) != 0;
}

}  // namespace quivera
