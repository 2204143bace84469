// The OpenFX bundle in our own OpenFX host: what it describes, the frames it renders
// (byte for byte the compositing host's through our command-line host's library, at every
// depth), what it refuses, and renders of several frames at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "cli/host.h"
#include "cli/image.h"
#include "cli/plugin_module.h"
#include "effect/ofx/ofx_effect.h"
#include "effect/params/param_table.h"
#include "effect_identity.h"
#include "tests/ofx/ofx_test_host.h"
#include "tests/ofx/ofx_test_support.h"

namespace quivera::ofx_test {
namespace {

using namespace quivera::ofx;

// Tests the effect's OpenFX bundle inside a test host: describing its contexts and parameters, and
// rendering frames that are checked against the same effect module driven through the command-line
// host's compositing-host interface. TestImage builds deterministic pixels, which are turned into
// a picture for the OpenFX side and a world for the compositing side. SameFrame runs each
// FrameCase through both paths and compares the rows byte for byte, and at 16 bits also value for
// value. OfxBundle::Instance is the common way to make a connected instance, and it describes a
// context only the first time that context is needed. The remaining tests cover regions,
// premultiplication, refusals that must leave the output untouched, render windows, keyframes and
// concurrent renders.
std::string BesideThisProgram(const std::string& name) {
    const std::string module = PluginModule::DefaultPath();
    // Keeps the module path up to and including its last slash or backslash, then appends the
    // name. With no separator, npos + 1 wraps to 0, so only the name remains.
    return module.substr(0, module.find_last_of("/\\") + 1) + name;
}

std::string Bundle() {
    // The bundle is looked for in an ofx subdirectory beside the module, named from the identity
    // header's kName.
    return BesideThisProgram(std::string("ofx/") + identity::kName + ".ofx.bundle");
}

// A small picture with detail everywhere and alpha that is not everywhere opaque.
Image TestImage(int width, int height, int bits, unsigned seed = 1) {
    Image image;
    image.width = width;
    image.height = height;
    image.bits = bits;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    // Full scale of one channel: 255 at 8 bits, 65535 at 16, and 1 for float, where channels stay
    // in 0..1.
    const float full = bits == 8 ? 255.0f : bits == 16 ? 65535.0f : 1.0f;
    // The seed is folded into the starting state, so equal arguments always give equal pixels and
    // different seeds give different pictures.
    unsigned state = seed * 2654435761u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* px = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // One linear congruential step per colour channel, advancing in row-major order.
                state = state * 1664525u + 1013904223u;
                // The top 24 bits divided by 2^24 give u in [0, 1).
                const float u = static_cast<float>(state >> 8) / 16777216.0f;
                // Integer depths take whole codes: floor(u * 256) is 0..255 at 8 bits and floor(u
                // * 65536) is 0..65535 at 16, because u stays below 1. Float keeps u itself.
                px[c] = bits == 32 ? u : std::floor(u * (full + 1));
            }
            // Opaque but for a soft band along the right edge.
            const float a = x < width - 6 ? 1.0f : static_cast<float>(width - x) / 7.0f;
            // On a 40-pixel row, columns below 34 are opaque; column 34 has alpha 6/7, which
            // rounds to 219 at 8 bits, and column 39 has 1/7, which rounds to 36.
            px[3] = bits == 32 ? a : std::round(a * full);
        }
    return image;
}

// The compositing host's clock: scale is ticks per second and step is ticks per frame.
struct TimeBase {
    A_u_long scale;
    A_long step;
};
TimeBase TimeBaseOf(int num, int den) {
    // Whole frame rates use 100 ticks per frame: 24 fps gives scale 2400 and step 100, so frame 17
    // falls at tick 1700.
    if (den == 1) return {static_cast<A_u_long>(num * 100), 100};
    // A fractional rate keeps its own terms: 30000/1001 gives one frame every 1001 ticks of a
    // 30000-tick second.
    return {static_cast<A_u_long>(num), den};
}

// One frame as the two hosts see it.
struct FrameCase {
    // This is also the test's name, through the instantiation's name generator, so it must be
    // unique and use only letters, digits and underscores.
    const char* name;
    // 8, 16 or 32, where 32 means float; divided by 8 it gives the bytes per channel.
    int bits = 8;
    // Parameter names and values as text, applied in order to both hosts.
    std::vector<std::pair<std::string, std::string>> params;
    int downsample = 1;  // render scale 1 / downsample
    long frame = 0;      // frames since the clip's first
    // The clip's first frame in OpenFX time; the compositing host counts from zero instead.
    double firstFrame = 0;
    int fpsNum = 24, fpsDen = 1;
    // Selects the general context with a mask clip on the OpenFX side, and a mask layer on the
    // compositing side.
    bool mask = false;
    bool topDown = false;  // the host keeps rows top-down (negative row bytes)
    // Pixel width over pixel height; it widens the OpenFX project and layer rectangle but not the
    // pixel counts.
    double pixelAspect = 1;
    int width = 40, height = 28;
};

// Lets gtest print a case by its name instead of by its bytes.
std::ostream& operator<<(std::ostream& os, const FrameCase& c) {
    return os << c.name;
}

// The compositing host's frame, through our command-line host's library and the module.
std::unique_ptr<HostWorld> RenderInCompositingHost(const FrameCase& c, const Image& input,
                                                   const Image* mask) {
    // Each call loads a fresh module and host, so no parameter state carries over between cases.
    // EXPECT is used instead of ASSERT because ASSERT cannot return from a function that returns a
    // value.
    PluginModule module;
    std::string error;
    EXPECT_TRUE(module.Load(PluginModule::DefaultPath(), error)) << error;
    Host host(module);
    EXPECT_EQ(host.GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host.ParamsSetup(), PF_Err_NONE);
    // Parameters are set from their text form, the same strings that SetParamText gets on the
    // OpenFX side.
    for (const auto& [name, value] : c.params)
        EXPECT_TRUE(host.Params().SetFromText(name, value, error)) << error;
    // Tells the host which parameter receives the mask layer, looked up by the label that the
    // general context gives its mask clip.
    host.SetMaskParamIndex(host.Params().Find("Layer Mask"));
    // Bytes per channel: 1, 2 or 4.
    const int bpc = c.bits / 8;
    // A scale of 1/downsample on both axes; downsample 3 keeps about a third of the pixels each
    // way. The mask is shrunk exactly as the input is.
    const PF_RationalScale scale{1, static_cast<A_u_long>(c.downsample)};
    auto inputWorld = Downsample(*WorldFromImage(input, bpc), scale, scale);
    std::unique_ptr<HostWorld> maskWorld;
    if (mask) maskWorld = Downsample(*WorldFromImage(*mask, bpc), scale, scale);
    const TimeBase clock = TimeBaseOf(c.fpsNum, c.fpsDen);
    FrameRequest request;
    request.input = inputWorld.get();
    request.mask = maskWorld.get();
    request.bitDepth = c.bits;
    // time = frame * step: frame 41 at 30000/1001 is tick 41041, and frame 17 at 24 fps is tick
    // 1700.
    request.time = static_cast<A_long>(c.frame * clock.step);
    request.timeStep = clock.step;
    request.timeScale = clock.scale;
    request.downsampleX = request.downsampleY = scale;
    // Pixel aspect to three decimals as a rational: 2.0 becomes 2000/1000.
    request.pixelAspect =
        PF_RationalScale{static_cast<A_long>(std::lround(c.pixelAspect * 1000)), 1000};
    FrameResult result = host.RenderFrame(request);
    EXPECT_EQ(result.preRender, PF_Err_NONE);
    EXPECT_EQ(result.render, PF_Err_NONE);
    // Setdown runs before returning. The output world belongs to the result and moves out with it,
    // so it stays alive after the host and module are gone.
    host.GlobalSetdown();
    return std::move(result.output);
}

// The fixture owns one TestHost with the bundle's binary loaded. gtest builds a new fixture for
// every test, so described contexts, instances and messages never carry over from one test to the
// next.
class OfxBundle : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Failing here stops the test before its body runs.
        ASSERT_TRUE(host.Load(TestHost::BinaryOfBundle(Bundle()), error)) << error;
    }

    // An instance with `picture` on its source (and `mask` on its mask clip).
    Effect* Instance(const std::string& depth, std::shared_ptr<const Picture> picture,
                     std::shared_ptr<const Picture> mask = nullptr, double fps = 24,
                     double firstFrame = 0, bool topDown = false, double par = 1) {
        // A mask needs the general context, which has a mask clip; the filter context has only a
        // source and an output.
        const std::string context = mask ? kContextGeneral : kContextFilter;
        // Each context is described at most once per host, the first time an instance of it is
        // requested.
        if (!host.ContextDescriptor(context)) {
            EXPECT_EQ(host.DescribeInContext(context), kStatOK);
        }
        // The layer fills the project, as a clip of its own format does.
        host.SetProjectSize(PointD{picture->width * par, static_cast<double>(picture->height)});
        // The project has just been sized in canonical units, width times pixel aspect, so a 40 by
        // 28 picture at aspect 2 gives an 80 by 28 project.
        Effect* instance = host.CreateInstance(context, depth, fps, firstFrame);
        EXPECT_NE(instance, nullptr);
        // After recording the failure, the function returns null so that callers can ASSERT on the
        // result.
        if (!instance) return nullptr;
        for (const auto& clip : instance->clips)
            clip->props.SetDoubles(kPropPixelAspectRatio, {par});
        // The pictures are placed at the origin, and topDown chooses the row order in which the
        // host presents them.
        host.Connect(instance, kClipSource, picture, {0, 0}, topDown);
        if (mask) host.Connect(instance, ofx::kClipMask, mask, {0, 0}, topDown);
        // Clip preferences run last, after every clip is connected and given its aspect.
        EXPECT_EQ(host.ClipPreferences(instance), kStatOK);
        return instance;
    }

    TestHost host;
};

// ---- description ----------------------------------------------------------------------

TEST_F(OfxBundle, DescribesOneImageEffectWithTheEffectsIdentity) {
    // The binary holds exactly one plugin, named and versioned from the same identity header as
    // the compositing-host build.
    EXPECT_EQ(host.PluginCount(), 1);
    const PluginRecord* plugin = host.Plugin();
    EXPECT_STREQ(plugin->pluginIdentifier, identity::kBundleIdentifier);
    EXPECT_EQ(plugin->pluginVersionMajor, static_cast<unsigned>(identity::kVersionMajor));
    EXPECT_EQ(plugin->pluginVersionMinor, static_cast<unsigned>(identity::kVersionMinor));
    const PropertySet& p = host.Descriptor().props;
    EXPECT_EQ(p.String(kPropLabel), identity::kName);
    EXPECT_EQ(p.String(kPropGrouping), identity::kCategory);
    // The third element of the version property is compared with the build number.
    EXPECT_EQ(p.Int(kPropVersion, 2), identity::kVersionBuild);
    EXPECT_EQ(p.Strings(kPropSupportedContexts),
              (std::vector<std::string>{kContextFilter, kContextGeneral}));
    EXPECT_EQ(p.Strings(kPropSupportedPixelDepths),
              (std::vector<std::string>{kBitDepthByte, kBitDepthShort, kBitDepthFloat}));
    EXPECT_EQ(p.String(kPropRenderThreadSafety), kRenderFullySafe);
    EXPECT_EQ(p.Int(kPropSupportsTiles, 0, -1), 0);
    EXPECT_EQ(p.Int(kPropSupportsMultiResolution, 0, -1), 1);
    // No tiles, any render scale, and no access to frames other than the one being rendered.
    EXPECT_EQ(p.Int(kPropTemporalClipAccess, 0, -1), 0);
}

TEST_F(OfxBundle, ContextsDescribeTheirClips) {
    ASSERT_EQ(host.DescribeInContext(kContextFilter), kStatOK);
    ASSERT_EQ(host.DescribeInContext(kContextGeneral), kStatOK);
    // Generator is not among the supported contexts, so describing it must fail.
    EXPECT_NE(host.DescribeInContext("OfxImageEffectContextGenerator"), kStatOK);
    Effect* filter = host.ContextDescriptor(kContextFilter);
    Effect* general = host.ContextDescriptor(kContextGeneral);
    ASSERT_EQ(filter->clips.size(), 2u);
    EXPECT_TRUE(filter->FindClip(kClipSource) && filter->FindClip(kClipOutput));
    ASSERT_EQ(general->clips.size(), 3u);
    const Clip* mask = general->FindClip(ofx::kClipMask);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->props.Int(kPropClipOptional), 1);
    EXPECT_EQ(mask->props.Int(kPropClipIsMask), 1);
    // The label matches the name that RenderInCompositingHost looks up for the mask parameter, so
    // both hosts name the mask alike.
    EXPECT_EQ(mask->props.String(kPropLabel), "Layer Mask");
    EXPECT_EQ(mask->props.Strings(kPropSupportedComponents),
              (std::vector<std::string>{kComponentRGBA, kComponentAlpha}));
    // Only the mask is optional: the source must still be connected in the general context.
    EXPECT_EQ(general->FindClip(kClipSource)->props.Int(kPropClipOptional), 0);
}

// Every parameter of the table, as an OpenFX parameter of the matching kind.
TEST_F(OfxBundle, ParametersFollowTheTable) {
    ASSERT_EQ(host.DescribeInContext(kContextGeneral), kStatOK);
    const ParamSet& params = host.ContextDescriptor(kContextGeneral)->params;
    // Counts the entries that become OpenFX parameters, so the end of the test can check the set
    // holds nothing more.
    std::size_t described = 0;
    for (const ParamSpec& entry : kParamTable) {
        SCOPED_TRACE(entry.name);
        // Group ends only close a group, and layer entries get no OpenFX parameter in this set.
        if (entry.kind == ParamKind::GroupEnd || entry.kind == ParamKind::Layer) continue;
        ++described;
        // Parameters are found by the script name derived from the table name, while their label
        // is the table name itself.
        const Param* param = params.Find(ScriptName(entry.name));
        ASSERT_NE(param, nullptr);
        const PropertySet& p = param->props;
        EXPECT_EQ(p.String(kPropLabel), entry.name);
        // Top-level entries have an empty parent; all others name their group by its script name.
        const std::string parent =
            entry.group == kNoGroup ? "" : ScriptName(FindParam(entry.group)->name);
        EXPECT_EQ(p.String(kParamPropParent), parent);
        // Every parameter except a group must animate.
        if (entry.kind != ParamKind::GroupStart) {
            EXPECT_EQ(p.Int(kParamPropAnimates), 1);
        }
        switch (entry.kind) {
            case ParamKind::FloatSlider:
                EXPECT_EQ(param->type, kParamTypeDouble);
                EXPECT_EQ(p.Double(kParamPropMin), entry.validMin);
                EXPECT_EQ(p.Double(kParamPropMax), entry.validMax);
                // The display range comes from SliderMin and SliderMax, while the hard limits come
                // from the table's validMin and validMax.
                EXPECT_EQ(p.Double(kParamPropDisplayMin), SliderMin(entry));
                EXPECT_EQ(p.Double(kParamPropDisplayMax), SliderMax(entry));
                EXPECT_EQ(p.Double(kParamPropDefault), entry.defaultValue);
                EXPECT_EQ(p.Int(kParamPropDigits), entry.precision);
                break;
            case ParamKind::Popup:
                EXPECT_EQ(param->type, kParamTypeChoice);
                EXPECT_EQ(static_cast<int>(p.Strings(kParamPropChoiceOption).size()),
                          ChoiceCount(entry));
                // The table counts choices from 1 and OpenFX counts from 0, so a table default of
                // 3 is option 2.
                EXPECT_EQ(p.Int(kParamPropDefault), static_cast<int>(entry.defaultValue) - 1);
                break;
            case ParamKind::Checkbox:
                EXPECT_EQ(param->type, kParamTypeBoolean);
                // Any nonzero table default must show as checked.
                EXPECT_EQ(p.Int(kParamPropDefault), entry.defaultValue != 0 ? 1 : 0);
                break;
            case ParamKind::Angle:
                EXPECT_EQ(param->type, kParamTypeDouble);
                EXPECT_EQ(p.String(kParamPropDoubleType), kParamDoubleTypeAngle);
                EXPECT_EQ(p.Double(kParamPropDefault), entry.defaultValue);
                break;
            case ParamKind::Point:
                EXPECT_EQ(param->type, kParamTypeDouble2D);
                EXPECT_EQ(p.String(kParamPropDoubleType), kParamDoubleTypeXYAbsolute);
                // The layer's top-left corner, the compositing host's default.
                EXPECT_EQ(p.String(kParamPropDefaultCoordinateSystem), kParamCoordinatesNormalised);
                EXPECT_EQ(p.Double(kParamPropDefault, 0), 0);
                // Normalised (0, 1) is the left edge at the top, because OpenFX's y axis points
                // up.
                EXPECT_EQ(p.Double(kParamPropDefault, 1), 1);
                break;
            case ParamKind::GroupStart:
                EXPECT_EQ(param->type, kParamTypeGroup);
                // Groups marked collapsed must start closed (0), and all others open (1).
                EXPECT_EQ(p.Int(kParamPropGroupOpen, 0, -1), entry.startsCollapsed ? 0 : 1);
                break;
            default:
                break;
        }
    }
    // The set must hold exactly the described entries, so nothing beyond the table is added.
    EXPECT_EQ(params.params.size(), described);
    EXPECT_EQ(described, 19u);  // 22 less the two group ends and the layer
}

TEST_F(OfxBundle, MaskModeIsOffWhereThereIsNoMask) {
    ASSERT_EQ(host.DescribeInContext(kContextFilter), kStatOK);
    ASSERT_EQ(host.DescribeInContext(kContextGeneral), kStatOK);
    // Mask Mode's script name, looked up in both contexts.
    const std::string name = ScriptName(FindParam(kParamMaskMode)->name);
    // The filter context has no mask clip, so there the mode must be described as disabled; in the
    // general context it must be enabled.
    EXPECT_EQ(host.ContextDescriptor(kContextFilter)
                  ->params.Find(name)
                  ->props.Int(kParamPropEnabled, 0, 1),
              0);
    EXPECT_EQ(host.ContextDescriptor(kContextGeneral)
                  ->params.Find(name)
                  ->props.Int(kParamPropEnabled, 0, 1),
              1);
}

// ---- the same frames as the compositing host ------------------------------------------

class SameFrame : public OfxBundle, public ::testing::WithParamInterface<FrameCase> {};

// Renders one case in both hosts from the same TestImage and compares the results, with OpenFX
// parameters read against the layer in canonical coordinates.
TEST_P(SameFrame, AsTheCompositingHostRendersIt) {
    const FrameCase& c = GetParam();
    const Image input = TestImage(c.width, c.height, c.bits);
    // The mask is 32 by 36 against a 40 by 28 input, and seed 7 gives it different pixels, so both
    // hosts must place and weigh a mask of another size alike.
    const Image maskImage = TestImage(c.width - 8, c.height + 4, c.bits, 7);
    const int bpc = c.bits / 8;
    // The compositing host's frame is the reference, made first with a module and host of its own.
    const auto expected = RenderInCompositingHost(c, input, c.mask ? &maskImage : nullptr);
    ASSERT_NE(expected, nullptr);

    // The frame rate reaches OpenFX as a double, so 30000/1001 arrives as about 29.97.
    Effect* instance =
        Instance(DepthOf(bpc), PictureFromImage(input, bpc),
                 c.mask ? PictureFromImage(maskImage, bpc) : nullptr,
                 static_cast<double>(c.fpsNum) / c.fpsDen, c.firstFrame, c.topDown, c.pixelAspect);
    ASSERT_NE(instance, nullptr);
    // SetParamText reads values against this rectangle: 80 by 28 for a 40 by 28 picture at pixel
    // aspect 2.
    const RectD layer{0, 0, c.width * c.pixelAspect, static_cast<double>(c.height)};
    std::string error;
    for (const auto& [name, value] : c.params)
        ASSERT_TRUE(SetParamText(host, instance, name, value, layer, c.pixelAspect, error))
            << error;
    RenderRequest request;
    // OpenFX time counts from the clip's first frame: late_clip_ntsc_float renders at 1001 + 41 =
    // 1042, while the compositing host gets tick 41041.
    request.time = c.firstFrame + static_cast<double>(c.frame);
    // The render scale is the inverse of the compositing host's downsample factor.
    request.renderScale = PointD{1.0 / c.downsample, 1.0 / c.downsample};
    request.topDownOutput = c.topDown;
    const RenderResult result = host.Render(instance, request);
    ASSERT_EQ(result.status, kStatOK);
    // Every image the effect fetched must be released by the time the render ends.
    EXPECT_EQ(host.OutstandingImages(), 0);

    // The layer's pixels at this scale: the output's place relative to them is the
    // compositing host's output origin.
    const int layerHeight = (c.height + c.downsample - 1) / c.downsample;
    // OpenFX bounds count up from the bottom, while the compositing origin counts down from the
    // top of the downsampled layer, whose height rounds up. For example, 28 rows at downsample 3
    // give 10, and bounds with y2 = 10 put the origin at row 0.
    const auto world =
        WorldFromPicture(result.output, result.bounds.x1, layerHeight - result.bounds.y2);
    // Size and origin are checked first, so a shifted frame fails here instead of showing up as
    // differing rows.
    ASSERT_EQ(world->Width(), expected->Width());
    ASSERT_EQ(world->Height(), expected->Height());
    EXPECT_EQ(world->World().origin_x, expected->World().origin_x);
    EXPECT_EQ(world->World().origin_y, expected->World().origin_y);
    // Only the pixels' bytes are compared, never any padding past them.
    const std::size_t rowBytes = static_cast<std::size_t>(world->Width()) * world->BytesPerPixel();
    int differing = 0;
    for (A_long y = 0; y < world->Height(); ++y)
        differing += std::memcmp(world->Row(y), expected->Row(y), rowBytes) != 0;
    EXPECT_EQ(differing, 0) << "rows differ";
    // The rows above were compared after conversion by WorldFromPicture; this loop checks the raw
    // OpenFX 16-bit values against the scaling rule directly.
    if (bpc == 2) {
        // OpenFX's 16 bits are the compositing host's values scaled to 0..65535.
        for (A_long y = 0; y < world->Height(); ++y) {
            // TopRow counts from the top, the same row order as the compositing world.
            const auto* ofxRow = reinterpret_cast<const std::uint16_t*>(result.output.TopRow(y));
            const auto* aeRow = reinterpret_cast<const std::uint16_t*>(expected->Row(y));
            for (A_long i = 0; i < world->Width() * 4; ++i) {
                // The compositing host keeps alpha first: OpenFX channel 0 (red) reads index 1,
                // and alpha (3) reads (3 + 1) % 4 = 0.
                const std::uint32_t w = aeRow[(i / 4) * 4 + (i % 4 + 1) % 4];
                // Rounded scaling from 0..32768: 32768 gives 65535, and 16384 gives (16384 * 65535
                // + 16384) / 32768 = 32768. The products fit in 32 bits.
                ASSERT_EQ(ofxRow[i], (w * 65535u + 16384u) / 32768u)
                    << "channel " << i << " row " << y;
            }
        }
    }
}

// The positional fields follow FrameCase's order: name, bits, params, downsample, frame,
// firstFrame, fpsNum, fpsDen, mask, topDown, pixelAspect. So late_clip_ntsc_float is frame 41 of a
// clip that starts at 1001 and runs at 30000/1001, and the last case has pixels twice as wide as
// they are tall.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameFrame,
    ::testing::Values(
        FrameCase{"defaults_8bit", 8, {}}, FrameCase{"defaults_16bit", 16, {}},
        FrameCase{"defaults_float", 32, {}},
        FrameCase{"grown_8bit", 8, {{"Clip Bounds", "off"}, {"Distortion Amount", "6"}}},
        FrameCase{
            "grown_float_half_scale", 32, {{"Clip Bounds", "off"}, {"Distortion Amount", "9"}}, 2},
        FrameCase{"smoke_offset_wind_16bit",
                  16,
                  {{"Noise Pattern", "Smoke"},
                   {"Noise Offset", "13.5,-7.25"},
                   {"Wind Direction", "-135"},
                   {"Wind Speed", "30"},
                   {"Noise Scale", "20"}},
                  1,
                  17},
        FrameCase{"offset_at_third_scale_8bit",
                  8,
                  {{"Noise Offset", "25,9"}, {"Noise Scale", "15"}, {"Distortion Amount", "12"}},
                  3,
                  5},
        FrameCase{"late_clip_ntsc_float",
                  32,
                  {{"Noise Speed", "3"}, {"Wind Speed", "-80"}, {"Noise Scale", "12"}},
                  1,
                  41,
                  1001,
                  30000,
                  1001},
        FrameCase{"mask_luminance_8bit",
                  8,
                  {{"Mask Mode", "Luminance"}, {"Noise Scale", "10"}},
                  1,
                  3,
                  0,
                  24,
                  1,
                  true},
        FrameCase{"mask_grown_alpha_inverted_16bit",
                  16,
                  {{"Mask Mode", "Alpha Inverted"}, {"Clip Bounds", "off"}, {"Noise Scale", "10"}},
                  1,
                  3,
                  0,
                  24,
                  1,
                  true},
        FrameCase{"rows_top_down_heat_float",
                  32,
                  {{"Render", "Heat"},
                   {"Heat Amount", "80"},
                   {"Heat Bias", "0.2"},
                   {"Override Alpha", "off"}},
                  1,
                  2,
                  0,
                  25,
                  1,
                  false,
                  true},
        FrameCase{"noise_pattern_wide_pixels_8bit",
                  8,
                  {{"Render", "Noise Pattern"}, {"Noise Offset", "3,4"}, {"Clip Bounds", "off"}},
                  1,
                  0,
                  0,
                  24,
                  1,
                  false,
                  false,
                  2.0}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// ---- regions, preferences, alpha ------------------------------------------------------

std::shared_ptr<Picture> TestPicture(int bits, int width = 40, int height = 28, unsigned seed = 1) {
    // Bits over 8 give bytes per channel: 1, 2, or 4 for float.
    return PictureFromImage(TestImage(width, height, bits, seed), bits / 8);
}

// Each edge is compared within a few units in the last place, as EXPECT_DOUBLE_EQ allows.
void ExpectRect(const RectD& r, double x1, double y1, double x2, double y2) {
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}

TEST_F(OfxBundle, RegionOfDefinitionGrowsWithoutClipBoundsAndInputsAreReadWhole) {
    Effect* instance = Instance(kBitDepthByte, TestPicture(8));
    ASSERT_NE(instance, nullptr);
    RectD rod;
    ASSERT_EQ(host.RegionOfDefinition(instance, 0, {1, 1}, rod), kStatOK);
    ExpectRect(rod, 0, 0, 40, 28);  // "Clip Bounds" is on by default
    std::string error;
    const RectD layer{0, 0, 40, 28};
    ASSERT_TRUE(SetParamText(host, instance, "Clip Bounds", "off", layer, 1, error));
    ASSERT_TRUE(SetParamText(host, instance, "Distortion Amount", "10", layer, 1, error));
    ASSERT_EQ(host.RegionOfDefinition(instance, 0, {1, 1}, rod), kStatOK);
    // Distortion 10 without clip bounds grows each side by 15: 0..40 becomes -15..55 and 0..28
    // becomes -15..43.
    ExpectRect(rod, -15, -15, 55, 43);
    // At half resolution the growth is 7 pixels of the frame: 14 canonical.
    ASSERT_EQ(host.RegionOfDefinition(instance, 0, {0.5, 0.5}, rod), kStatOK);
    ExpectRect(rod, -14, -14, 54, 42);
    std::map<std::string, RectD> regions;
    // Even a 4 by 4 request asks for the whole 40 by 28 source.
    ASSERT_EQ(host.RegionsOfInterest(instance, 0, {1, 1}, RectD{5, 5, 9, 9}, regions), kStatOK);
    ExpectRect(regions[kClipSource], 0, 0, 40, 28);
}

TEST_F(OfxBundle, OutputIsStraightOnlyWhereTheSourceIs) {
    // Each pair is the source's premultiplication followed by the output's expected one.
    const std::pair<const char*, const char*> cases[] = {
        {kImageUnPreMultiplied, kImageUnPreMultiplied},
        {kImagePreMultiplied, kImagePreMultiplied},
        {kImageOpaque, kImagePreMultiplied}};  // a grown border is transparent
    Effect* instance = Instance(kBitDepthByte, TestPicture(8));
    ASSERT_NE(instance, nullptr);
    // One instance is reused: each pass sets the source's state and reruns clip preferences.
    for (auto [source, output] : cases) {
        instance->FindClip(kClipSource)->props.SetStrings(kPropPreMultiplication, {source});
        ASSERT_EQ(host.ClipPreferences(instance), kStatOK);
        EXPECT_EQ(instance->FindClip(kClipOutput)->props.String(kPropPreMultiplication), output);
        // The output is declared to vary from frame to frame, whatever the source's
        // premultiplication.
        EXPECT_EQ(instance->props.Int(kPropFrameVarying), 1);
    }
}

// Straight colour of a premultiplied 8-bit picture, as the effect documents it.
std::shared_ptr<Picture> Unpremultiplied(const Picture& picture) {
    // Copies the picture, then divides each colour by alpha with rounding, clamped to 255; alpha
    // itself is unchanged.
    auto out = std::make_shared<Picture>(picture);
    for (std::size_t i = 0; i < out->bytes.size(); i += 4) {
        const unsigned a = out->bytes[i + 3];
        for (int c = 0; c < 3; ++c)
            out->bytes[i + c] = static_cast<std::uint8_t>(
                a == 0 ? 0 : std::min(255u, (out->bytes[i + c] * 255u + a / 2) / a));
    }
    return out;
}

// A premultiplied picture renders as its straight colour would, premultiplied after: the
// soft edge keeps its colour instead of darkening where the haze moves it.
TEST_F(OfxBundle, PremultipliedFramesRenderInStraightColour) {
    // The test picture's soft right edge has alphas below full, where premultiplication changes
    // the colours.
    const auto premultiplied = Premultiplied(*TestPicture(8));
    const RectD layer{0, 0, 40, 28};
    std::string error;
    // Each call makes a new instance with the same three settings, so the renders differ only in
    // the picture and its declared premultiplication.
    auto render = [&](std::shared_ptr<const Picture> picture, const char* premultiplication) {
        Effect* instance = Instance(kBitDepthByte, picture);
        instance->FindClip(kClipSource)
            ->props.SetStrings(kPropPreMultiplication, {premultiplication});
        EXPECT_EQ(host.ClipPreferences(instance), kStatOK);
        EXPECT_TRUE(SetParamText(host, instance, "Override Alpha", "off", layer, 1, error));
        EXPECT_TRUE(SetParamText(host, instance, "Distortion Amount", "8", layer, 1, error));
        EXPECT_TRUE(SetParamText(host, instance, "Noise Scale", "9", layer, 1, error));
        RenderResult result = host.Render(instance, RenderRequest{});
        EXPECT_EQ(result.status, kStatOK);
        return result.output;
    };
    const Picture asPremultiplied = render(premultiplied, kImagePreMultiplied);
    const Picture straight = render(Unpremultiplied(*premultiplied), kImageUnPreMultiplied);
    // Rendering premultiplied input must equal rendering its straight colour and premultiplying
    // afterwards.
    EXPECT_EQ(asPremultiplied.bytes, Premultiplied(straight)->bytes);
    // Taken for straight colour, the same pixels render otherwise.
    EXPECT_NE(render(premultiplied, kImageUnPreMultiplied).bytes, asPremultiplied.bytes);
}

// ---- refusals ------------------------------------------------------------------------

TEST_F(OfxBundle, RefusesWhatItCannotRenderAndLeavesTheOutputAlone) {
    struct Case {
        const char* name;
        int sourceBits;  // the source's pictures; the clips are 8-bit
        // Changes the fresh instance before the render so that it hits the refusal.
        std::function<void(Effect*)> arrange;
        Status status;
    } cases[] = {
        {"half float, a depth it did not declare", 16,
         [](Effect* e) { e->FindClip(kClipSource)->imageDepth = kBitDepthHalf; },
         kStatErrImageFormat},
        {"a source in another depth than the output", 16, [](Effect*) {}, kStatErrImageFormat},
        {"no source image", 8, [](Effect* e) { e->FindClip(kClipSource)->withholdImages = true; },
         kStatFailed},
        {"aborted before it starts", 8, [](Effect* e) { e->abortAfterCalls = 0; }, kStatFailed},
        {"aborted before the renderer runs", 8, [](Effect* e) { e->abortAfterCalls = 1; },
         kStatFailed},
        {"aborted before the output is written", 8, [](Effect* e) { e->abortAfterCalls = 2; },
         kStatFailed},
    };
    // Each case gets its own instance, but they all share one host, so the host's messages
    // accumulate across the cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect* instance = Instance(kBitDepthByte, TestPicture(c.sourceBits));
        ASSERT_NE(instance, nullptr);
        c.arrange(instance);
        RenderRequest request;
        // The output starts filled with 0x5A, and a refused render must leave every byte as it
        // was.
        request.outputFill = 0x5A;
        const RenderResult result = host.Render(instance, request);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(std::count(result.output.bytes.begin(), result.output.bytes.end(), 0x5A),
                  static_cast<long>(result.output.bytes.size()));
        // Refused and aborted renders must also release every image they fetched.
        EXPECT_EQ(host.OutstandingImages(), 0);
    }
    // The two refused formats say why, where the host shows messages.
    const auto messages = host.Messages();
    // Only the two depth refusals post messages; a missing image or an abort posts none.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("OfxMessageError"), std::string::npos) << messages[0];
    // The first message must name the source clip, whose depth was refused.
    EXPECT_NE(messages[0].find("Source"), std::string::npos) << messages[0];
}

// A connected mask the host has no image for weighs as a transparent one.
TEST_F(OfxBundle, AMissingMaskImageIsTransparent) {
    // A 32 by 32 picture with every channel and alpha zeroed.
    auto transparent = std::make_shared<Picture>(*TestPicture(8, 32, 32, 5));
    std::fill(transparent->bytes.begin(), transparent->bytes.end(), 0);
    Effect* withheld = Instance(kBitDepthByte, TestPicture(8), transparent);
    // The mask is connected, but the host gives no image when asked for one.
    withheld->FindClip(ofx::kClipMask)->withholdImages = true;
    Effect* explicitly = Instance(kBitDepthByte, TestPicture(8), transparent);
    // No mask clip at all, in the filter context.
    Effect* unmasked = Instance(kBitDepthByte, TestPicture(8));
    const RenderResult a = host.Render(withheld, RenderRequest{});
    const RenderResult b = host.Render(explicitly, RenderRequest{});
    const RenderResult c = host.Render(unmasked, RenderRequest{});
    ASSERT_EQ(a.status, kStatOK);
    // A withheld mask image must match an all-transparent one and differ from having no mask.
    EXPECT_EQ(a.output.bytes, b.output.bytes);
    EXPECT_NE(a.output.bytes, c.output.bytes);
}

// ---- windows, keys, threads ----------------------------------------------------------

TEST_F(OfxBundle, ARenderWindowGetsTheWholeFramesPixels) {
    // Float RGBA has 4 channels of 4 bytes, which gives the 16 bytes per pixel used below.
    Effect* instance = Instance(kBitDepthFloat, TestPicture(32));
    const RenderResult whole = host.Render(instance, RenderRequest{});
    RenderRequest request;
    // x runs from 7 to 30 and y from 3 to 19, with y counting up from the bottom: 23 by 16 pixels.
    request.window = RectI{7, 3, 30, 19};
    const RenderResult part = host.Render(instance, request);
    ASSERT_EQ(part.status, kStatOK);
    const std::size_t pixel = 16;
    for (int row = 0; row < part.output.height; ++row) {
        // Row `row` from the top of the window is row 28 - 19 + row of the whole frame.
        const std::uint8_t* expected = whole.output.TopRow(28 - 19 + row) + 7 * pixel;
        // Each window row must equal the same 23 pixels of the whole frame's row, starting at
        // column 7.
        EXPECT_EQ(std::memcmp(part.output.TopRow(row), expected, part.output.RowBytes()), 0) << row;
    }
}

TEST_F(OfxBundle, ReadsAnimatedParametersAtTheFramesTime) {
    Effect* keyed = Instance(kBitDepthByte, TestPicture(8));
    // Keys at time 0 (value 0) and time 10 (value 20); the test expects time 5 to read 10, the
    // constant instance's value.
    host.SetKey(keyed, "distortionAmount", 0, {0});
    host.SetKey(keyed, "distortionAmount", 10, {20});
    Effect* constant = Instance(kBitDepthByte, TestPicture(8));
    host.SetParam(constant, "distortionAmount", {10});
    RenderRequest request;
    request.time = 5;
    const RenderResult a = host.Render(keyed, request);
    const RenderResult b = host.Render(constant, request);
    ASSERT_EQ(a.status, kStatOK);
    EXPECT_EQ(a.output.bytes, b.output.bytes);
    request.time = 6;
    // At time 6 the keyed value has moved on, so the frame must differ.
    EXPECT_NE(host.Render(keyed, request).output.bytes, b.output.bytes);
}

// Renders of several frames and instances on several threads at once give each frame's
// bytes alone (run under ThreadSanitizer too).
TEST_F(OfxBundle, FramesRenderAtOnceAsTheyRenderAlone) {
    // Two 48 by 36 16-bit instances with different seeds and settings, sharing only the host.
    Effect* plain = Instance(kBitDepthShort, TestPicture(16, 48, 36));
    Effect* grown = Instance(kBitDepthShort, TestPicture(16, 48, 36, 3));
    std::string error;
    const RectD layer{0, 0, 48, 36};
    ASSERT_TRUE(SetParamText(host, grown, "Clip Bounds", "off", layer, 1, error));
    ASSERT_TRUE(SetParamText(host, grown, "Noise Pattern", "Incendiary", layer, 1, error));
    // One frame to render: its instance and time, its result rendered alone, and its result
    // rendered alongside the others.
    struct Job {
        Effect* instance;
        Time time;
        Picture alone;
        Picture together;
    };
    std::vector<Job> jobs;
    // Eight jobs alternate between plain and grown at times 0, 3, ..., 21.
    for (int k = 0; k < 8; ++k)
        jobs.push_back(Job{k % 2 ? grown : plain, static_cast<Time>(k * 3), {}, {}});
    for (Job& job : jobs) {
        RenderRequest request;
        request.time = job.time;
        // The reference renders run one at a time, before any thread starts.
        job.alone = host.RenderOnly(job.instance, request).output;
    }
    // jobs is filled before the threads start and is never resized, so the threads' indices into
    // it stay valid.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes jobs t and t + 4, so thread 1 renders jobs 1 and 5, and no two
            // threads write the same job.
            for (std::size_t k = static_cast<std::size_t>(t); k < jobs.size(); k += 4) {
                RenderRequest request;
                request.time = jobs[k].time;
                jobs[k].together = host.RenderOnly(jobs[k].instance, request).output;
            }
        });
    // Joining before comparing makes every thread's results visible here.
    for (auto& thread : threads) thread.join();
    // Each concurrent render must equal its serial one byte for byte.
    for (const Job& job : jobs) EXPECT_EQ(job.together.bytes, job.alone.bytes) << job.time;
    EXPECT_EQ(host.OutstandingImages(), 0);
}

}  // namespace
}  // namespace quivera::ofx_test
