#include "effect/frei0r/editors/editor_params.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "effect/frei0r/frei0r_params.h"

namespace quivera::frei0r::editors {

namespace {

// What the editors need beyond the parameter table: which parameters an MLT filter can
// use, which ones the renderer counts in whole numbers, the decimals and units shown.
struct Presentation {
    const char* name;
    Control control;
    int decimals;
    bool count;
    const char* unit;
    const char* description;
    const char* hiddenBecause;
};

constexpr Presentation kPresentations[] = {
    {"Noise Pattern", Control::Choice, 0, false, "", "The kind of noise that moves the picture",
     nullptr},
    {"Distortion Amount", Control::Slider, 1, false, "px", "Largest displacement", nullptr},
    {"Heat Amount", Control::Slider, 1, false, "px", "Widest heat blur", nullptr},
    {"Heat Bias", Control::Slider, 2, false, "", "Noise below which nothing is blurred", nullptr},
    {"Noise Scale", Control::Slider, 0, true, "px", "Noise cell size", nullptr},
    {"Noise Speed", Control::Slider, 2, false, "", "How fast the noise evolves", nullptr},
    {"Heat Softness", Control::Slider, 0, false, "px", "Smoothing of the heat map", nullptr},
    {"Noise Offset", Control::Hidden, 0, false, "", "Origin of the noise",
     "MLT 7 hands frei0r filters no positions"},
    {"Noise Complexity", Control::Slider, 0, true, "", "Noise octaves", nullptr},
    {"Noise Gamma", Control::Slider, 2, false, "", "Shape of the noise", nullptr},
    {"Noise Aspect Ratio", Control::Slider, 2, false, "", "Horizontal stretch of the noise",
     nullptr},
    {"Wind Speed", Control::Slider, 2, false, "", "Drift of the noise; 0 is still", nullptr},
    {"Wind Direction", Control::Slider, 1, false, "°", "Direction of the drift", nullptr},
    {"Mask Mode", Control::Hidden, 0, false, "", "How the mask layer weakens the haze",
     "an MLT filter has no mask layer"},
    {"Override Alpha", Control::Checkbox, 0, false, "",
     "Weaken the haze by the picture's alpha and make the result opaque", nullptr},
    {"Clip Bounds", Control::Hidden, 0, false, "", "Keep the output at the layer's bounds",
     "an MLT frame never grows"},
    {"Render", Control::Choice, 0, false, "", "What is rendered: the effect or one stage of it",
     nullptr},
};

const Presentation& PresentationOf(const char* name) {
    for (const Presentation& p : kPresentations)
        if (std::strcmp(p.name, name) == 0) return p;
    throw std::logic_error(std::string("no presentation for the parameter ") + name);
}

std::vector<std::string> SplitChoices(const char* text) {
    std::vector<std::string> choices(1);
    for (const char* c = text; *c; ++c) {
        if (*c == '|')
            choices.emplace_back();
        else
            choices.back() += *c;
    }
    return choices;
}

// The choice names of the popups the frei0r filter offers.
const char* ChoicesOf(const char* name) {
    if (std::strcmp(name, "Noise Pattern") == 0) return "Fire|Smoke|Incendiary";
    if (std::strcmp(name, "Mask Mode") == 0)
        return "Alpha|Luminance|Alpha Inverted|Luminance Inverted";
    if (std::strcmp(name, "Render") == 0) return "All|Displacement|Heat|Noise Pattern";
    throw std::logic_error(std::string("no choices for the popup ") + name);
}

}  // namespace

std::vector<EditorParam> EditorParams() {
    std::vector<EditorParam> params;
    for (int i = 0; i < kParamCount; ++i) {
        const ParamEntry& entry = kParams[i];
        const Presentation& shown = PresentationOf(entry.name);
        EditorParam p;
        p.index = i;
        p.name = entry.name;
        p.control = shown.control;
        if (shown.hiddenBecause) p.hiddenBecause = shown.hiddenBecause;
        p.description = shown.description;
        p.decimals = shown.decimals;
        p.count = shown.count;
        p.unit = shown.unit;
        switch (entry.kind) {
            case ParamKind::Slider:
                p.low = entry.low;
                p.high = entry.high;
                // The effect's slider shows a hundredth of the wind's valid range.
                p.sliderLow = entry.low < 0 && p.name == "Wind Speed" ? entry.low / 100 : entry.low;
                p.sliderHigh = p.name == "Wind Speed" ? entry.high / 100 : entry.high;
                p.defaultValue = entry.defaultValue;
                break;
            case ParamKind::Angle:
                p.low = 0;
                p.high = 360;
                p.sliderLow = 0;
                p.sliderHigh = 360;
                p.defaultValue = entry.defaultValue;
                break;
            case ParamKind::Popup:
                p.choices = SplitChoices(ChoicesOf(entry.name));
                p.defaultValue = entry.defaultValue - 1;
                break;
            case ParamKind::Checkbox:
                p.defaultValue = entry.defaultValue;
                break;
            case ParamKind::Point:
                break;
        }
        if ((p.control == Control::Slider) !=
                (entry.kind == ParamKind::Slider || entry.kind == ParamKind::Angle) ||
            (p.control == Control::Choice) != (entry.kind == ParamKind::Popup) ||
            (p.control == Control::Checkbox) != (entry.kind == ParamKind::Checkbox)) {
            if (p.control != Control::Hidden)
                throw std::logic_error("the control of " + p.name + " does not fit its kind");
        }
        if (p.count && !(p.low == 0 || p.low == 1))
            throw std::logic_error(p.name + ": a count must start at 0 or 1");
        params.push_back(p);
    }
    return params;
}

double Frei0rValue(const EditorParam& param, double shown) {
    switch (param.control) {
        case Control::Slider:
            if (param.count) return shown / param.high;
            return (shown - param.low) / (param.high - param.low);
        case Control::Choice:
            return param.choices.size() > 1 ? shown / (param.choices.size() - 1.0) : 0;
        case Control::Checkbox:
            return shown != 0 ? 1 : 0;
        case Control::Hidden:
            break;
    }
    return 0;
}

KdenliveScale KdenliveScaleOf(const EditorParam& param) {
    if (param.low >= 0 && (param.low == 0 || param.count)) return {param.high, 0};
    return {param.high - param.low, -param.low};
}

}  // namespace quivera::frei0r::editors
