// One frame through PluginMain with our host, described by the fuzz input: depth, layer
// and mask geometry, downsampling, pixel aspect, the host's own output rectangle, row
// padding, time, every parameter (their extremes included) and the pixels, NaN and
// infinities among them for float. The effect is linked in, so the fuzzer and the
// sanitizers see its code.
//
// Beyond "no crash, no sanitizer report", every frame must
// - answer pre-render with success, and smart render with success or, for a world whose
//   rows it cannot address, PF_Err_BAD_CALLBACK_PARAM;
// - render the same bytes a second time, over an output world that starts with other
//   bytes (no pixel may come from memory the effect did not write), and leave the row
//   padding alone;
// - render the same bytes at every instruction level the machine has (scalar, SSE2, AVX2,
//   AVX-512), NaNs and infinities included.
//
// Frames stay small (layers up to 15 x 15, growth at most 12 pixels) so that the
// sanitized target runs well over a hundred frames a second per core.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "cli/host.h"
#include "effect/render/simd/simd_level.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_effect.h"

namespace quivera {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "frame_fuzz: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what) {
    if (!condition) Fail(what);
}

// The effect's host, with the mask layer parameter known.
Host& TheHost() {
    static Host& host = []() -> Host& {
        Host& h = FuzzedEffectHost();
        h.SetMaskParamIndex(h.Params().Find("Layer Mask"));
        return h;
    }();
    return host;
}

// Float channels: ordinary values mostly, and every kind of special one.
float FloatChannel(std::uint8_t b) {
    constexpr float kSpecial[16] = {std::numeric_limits<float>::quiet_NaN(),
                                    -std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::max(),
                                    -std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::denorm_min(),
                                    -0.0f,
                                    1e30f,
                                    -1e30f,
                                    2.0f,
                                    -1.0f,
                                    65504.0f,
                                    1.0f + 0x1p-23f,
                                    0x1p-126f,
                                    std::numeric_limits<float>::signaling_NaN()};
    if (b >= 240) return kSpecial[b - 240];
    return static_cast<float>(b) / 239.0f;
}

void FillPixels(HostWorld& world, const std::uint8_t* pixels, std::size_t count) {
    std::size_t next = 0;
    auto byte = [&] { return count ? pixels[next++ % count] : std::uint8_t{0}; };
    for (A_long y = 0; y < world.Height(); ++y) {
        std::uint8_t* row = world.Row(y);
        for (A_long x = 0; x < world.Width() * 4; ++x) {
            if (world.BytesPerChannel() == 1) {
                row[x] = byte();
            } else if (world.BytesPerChannel() == 2) {
                // 0 to 32768, the host's 16-bit range, now and then beyond it.
                const std::uint8_t b = byte();
                const std::uint16_t v = b == 255   ? 65535
                                        : b == 254 ? 32769
                                                   : static_cast<std::uint16_t>(b * 32768 / 253);
                std::memcpy(row + 2 * x, &v, 2);
            } else {
                const float v = FloatChannel(byte());
                std::memcpy(row + 4 * x, &v, 4);
            }
        }
    }
}

// Every parameter from the input. Sliders take their exact ends for 0 and 255 and lean
// towards the low end otherwise, where the frames stay small.
void SetParameters(ParamStore& params, FuzzBytes& in) {
    for (A_long i = 1; i < params.Count(); ++i) {
        PF_ParamDef& def = *params.At(i);
        switch (def.param_type) {
            case PF_Param_FLOAT_SLIDER: {
                const std::uint8_t b = in.U8();
                const double lo = def.u.fs_d.valid_min, hi = def.u.fs_d.valid_max;
                const double t = b / 255.0;
                def.u.fs_d.value = b == 255 ? hi : lo + (hi - lo) * t * t * t;
                break;
            }
            case PF_Param_POPUP:
                def.u.pd.value =
                    1 +
                    static_cast<A_long>(in.Below(static_cast<std::uint32_t>(def.u.pd.num_choices)));
                break;
            case PF_Param_CHECKBOX:
                def.u.bd.value = in.U8() & 1;
                break;
            case PF_Param_ANGLE:
                def.u.ad.value = in.I32();
                break;
            case PF_Param_POINT:
                def.u.td.x_value = in.I32();
                def.u.td.y_value = in.I32();
                break;
            default:
                break;
        }
    }
}

// A large "Distortion Amount" with "Clip Bounds" off grows the output by up to 150
// pixels on every side; such frames would take most of the fuzzer's time. The frame is
// downsampled instead until the growth is at most 12 pixels: the effect still sees the
// extreme value, and displaces by it at that scale.
void KeepGrowthSmall(const ParamStore& params, FrameRequest& request) {
    const PF_ParamDef* clip = params.At(params.Find("Clip Bounds"));
    const PF_ParamDef* distortion = params.At(params.Find("Distortion Amount"));
    if (!clip || !distortion || clip->u.bd.value) return;
    const auto grow = static_cast<A_u_long>(distortion->u.fs_d.value * 1.5);
    const A_u_long least = (grow + 11) / 12;
    for (PF_RationalScale* s : {&request.downsampleX, &request.downsampleY})
        if (s->den < least * static_cast<A_u_long>(s->num)) *s = PF_RationalScale{1, least};
}

bool ChannelsAddressable(A_long padding, int bytesPerChannel) {
    return padding % bytesPerChannel == 0;
}

// The pixels of two worlds of one geometry: the same bytes.
bool SamePixels(const HostWorld& a, const HostWorld& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    const std::size_t bytes = static_cast<std::size_t>(a.Width()) * a.BytesPerPixel();
    for (A_long y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), bytes) != 0) return false;
    return true;
}

bool PaddingHolds(const HostWorld& world, std::uint8_t fill) {
    const std::size_t used = static_cast<std::size_t>(world.Width()) * world.BytesPerPixel();
    const auto rowBytes = static_cast<std::size_t>(world.World().rowbytes);
    for (A_long y = 0; y < world.Height(); ++y)
        for (std::size_t k = used; k < rowBytes; ++k)
            if (world.Row(y)[k] != fill) return false;
    return true;
}

// The frame again at every other instruction level the machine has, through PluginMain:
// every level must render the bytes of the first render.
void CompareLevels(Host& host, FrameRequest request, const HostWorld& first) {
    const SimdLevel usual = ProcessSimdLevel();
    for (const SimdLevel level : kSimdLevels) {
        if (level == usual || UsableSimdLevel(level) != level) continue;
        SetProcessSimdLevel(level);
        const FrameResult r = host.RenderFrame(request);
        SetProcessSimdLevel(usual);
        Check(r.render == PF_Err_NONE && r.output && SamePixels(*r.output, first),
              "the instruction levels render different bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Host& host = TheHost();
    FuzzBytes in(data, size);

    FrameRequest request;
    request.bitDepth = 8 << in.Below(3);
    const int bpc = request.bitDepth / 8;
    const A_long width = static_cast<A_long>(in.Below(16));
    const A_long height = static_cast<A_long>(in.Below(16));
    const A_long inputPadding = static_cast<A_long>(in.Below(9));
    const bool withMask = in.Below(4) != 0;
    const A_long maskWidth = static_cast<A_long>(in.Below(16));
    const A_long maskHeight = static_cast<A_long>(in.Below(16));
    auto ratio = [&in](bool atMostOne) {
        const A_long num = 1 + static_cast<A_long>(in.Below(3));
        const A_u_long den = 1 + in.Below(4);
        return atMostOne && static_cast<A_u_long>(num) > den ? PF_RationalScale{1, den}
                                                             : PF_RationalScale{num, den};
    };
    request.downsampleX = ratio(true);
    request.downsampleY = ratio(true);
    request.pixelAspect = ratio(false);
    request.outputRowPadding = static_cast<A_long>(in.Below(9));
    if (in.Below(4) == 0) {
        auto small = [&in] { return static_cast<A_long>(static_cast<std::int8_t>(in.U8())); };
        request.hostResultRect = PF_LRect{small(), small(), small(), small()};
    }
    request.time = in.I32();
    request.timeStep = 1 + static_cast<A_long>(in.Below(100));
    request.timeScale = in.U16();
    SetParameters(host.Params(), in);
    KeepGrowthSmall(host.Params(), request);

    HostWorld input(width, height, bpc, inputPadding);
    HostWorld maskWorld(maskWidth, maskHeight, bpc);
    FillPixels(input, in.Rest(), in.RestSize());
    FillPixels(maskWorld, in.Rest(), in.RestSize() / 2);
    request.input = &input;
    request.mask = withMask ? &maskWorld : nullptr;

    // Worlds whose rows do not start on a whole channel cannot be rendered: refused.
    const bool addressable = ChannelsAddressable(inputPadding, bpc) &&
                             ChannelsAddressable(request.outputRowPadding, bpc);

    request.outputFill = 0x00;
    const FrameResult first = host.RenderFrame(request);
    Check(first.preRender == PF_Err_NONE, "smart pre-render failed");
    Check(first.outputRefused.empty(), "the output rectangle is absurd");
    Check(
        first.render == PF_Err_NONE || (!addressable && first.render == PF_Err_BAD_CALLBACK_PARAM),
        "smart render failed");
    request.outputFill = 0xA5;
    const FrameResult second = host.RenderFrame(request);
    Check(second.render == first.render, "a second render answers differently");
    if (first.render != PF_Err_NONE || !first.output) return 0;
    Check(SamePixels(*first.output, *second.output),
          "a second render differs (pixels left unwritten, or state kept between frames)");
    Check(PaddingHolds(*first.output, 0x00) && PaddingHolds(*second.output, 0xA5),
          "the render wrote into the row padding");
    CompareLevels(host, request, *first.output);
    return 0;
}

}  // namespace quivera
