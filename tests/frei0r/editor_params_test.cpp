// The values Kdenlive and Shotcut write for what their controls show reach the renderer
// as the compositing host would hand them over for the same shown value: through the
// frei0r shell's conversion and after a project file kept six significant digits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "effect/frei0r/editors/editor_params.h"
#include "effect/frei0r/frei0r_params.h"
#include "effect/params/param_settings.h"

namespace quivera::frei0r::editors {
namespace {

// MLT writes a double property into a project file with printf's %g.
double ThroughProjectFile(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return std::strtod(text, nullptr);
}

ParamValues HostDefaults() {
    ParamValues values{};
    for (const ParamSpec& p : kParamTable) {
        ParamValue& value = values[p.id];
        switch (p.kind) {
            case ParamKind::FloatSlider:
                value.number = p.defaultValue;
                break;
            case ParamKind::Popup:
            case ParamKind::Checkbox:
                value.integer = static_cast<std::int32_t>(p.defaultValue);
                break;
            case ParamKind::Angle:
                value.fixedX = FixedFromDouble(p.defaultValue);
                break;
            default:
                break;
        }
    }
    return values;
}

// The renderer's settings when the compositing host hands `shown` for the parameter.
RenderSettings FromHost(const EditorParam& param, double shown) {
    ParamValues values = HostDefaults();
    const ParamSpec& entry = *kOffered[param.index];
    ParamValue& value = values[entry.id];
    switch (entry.kind) {
        case ParamKind::FloatSlider:
            value.number = shown;
            break;
        case ParamKind::Popup:
            value.integer = static_cast<std::int32_t>(shown) + 1;
            break;
        case ParamKind::Checkbox:
            value.integer = static_cast<std::int32_t>(shown);
            break;
        case ParamKind::Angle:
            value.fixedX = FixedFromDouble(shown);
            break;
        default:
            break;
    }
    return RenderSettingsFrom(values);
}

// The renderer's settings when an editor wrote `v` for the parameter and the rest are at
// the module's defaults.
RenderSettings FromEditor(const EditorParam& param, double v) {
    Frei0rValues values;
    DefaultValues(values);
    values[param.index].v = v;
    return SettingsFrom(values, 640, 360);
}

void ExpectSameSettings(const RenderSettings& a, const RenderSettings& b, const std::string& what) {
    SCOPED_TRACE(what);
    auto near = [](float x, float y) {
        return std::fabs(x - y) <= 1e-5f * std::fmax(1.0f, std::fabs(x));
    };
    EXPECT_EQ(a.noisePattern, b.noisePattern);
    EXPECT_PRED2(near, a.heatAmount, b.heatAmount);
    EXPECT_PRED2(near, a.heatSoftness, b.heatSoftness);
    EXPECT_PRED2(near, a.heatBias, b.heatBias);
    EXPECT_PRED2(near, a.noiseSpeed, b.noiseSpeed);
    EXPECT_PRED2(near, a.windSpeed, b.windSpeed);
    EXPECT_PRED2(near, a.windDirection, b.windDirection);
    EXPECT_EQ(a.noiseOffsetX, b.noiseOffsetX);
    EXPECT_EQ(a.noiseOffsetY, b.noiseOffsetY);
    EXPECT_PRED2(near, a.noiseAspectRatio, b.noiseAspectRatio);
    EXPECT_PRED2(near, a.noiseGamma, b.noiseGamma);
    EXPECT_EQ(a.noiseComplexity, b.noiseComplexity);  // counts: exactly
    EXPECT_EQ(a.noiseScale, b.noiseScale);
    EXPECT_EQ(a.overrideAlpha, b.overrideAlpha);
    EXPECT_EQ(a.clipBounds, b.clipBounds);
    EXPECT_EQ(a.maskMode, b.maskMode);
    EXPECT_PRED2(near, a.distortionAmount, b.distortionAmount);
    EXPECT_EQ(a.renderMode, b.renderMode);
}

// Every value a control can show, or for long ranges a spread of them that includes both
// ends and the default.
std::vector<double> ShownValues(const EditorParam& p) {
    std::vector<double> shown;
    switch (p.control) {
        case Control::Slider: {
            const double step = std::pow(10.0, -p.decimals);
            const double steps = std::round((p.sliderHigh - p.sliderLow) / step);
            const double stride = std::fmax(1, std::floor(steps / 997));  // a prime: varied digits
            for (double k = 0; k <= steps; k += stride) shown.push_back(p.sliderLow + k * step);
            shown.push_back(p.sliderHigh);
            shown.push_back(p.defaultValue);
            break;
        }
        case Control::Choice:
            for (std::size_t k = 0; k < p.choices.size(); ++k) shown.push_back(k);
            break;
        case Control::Checkbox:
            shown = {0, 1};
            break;
        case Control::Hidden:
            break;
    }
    return shown;
}

TEST(EditorParams, EveryShownValueReachesTheRendererAsTheHostWouldHandItOver) {
    for (const EditorParam& p : EditorParams()) {
        for (double shown : ShownValues(p)) {
            const double v = ThroughProjectFile(Frei0rValue(p, shown));
            ExpectSameSettings(FromEditor(p, v), FromHost(p, shown),
                               p.name + " shown as " + std::to_string(shown));
        }
    }
}

TEST(EditorParams, CountsSurviveTheSixDigitsThatTheirPlainInverseLoses) {
    // Why counts are written as shown / high: the plain inverse of (3 - 1) / 9 is
    // 0.222222 in a project file, 2.999998 octaves, which the renderer truncates to 2.
    for (const EditorParam& p : EditorParams()) {
        if (p.name != "Noise Complexity") continue;
        ASSERT_TRUE(p.count);
        EXPECT_EQ(
            FromEditor(p, ThroughProjectFile((3.0 - p.low) / (p.high - p.low))).noiseComplexity, 2);
        EXPECT_EQ(FromEditor(p, ThroughProjectFile(Frei0rValue(p, 3))).noiseComplexity, 3);
    }
}

TEST(EditorParams, TheModulesDefaultsSurviveTheSixDigitsOfAProjectFile) {
    // MLT lists the module's own defaults and Kdenlive without our descriptions saves them
    // as text: Noise Complexity's 3 once came back as 2 octaves.
    Frei0rValues printed, exact;
    DefaultValues(exact);
    DefaultValues(printed);
    for (auto& v : printed) v.v = ThroughProjectFile(v.v);
    ExpectSameSettings(SettingsFrom(printed, 640, 360), SettingsFrom(exact, 640, 360),
                       "defaults through a project file");
    EXPECT_EQ(SettingsFrom(printed, 640, 360).noiseComplexity, 3);
    EXPECT_EQ(SettingsFrom(printed, 640, 360).noiseScale, 100);
}

TEST(EditorParams, EditorDefaultsRenderLikeTheModulesDefaults) {
    Frei0rValues editorDefaults, moduleDefaults;
    DefaultValues(editorDefaults);
    DefaultValues(moduleDefaults);
    for (const EditorParam& p : EditorParams())
        if (p.control != Control::Hidden)
            editorDefaults[p.index].v = ThroughProjectFile(Frei0rValue(p, p.defaultValue));
    ExpectSameSettings(SettingsFrom(editorDefaults, 640, 360),
                       SettingsFrom(moduleDefaults, 640, 360), "all defaults");
}

TEST(EditorParams, KdenliveShowsTheValueShiftedOnlyWhereItsRangeStartsBelowZero) {
    // Kdenlive shows factor * v; a shift is named in the parameter's title.
    for (const EditorParam& p : EditorParams()) {
        if (p.control != Control::Slider) continue;
        const KdenliveScale scale = KdenliveScaleOf(p);
        EXPECT_EQ(scale.shift != 0, p.low < 0) << p.name;
        for (double shown : ShownValues(p))
            EXPECT_NEAR(scale.factor * Frei0rValue(p, shown), shown + scale.shift,
                        1e-9 * (p.high - p.low))
                << p.name;
    }
}

TEST(EditorParams, EveryParameterIsShownOrSaysWhyNot) {
    const std::vector<EditorParam> params = EditorParams();
    ASSERT_EQ(params.size(), static_cast<std::size_t>(kOfferedCount));
    for (std::size_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(params[i].index, static_cast<int>(i));
        EXPECT_EQ(params[i].name, kOffered[i]->name);
        EXPECT_EQ(params[i].control == Control::Hidden, !params[i].hiddenBecause.empty())
            << params[i].name;
    }
}

}  // namespace
}  // namespace quivera::frei0r::editors
