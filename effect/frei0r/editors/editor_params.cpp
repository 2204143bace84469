/*
 * Turns each offered entry of the parameter table into an EditorParam, with the control chosen by
 * the entry's kind. It hides the parameters an MLT filter cannot use and throws when an entry has
 * no control or a count starts below 0 or above 1. Frei0rValue and KdenliveScaleOf then derive the
 * stored 0..1 value and Kdenlive's factor and shift from those fields alone.
 */
#include "effect/frei0r/editors/editor_params.h"

#include <stdexcept>

#include "effect/frei0r/frei0r_params.h"
#include "effect/params/param_table.h"

namespace quivera::frei0r::editors {

namespace {

// What the editors need beyond the parameter table: the parameters an MLT filter cannot
// use (the counts, shown without decimals, are the frei0r shell's IsCount).
const char* WhyHidden(const ParamSpec& entry) {
    switch (entry.id) {
        case kParamNoiseOffset:
            return "MLT 7 hands frei0r filters no positions";
        case kParamMaskMode:
            return "an MLT filter has no mask layer";
        case kParamClipBounds:
            return "an MLT frame never grows";
        default:
            return nullptr;
    }
}

std::string ShortUnit(const std::string& unit) {
    if (unit == "pixels") return "px";
    if (unit == "degrees") return "°";
    return unit;
}

// Starts with one empty choice, so a text without '|' yields one entry: "a||b" gives "a", "", "b",
// and an empty text gives a single empty choice.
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

}  // namespace

std::vector<EditorParam> EditorParams() {
    std::vector<EditorParam> params;
    for (int i = 0; i < kOfferedCount; ++i) {
        const ParamSpec& entry = *kOffered[i];
        EditorParam p;
        p.index = i;
        p.name = entry.name;
        p.description = entry.description;
        if (entry.zeroMeans[0] != '\0') p.description += "; 0 is " + std::string(entry.zeroMeans);
        p.unit = ShortUnit(entry.unit);
        switch (entry.kind) {
            case ParamKind::FloatSlider:
                p.control = Control::Slider;
                p.low = entry.validMin;
                p.high = entry.validMax;
                p.sliderLow = SliderMin(entry);
                p.sliderHigh = SliderMax(entry);
                p.count = IsCount(entry);
                p.decimals = p.count ? 0 : entry.precision;
                p.defaultValue = entry.defaultValue;
                break;
            // Only high and sliderHigh become 360 and low stays 0, so Frei0rValue turns 90 shown
            // degrees into 0.25.
            case ParamKind::Angle:  // frei0r maps 0..1 onto one turn
                p.control = Control::Slider;
                p.high = p.sliderHigh = 360;
                p.decimals = 1;
                p.defaultValue = entry.defaultValue;
                break;
            case ParamKind::Popup:
                p.control = Control::Choice;
                p.choices = SplitChoices(entry.choices);
                // The table counts popup choices from 1, while editor choice indices start at 0: a
                // table default of 2 becomes index 1.
                p.defaultValue = entry.defaultValue - 1;
                break;
            case ParamKind::Checkbox:
                p.control = Control::Checkbox;
                p.defaultValue = entry.defaultValue != 0 ? 1 : 0;
                break;
            default:
                p.control = Control::Hidden;
                break;
        }
        if (const char* why = WhyHidden(entry)) {
            p.control = Control::Hidden;
            p.hiddenBecause = why;
        } else if (p.control == Control::Hidden) {
            // A kind with no control and no reason from WhyHidden stops generation, so no
            // parameter can silently vanish from the editors.
            throw std::logic_error("no editor control for the parameter " + p.name);
        }
        // With any other low, shown / high in Frei0rValue would no longer truncate back to the
        // shown count.
        if (p.count && !(p.low == 0 || p.low == 1))
            throw std::logic_error(p.name + ": a count must start at 0 or 1");
        params.push_back(p);
    }
    return params;
}

double Frei0rValue(const EditorParam& param, double shown) {
    switch (param.control) {
        case Control::Slider:
            // For example, a count with low 1 and high 10 stores 3 as 0.3, and 1 + 0.3 * 9 = 3.7
            // truncates to 3.
            if (param.count) return shown / param.high;
            return (shown - param.low) / (param.high - param.low);
        case Control::Choice:
            // Three choices put index 1 at 0.5, and a single choice stores 0 instead of dividing
            // by zero.
            return param.choices.size() > 1 ? shown / (param.choices.size() - 1.0) : 0;
        case Control::Checkbox:
            return shown != 0 ? 1 : 0;
        case Control::Hidden:
            break;
    }
    return 0;
}

KdenliveScale KdenliveScaleOf(const EditorParam& param) {
    // For example, a count from 1 to 10 gets factor 10 and shift 0, and a range from -50 to 50
    // gets factor 100 and shift 50.
    if (param.low == 0 || (param.count && param.low > 0)) return {param.high, 0};
    return {param.high - param.low, -param.low};
}

}  // namespace quivera::frei0r::editors
