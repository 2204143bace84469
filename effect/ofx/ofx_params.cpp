// The effect's parameters as OpenFX parameters, described from the one parameter table,
// and their values read back in the form the compositing host delivers them.
//
//   float slider   double: valid range as its limits, slider range as its display range
//   popup          choice: the same choices in the same order (OpenFX counts from 0)
//   check box      boolean
//   angle          double of the angle kind, degrees
//   point          2D double, an absolute position in canonical coordinates; the effect
//                  reads it as the compositing host hands a point over: pixels of the
//                  layer from its top-left corner, at the frame's resolution
//   group start    group, closed where the compositing host starts it collapsed
//   group end      nothing: OpenFX parameters name their group as their parent
//   layer          nothing: "Layer Mask" is the general context's "Mask" clip
#include <cmath>
#include <string>

#include "effect/ofx/ofx_effect.h"
#include "effect/ofx/ofx_frame.h"
#include "effect/ofx/ofx_suites.h"
#include "effect/params/param_settings.h"

namespace quivera::ofx {

namespace {

// Where the point's default lies when a host cannot place a normalised default: the
// layer's top-left corner is the compositing host's default, (0, 1) of the project.
constexpr double kPointDefaultNormalised[2] = {0, 1};

PropertySetHandle Define(ParamSetHandle params, const char* type, const std::string& name) {
    PropertySetHandle properties = nullptr;
    if (Suites().params->paramDefine(params, type, name.c_str(), &properties) != kStatOK)
        return nullptr;
    return properties;
}

// The smallest step a slider's precision shows (1 for none, 0.01 for two decimals).
double Increment(int precision) {
    double step = 1;
    for (int i = 0; i < precision; ++i) step /= 10;
    return step;
}

void DescribeParam(ParamSetHandle params, const ParamSpec& entry, bool general) {
    const std::string name = ScriptName(entry.name);
    PropertySetHandle handle = nullptr;
    switch (entry.kind) {
        case ParamKind::GroupEnd:
        case ParamKind::Layer:
            return;
        case ParamKind::GroupStart:
            handle = Define(params, kParamTypeGroup, name);
            if (handle) Props(handle).SetInt(kParamPropGroupOpen, entry.startsCollapsed ? 0 : 1);
            break;
        case ParamKind::FloatSlider:
            handle = Define(params, kParamTypeDouble, name);
            if (handle) {
                const Props p(handle);
                p.SetString(kParamPropDoubleType, kParamDoubleTypePlain);
                p.SetDouble(kParamPropDefault, entry.defaultValue);
                p.SetDouble(kParamPropMin, entry.validMin);
                p.SetDouble(kParamPropMax, entry.validMax);
                p.SetDouble(kParamPropDisplayMin, SliderMin(entry));
                p.SetDouble(kParamPropDisplayMax, SliderMax(entry));
                p.SetInt(kParamPropDigits, entry.precision);
                p.SetDouble(kParamPropIncrement, Increment(entry.precision));
            }
            break;
        case ParamKind::Popup:
            handle = Define(params, kParamTypeChoice, name);
            if (handle) {
                const Props p(handle);
                const std::string choices = entry.choices ? entry.choices : "";
                int index = 0;
                for (std::size_t begin = 0;; ++index) {
                    const std::size_t bar = choices.find('|', begin);
                    p.SetString(
                        kParamPropChoiceOption,
                        choices.substr(begin, bar == std::string::npos ? bar : bar - begin).c_str(),
                        index);
                    if (bar == std::string::npos) break;
                    begin = bar + 1;
                }
                p.SetInt(kParamPropDefault, static_cast<int>(entry.defaultValue) - 1);
            }
            break;
        case ParamKind::Checkbox:
            handle = Define(params, kParamTypeBoolean, name);
            if (handle) Props(handle).SetInt(kParamPropDefault, entry.defaultValue != 0 ? 1 : 0);
            break;
        case ParamKind::Angle:
            handle = Define(params, kParamTypeDouble, name);
            if (handle) {
                const Props p(handle);
                p.SetString(kParamPropDoubleType, kParamDoubleTypeAngle);
                p.SetDouble(kParamPropDefault, entry.defaultValue);
                p.SetDouble(kParamPropDisplayMin, 0);
                p.SetDouble(kParamPropDisplayMax, 360);
            }
            break;
        case ParamKind::Point:
            handle = Define(params, kParamTypeDouble2D, name);
            if (handle) {
                const Props p(handle);
                p.SetString(kParamPropDoubleType, kParamDoubleTypeXYAbsolute);
                p.SetString(kParamPropDefaultCoordinateSystem, kParamCoordinatesNormalised);
                p.SetDouble(kParamPropDefault, kPointDefaultNormalised[0], 0);
                p.SetDouble(kParamPropDefault, kPointDefaultNormalised[1], 1);
            }
            break;
    }
    if (!handle) return;
    const Props p(handle);
    p.SetString(kPropLabel, entry.name);
    p.SetString(kParamPropScriptName, name.c_str());
    if (entry.description && *entry.description) {
        std::string hint = entry.description;
        if (entry.unit && *entry.unit) hint += std::string(", in ") + entry.unit;
        p.SetString(kParamPropHint, hint.c_str());
    }
    if (entry.kind != ParamKind::GroupStart) p.SetInt(kParamPropAnimates, 1);
    if (entry.group != kNoGroup) {
        if (const ParamSpec* group = FindParam(entry.group))
            p.SetString(kParamPropParent, ScriptName(group->name).c_str());
    }
    // Without a mask clip the mask mode has nothing to weigh.
    if (entry.id == kParamMaskMode && !general) p.SetInt(kParamPropEnabled, 0);
}

}  // namespace

std::string ScriptName(const char* displayName) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    std::string name;
    bool wordStart = false;
    for (const char* c = displayName; c && *c; ++c) {
        if (*c == ' ') {
            wordStart = true;
            continue;
        }
        name += name.empty() ? lower(*c) : wordStart ? upper(*c) : *c;
        wordStart = false;
    }
    return name;
}

void DescribeParams(ImageEffectHandle effect, bool general) {
    ParamSetHandle params = nullptr;
    if (Suites().effects->getParamSet(effect, &params) != kStatOK) return;
    for (const ParamSpec& entry : kParamTable) DescribeParam(params, entry, general);
}

void FindParams(Instance& instance) {
    ParamSetHandle params = nullptr;
    if (Suites().effects->getParamSet(instance.effect, &params) != kStatOK) return;
    for (const ParamSpec& entry : kParamTable) {
        if (!CarriesValue(entry)) continue;
        ParamHandle handle = nullptr;
        if (Suites().params->paramGetHandle(params, ScriptName(entry.name).c_str(), &handle,
                                            nullptr) == kStatOK)
            instance.params[static_cast<std::size_t>(entry.id)] = handle;
    }
}

RenderSettings ReadSettings(const Instance& instance, Time time, const PointFrame& frame) {
    ParamValues values{};
    const ParameterSuiteV1& suite = *Suites().params;
    for (const ParamSpec& entry : kParamTable) {
        ParamHandle handle = instance.params[static_cast<std::size_t>(entry.id)];
        if (!handle) continue;  // a parameter the host did not create reads as 0
        ParamValue& value = values[static_cast<std::size_t>(entry.id)];
        switch (entry.kind) {
            case ParamKind::FloatSlider: {
                double v = 0;
                if (suite.paramGetValueAtTime(handle, time, &v) == kStatOK) value.number = v;
                break;
            }
            case ParamKind::Popup: {
                int choice = 0;
                if (suite.paramGetValueAtTime(handle, time, &choice) == kStatOK)
                    value.integer = choice + 1;
                break;
            }
            case ParamKind::Checkbox: {
                int on = 0;
                if (suite.paramGetValueAtTime(handle, time, &on) == kStatOK) value.integer = on;
                break;
            }
            case ParamKind::Angle: {
                double degrees = 0;
                if (suite.paramGetValueAtTime(handle, time, &degrees) == kStatOK)
                    value.fixedX = FixedFromDouble(degrees);
                break;
            }
            case ParamKind::Point: {
                PointD canonical{0, 0};
                if (suite.paramGetValueAtTime(handle, time, &canonical.x, &canonical.y) != kStatOK)
                    break;
                const PointD layer = LayerPosition(canonical, frame.layer, frame.pixelAspect);
                value.fixedX = ScaleFixed(FixedFromDouble(layer.x), frame.renderScale.x);
                value.fixedY = ScaleFixed(FixedFromDouble(layer.y), frame.renderScale.y);
                break;
            }
            default:
                break;
        }
    }
    return RenderSettingsFrom(values);
}

}  // namespace quivera::ofx
