// The parameter set as the host receives it, and the reading of values at the current
// time into the renderer's units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effect/shell/params.h"
#include "effect/shell/read_render_settings.h"
#include "tests/support/module_fixture.h"

namespace quivera {

namespace {

// Every declared definition, field by field, in declaration order.
struct Expected {
    A_long id;
    const char* name;
    A_long type;
    float validMin, validMax, sliderMin, sliderMax, defaultValue;
    A_short precision;
    const char* choices;
    A_long flags;
};

// Row k-1 describes host index k, so rows follow declaration order, not id order; for example id
// 19, "Distortion Amount", sits at index 2, and ids 7, 8, 16 and 17 open and close the two groups.
const Expected kTable[] = {
    {1, "Noise Pattern", PF_Param_POPUP, 0, 0, 0, 0, 1, 0, "Fire|Smoke|Incendiary", 0},
    {19, "Distortion Amount", PF_Param_FLOAT_SLIDER, 0, 100, 0, 100, 10, 1, nullptr, 0},
    {2, "Heat Amount", PF_Param_FLOAT_SLIDER, 0, 100, 0, 100, 50, 1, nullptr, 0},
    {4, "Heat Bias", PF_Param_FLOAT_SLIDER, 0, 1, 0, 1, 0.5f, 2, nullptr, 0},
    {5, "Noise Scale", PF_Param_FLOAT_SLIDER, 1, 1000, 1, 1000, 100, 1, nullptr, 0},
    {6, "Noise Speed", PF_Param_FLOAT_SLIDER, 0, 5, 0, 5, 1, 2, nullptr, 0},
    {7, "Advanced Options", PF_Param_GROUP_START, 0, 0, 0, 0, 0, 0, nullptr, 0x20},
    {3, "Heat Softness", PF_Param_FLOAT_SLIDER, 0, 20, 0, 20, 5, 0, nullptr, 0},
    {11, "Noise Offset", PF_Param_POINT, 0, 0, 0, 0, 0, 0, nullptr, 0},
    {13, "Noise Complexity", PF_Param_FLOAT_SLIDER, 1, 10, 1, 10, 3, 0, nullptr, 0},
    {14, "Noise Gamma", PF_Param_FLOAT_SLIDER, 0, 5, 0, 5, 1, 2, nullptr, 0},
    {12, "Noise Aspect Ratio", PF_Param_FLOAT_SLIDER, -1, 1, -1, 1, 0, 2, nullptr, 0},
    {8, "", PF_Param_GROUP_END, 0, 0, 0, 0, 0, 0, nullptr, 0},
    {9, "Wind Speed", PF_Param_FLOAT_SLIDER, -200, 200, -200 * 0.01f, 200 * 0.01f, 1, 2, nullptr,
     0},
    {10, "Wind Direction", PF_Param_ANGLE, 0, 0, 0, 0, 0, 0, nullptr, 0x20},
    {16, "Render Settings", PF_Param_GROUP_START, 0, 0, 0, 0, 0, 0, nullptr, 0x20},
    {20, "Layer Mask", PF_Param_LAYER, 0, 0, 0, 0, 0, 0, nullptr, 0},
    {21, "Mask Mode", PF_Param_POPUP, 0, 0, 0, 0, 1, 0,
     "Alpha|Luminance|Alpha Inverted|Luminance Inverted", 0},
    {15, "Override Alpha", PF_Param_CHECKBOX, 0, 0, 0, 0, 1, 0, nullptr, 0},
    {18, "Clip Bounds", PF_Param_CHECKBOX, 0, 0, 0, 0, 1, 0, nullptr, 0},
    {17, "", PF_Param_GROUP_END, 0, 0, 0, 0, 0, 0, nullptr, 0},
    {22, "Render", PF_Param_POPUP, 0, 0, 0, 0, 1, 0, "All|Displacement|Heat|Noise Pattern", 0},
};

using ParamsTest = ModuleTest;

// Goes through the host's own global and parameter setup, then checks each of the 22 declared rows
// field by field, including the union member that matches the row's type.
TEST_F(ParamsTest, DeclaresTheParameterSetInOrder) {
    ASSERT_EQ(host().GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host().ParamsSetup(), PF_Err_NONE);
    // Both counts are 23: the 22 table rows at indices 1..22 plus index 0, which the loop below
    // does not check.
    EXPECT_EQ(host().OutData().num_params, 23);
    ASSERT_EQ(host().Params().Count(), 23);
    for (A_long index = 1; index <= 22; ++index) {
        const Expected& e = kTable[index - 1];
        const PF_ParamDef& d = *host().Params().At(index);
        // Names the failing row in any failure; both group ends show as an empty name.
        SCOPED_TRACE(e.name);
        EXPECT_EQ(d.uu.id, e.id);
        EXPECT_STREQ(d.name, e.name);
        EXPECT_EQ(d.param_type, e.type);
        EXPECT_EQ(d.flags, e.flags);
        EXPECT_EQ(d.ui_flags, 0);
        EXPECT_EQ(d.ui_width, 0);
        EXPECT_EQ(d.ui_height, 0);
        switch (d.param_type) {
            case PF_Param_FLOAT_SLIDER:
                EXPECT_EQ(d.u.fs_d.valid_min, e.validMin);
                EXPECT_EQ(d.u.fs_d.valid_max, e.validMax);
                EXPECT_EQ(d.u.fs_d.slider_min, e.sliderMin);
                EXPECT_EQ(d.u.fs_d.slider_max, e.sliderMax);
                EXPECT_EQ(d.u.fs_d.dephault, e.defaultValue);
                // The current value is a double, and it must start equal to the float default, so
                // a fresh parameter reads as its default.
                EXPECT_EQ(d.u.fs_d.value, static_cast<double>(e.defaultValue));
                EXPECT_EQ(d.u.fs_d.precision, e.precision);
                EXPECT_EQ(d.u.fs_d.display_flags, 0);
                EXPECT_EQ(d.u.fs_d.fs_flags, 0);
                EXPECT_EQ(d.u.fs_d.curve_tolerance, 0);
                EXPECT_EQ(d.u.fs_d.exponent, 0);
                break;
            case PF_Param_POPUP:
                EXPECT_STREQ(d.u.pd.u.namesptr, e.choices);
                // Every popup row has a choices string, so the string compare is only reached with
                // text; "Fire|Smoke|Incendiary" has 3 choices, and "Mask Mode" and "Render" have 4
                // each.
                EXPECT_EQ(d.u.pd.num_choices,
                          e.choices == std::string("Fire|Smoke|Incendiary") ? 3 : 4);
                EXPECT_EQ(d.u.pd.value, 1);
                EXPECT_EQ(d.u.pd.dephault, 1);
                break;
            case PF_Param_CHECKBOX:
                EXPECT_EQ(d.u.bd.value, 1);
                EXPECT_TRUE(d.u.bd.dephault);
                break;
            case PF_Param_POINT:
                EXPECT_EQ(d.u.td.x_value, 0);
                EXPECT_EQ(d.u.td.y_value, 0);
                EXPECT_EQ(d.u.td.x_dephault, 0);
                EXPECT_EQ(d.u.td.y_dephault, 0);
                EXPECT_FALSE(d.u.td.restrict_bounds);
                break;
            case PF_Param_ANGLE:
                EXPECT_EQ(d.u.ad.value, 0);
                EXPECT_EQ(d.u.ad.dephault, 0);
                break;
            case PF_Param_LAYER:
                EXPECT_EQ(d.u.ld.dephault, PF_LayerDefault_NONE);
                break;
            // Group starts and ends carry no type-specific data, so only the common fields above
            // are checked for them.
            default:
                break;
        }
    }
    // A second setup declares the same set again.
    ASSERT_EQ(host().ParamsSetup(), PF_Err_NONE);
    EXPECT_EQ(host().OutData().num_params, 23);
    EXPECT_STREQ(host().Params().At(22)->name, "Render");
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
}

// The renderer's reads, exercised on the shell's own code with our host answering.
class SettingsTest : public ModuleTest {
protected:
    // Calls the shell's DeclareParameters directly instead of going through PluginMain, on a
    // cleared host list with a zeroed count. The +1 brings num_params back to the 23 that host
    // setup reports.
    void SetUp() override {
        ModuleTest::SetUp();
        ctx_ = CommandContext{&host().InData(), &host().OutData(), nullptr, nullptr, PF_Err_NONE};
        host().OutData().num_params = 0;
        host().Params().Reset();
        DeclareParameters(ctx_);
        host().OutData().num_params += 1;
    }
    // Tests pass this context to the shell functions; its in and out data point at the host's, so
    // parameter reads go to the host.
    CommandContext ctx_{};
};

// ParamIndexMap is indexed by parameter id and holds the host index; ids run up to 22, so it needs
// at least 23 slots.
TEST_F(SettingsTest, IndexMapFollowsDeclarationOrder) {
    ASSERT_GE(ParamIndexMap.size(), 23u);
    EXPECT_EQ(ParamIndexMap[0], 0u);
    EXPECT_EQ(ParamIndexMap[19], 2u);
    EXPECT_EQ(ParamIndexMap[20], 17u);
    EXPECT_EQ(ParamIndexMap[22], 22u);
    // For every index, mapping the id found there returns that same index, so the map is the exact
    // inverse of the table's order.
    for (A_long index = 1; index <= 22; ++index)
        EXPECT_EQ(ParamIndexMap[host().Params().At(index)->uu.id],
                  static_cast<std::uint32_t>(index));

    // Repeated setups give the same indices, and popup texts never move.
    const std::string* firstStored = &PopupChoiceStore.front();
    const char* firstStoredText = firstStored->c_str();
    for (int i = 0; i < 300; ++i) {
        host().OutData().num_params = 0;
        DeclareParameters(ctx_);
    }
    EXPECT_EQ(ParamIndexMap[19], 2u);
    EXPECT_EQ(ParamIndexMap[22], 22u);
    EXPECT_EQ(&PopupChoiceStore.front(), firstStored);
    EXPECT_EQ(PopupChoiceStore.front().c_str(), firstStoredText);
    EXPECT_STREQ(firstStoredText, "Fire|Smoke|Incendiary");
}

// Popup values are 1-based: Fire, Alpha and All each read as 1. The other fields are the slider
// defaults from the table, unchanged.
TEST_F(SettingsTest, DefaultsInRendererUnits) {
    const RenderSettings s = ReadRenderSettings(ctx_);
    EXPECT_EQ(s.noisePattern, 1);
    EXPECT_EQ(s.heatAmount, 50);
    EXPECT_EQ(s.heatSoftness, 5);
    EXPECT_EQ(s.heatBias, 0.5f);
    EXPECT_EQ(s.noiseSpeed, 1);
    EXPECT_EQ(s.windSpeed, 1);
    EXPECT_EQ(s.windDirection, 0);
    EXPECT_EQ(s.noiseOffsetX, 0);
    EXPECT_EQ(s.noiseOffsetY, 0);
    EXPECT_EQ(s.noiseAspectRatio, 0);
    EXPECT_EQ(s.noiseGamma, 1);
    EXPECT_EQ(s.noiseComplexity, 3);
    EXPECT_EQ(s.noiseScale, 100);
    EXPECT_TRUE(s.overrideAlpha);
    EXPECT_TRUE(s.clipBounds);
    EXPECT_EQ(s.maskMode, 1);
    EXPECT_EQ(s.distortionAmount, 10);
    EXPECT_EQ(s.renderMode, 1);
}

// Sliders that the renderer takes as whole numbers are truncated, not rounded: 100.9 gives 100 and
// 3.99 gives 3. Angles go from degrees to radians: 180 gives pi, and -45 gives -pi/4. The point
// passes through unchanged in pixels. Popups keep their 1-based position: Incendiary is 3, and
// both "Luminance Inverted" and "Noise Pattern" are 4.
TEST_F(SettingsTest, ConversionsToRendererUnits) {
    Set("Noise Scale", "100.9");
    Set("Noise Complexity", "3.99");
    Set("Wind Direction", "180");
    Set("Noise Offset", "960.5,540.25");
    Set("Noise Pattern", "Incendiary");
    Set("Mask Mode", "Luminance Inverted");
    Set("Render", "Noise Pattern");
    Set("Clip Bounds", "off");
    RenderSettings s = ReadRenderSettings(ctx_);
    EXPECT_EQ(s.noiseScale, 100);
    EXPECT_EQ(s.noiseComplexity, 3);
    EXPECT_NEAR(s.windDirection, 3.14159265f, 4e-7f);
    EXPECT_EQ(s.noiseOffsetX, 960.5f);
    EXPECT_EQ(s.noiseOffsetY, 540.25f);
    EXPECT_EQ(s.noisePattern, 3);
    EXPECT_EQ(s.maskMode, 4);
    EXPECT_EQ(s.renderMode, 4);
    EXPECT_FALSE(s.clipBounds);

    Set("Wind Direction", "-45");
    s = ReadRenderSettings(ctx_);
    EXPECT_NEAR(s.windDirection, -0.78539816f, 2e-7f);

    // Two reads at the same time give the same record.
    const RenderSettings again = ReadRenderSettings(ctx_);
    // Compares byte for byte, so any padding in the record must come out the same on both reads.
    EXPECT_EQ(std::memcmp(&s, &again, sizeof s), 0);
}

// Every checkout must use the input's current time, step and scale.
TEST_F(SettingsTest, ReadsInOrderAtTheCurrentTime) {
    host().InData().current_time = 48;
    host().InData().time_step = 2;
    host().InData().time_scale = 24;
    host().CheckoutLog().clear();
    ReadRenderSettings(ctx_);
    // This is one checkout per field in the order ReadRenderSettings fills them. "Layer Mask" (17)
    // and the group markers are never checked out.
    std::vector<A_long> indices;
    for (const Host::Checkout& c : host().CheckoutLog()) {
        indices.push_back(c.index);
        EXPECT_EQ(c.time, 48);
        EXPECT_EQ(c.step, 2);
        EXPECT_EQ(c.scale, 24u);
    }
    // Pattern, heat amount, softness, bias, scale, speed, wind speed and direction, offset,
    // aspect, complexity, gamma, override alpha, clip bounds, mask mode, distortion, render.
    EXPECT_EQ(indices,
              (std::vector<A_long>{1, 3, 8, 4, 5, 6, 14, 15, 9, 12, 10, 11, 19, 20, 18, 2, 22}));
}

// Each withheld parameter must leave its field at zero rather than an unset value. A zero popup
// value lies outside the 1-based choices.
TEST_F(SettingsTest, ParameterTheHostDoesNotDeliverReadsAsZero) {
    host().WithholdParam(2);  // "Distortion Amount"
    EXPECT_EQ(ReadRenderSettings(ctx_).distortionAmount, 0);
    host().WithholdParam(19);  // "Override Alpha"
    EXPECT_FALSE(ReadRenderSettings(ctx_).overrideAlpha);
    host().WithholdParam(1);  // "Noise Pattern": 0 matches no choice
    EXPECT_EQ(ReadRenderSettings(ctx_).noisePattern, 0);
    host().WithholdParam(9);  // "Noise Offset"
    const RenderSettings s = ReadRenderSettings(ctx_);
    EXPECT_EQ(s.noiseOffsetX, 0);
    EXPECT_EQ(s.noiseOffsetY, 0);
}

}  // namespace

}  // namespace quivera
