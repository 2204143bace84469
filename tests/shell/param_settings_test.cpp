// The conversion every shell shares: parameter values as the compositing host delivers
// them into the renderer's units, and numbers into the host's 16.16 fixed point.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "effect/params/param_settings.h"

namespace quivera {

namespace {

TEST(ParamSettingsTest, FixedPointAsTheHostStoresIt) {
    struct Case {
        double value;
        std::int32_t fixed;
    };
    const Case cases[] = {
        {0, 0},
        {1, 65536},
        {-1, -65536},
        {960.5, 62947328},
        {360, 23592960},
        {0.5 / 65536, 1},  // halfway rounds away from zero, as lround does
        {-0.5 / 65536, -1},
        {0.4 / 65536, 0},
        {32767.99999, 2147483647},  // rounds past the largest: saturates
        {1e9, 2147483647},
        {-32768, -2147483647 - 1},
        {-1e9, -2147483647 - 1},
        {std::numeric_limits<double>::infinity(), 2147483647},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FixedFromDouble(c.value), c.fixed) << c.value;
}

TEST(ParamSettingsTest, ValuesBecomeTheRenderersUnits) {
    ParamValues v{};
    v[kParamNoisePattern].integer = 3;
    v[kParamNoiseScale].number = 100.9;
    v[kParamNoiseComplexity].number = -3.99;  // truncation toward zero
    v[kParamHeatBias].number = 0.1;           // narrowed to single precision
    v[kParamWindDirection].fixedX = -180 * 65536;
    v[kParamNoiseOffset].fixedX = FixedFromDouble(960.5);
    v[kParamNoiseOffset].fixedY = FixedFromDouble(-540.25);
    v[kParamOverrideAlpha].integer = 7;  // any value but 0 is on
    v[kParamMaskMode].integer = 4;
    v[kParamRender].integer = 2;
    const RenderSettings s = RenderSettingsFrom(v);
    EXPECT_EQ(s.noisePattern, 3);
    EXPECT_EQ(s.noiseScale, 100);
    EXPECT_EQ(s.noiseComplexity, -3);
    EXPECT_EQ(s.heatBias, 0.1f);
    EXPECT_NEAR(s.windDirection, -3.14159265f, 4e-7f);
    EXPECT_EQ(s.noiseOffsetX, 960.5f);
    EXPECT_EQ(s.noiseOffsetY, -540.25f);
    EXPECT_TRUE(s.overrideAlpha);
    EXPECT_FALSE(s.clipBounds);  // never set: 0
    EXPECT_EQ(s.maskMode, 4);
    EXPECT_EQ(s.renderMode, 2);
    EXPECT_EQ(s.distortionAmount, 0);
}

// A shell walks the table; what it finds must be what the host's declarations say.
TEST(ParamSettingsTest, TableDescribesEveryParameter) {
    EXPECT_EQ(FindParam(kParamWindSpeed)->kind, ParamKind::FloatSlider);
    EXPECT_EQ(SliderMin(*FindParam(kParamWindSpeed)), -200 * 0.01f);
    EXPECT_EQ(SliderMax(*FindParam(kParamWindSpeed)), 200 * 0.01f);
    EXPECT_EQ(SliderMin(*FindParam(kParamNoiseAspectRatio)), -1);
    EXPECT_EQ(ChoiceCount(*FindParam(kParamNoisePattern)), 3);
    EXPECT_EQ(ChoiceCount(*FindParam(kParamMaskMode)), 4);
    EXPECT_EQ(FindParam(kParamHeatSoftness)->group, kParamAdvancedOptions);
    EXPECT_EQ(FindParam(kParamClipBounds)->group, kParamRenderSettings);
    EXPECT_EQ(FindParam(kParamRender)->group, kNoGroup);
    EXPECT_EQ(FindParam(0), nullptr);
    EXPECT_EQ(FindParam(23), nullptr);
    int carrying = 0;
    for (const ParamSpec& p : kParamTable) carrying += CarriesValue(p);
    EXPECT_EQ(carrying, static_cast<int>(std::size(kSettingsParams)));
}

}  // namespace

}  // namespace quivera
