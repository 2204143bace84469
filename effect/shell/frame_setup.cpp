// Smart pre-render and smart render: what the effect asks of the host for a frame, and
// how the frame's buffers reach the renderer.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effect/render/frame_context.h"
#include "effect/render/render_haze.h"
#include "effect/shell/ae/host_layer.h"
#include "effect/shell/ae_plugin.h"
#include "effect/shell/ae_plugin_connection.h"
#include "effect/shell/params.h"
#include "effect/shell/read_render_settings.h"

namespace quivera {

namespace {

constexpr A_long kInputCheckoutId = 0;
constexpr A_long kMaskCheckoutId = 20;
constexpr A_long kInputParamIndex = 0;

bool IsEmpty(const PF_LRect& r) {
    return !(r.left < r.right && r.top < r.bottom);
}

// The host's rectangle grows to hold ours; an empty one of the host's takes ours as is.
void MergeRect(PF_LRect& host, const PF_LRect& local) {
    if (IsEmpty(host)) {
        host = local;
    } else if (!IsEmpty(local)) {
        host.left = std::min(host.left, local.left);
        host.top = std::min(host.top, local.top);
        host.right = std::max(host.right, local.right);
        host.bottom = std::max(host.bottom, local.bottom);
    }
}

void Grow(PF_LRect& r, A_long dx, A_long dy) {
    r.left -= dx;
    r.right += dx;
    r.top -= dy;
    r.bottom += dy;
}

// Inverse of a downsample factor in single precision (2 at half resolution). The host's
// factors never exceed 1; one without a positive numerator or denominator counts as 1.
float Inverse(ae::Scale s) {
    if (s.num <= 0 || s.den == 0) return 1.0f;
    return static_cast<float>(s.den) / static_cast<float>(s.num);
}

A_long IntegerDivisor(ae::Scale s) {
    const float inverse = Inverse(s);
    if (!(inverse >= 1.0f)) return 1;
    if (inverse >= 1073741824.0f) return 1073741824;
    return static_cast<A_long>(inverse);
}

// A world with pixels must have rows that hold its width and start on whole channels of
// the frame's depth; otherwise the renderer could not address them and would render
// nothing, which must not look like success. Sizes are the host's: checked in 64 bits.
bool RowsAddressable(const ImageView& view) {
    if (view.width <= 0 || view.height <= 0) return true;  // nothing to read or write
    const std::uint8_t bpc = view.bytes_per_channel;
    if (bpc != 1 && bpc != 2 && bpc != 4) return true;  // a depth that renders nothing
    return view.pixels != nullptr && view.row_bytes >= std::int64_t{view.width} * 4 * bpc &&
           view.row_bytes % bpc == 0 && reinterpret_cast<std::uintptr_t>(view.pixels) % bpc == 0;
}

A_long GrowthInPixels(const RenderSettings& s) {
    if (s.clipBounds) return 0;
    const float grow = s.distortionAmount * 1.5f;
    // The slider bounds the amount to 0..100; anything else grows nothing.
    if (!(grow >= 0.0f && grow <= 1e6f)) return 0;
    return static_cast<A_long>(grow);
}

}  // namespace

void AePlugin::SmartPreRender(CommandContext& ctx) {
    if (!ae::HasPreRender(ctx)) return;
    PF_CheckoutResult local;
    std::memset(&local, 0, sizeof local);
    OnPreRender(ctx, local);
    MergeRect(ae::PreRenderResultRect(ctx), local.result_rect);
    MergeRect(ae::PreRenderMaxResultRect(ctx), local.max_result_rect);
}

void AePluginConnection::OnPreRender(CommandContext& ctx, PF_CheckoutResult& inputResult) {
    PF_RenderRequest request = ae::PreRenderOutputRequest(ctx);
    request.rect = PF_LRect{0, 0, ae::LayerWidth(ctx), ae::LayerHeight(ctx)};
    request.preserve_rgb_of_zero_alpha = true;
    if (ae::CheckoutLayer(ctx, kInputParamIndex, kInputCheckoutId, request, inputResult) !=
        PF_Err_NONE) {
        // A refused checkout leaves the result unfilled: report nothing of our own.
        std::memset(&inputResult, 0, sizeof inputResult);
    }
    ae::SetReturnsExtraPixels(ctx);

    // The mask layer, whole, at its own size; what the host answers is not needed now.
    A_long maskWidth = 0, maskHeight = 0;
    ae::LayerSize(CheckoutParamAtCurrentTime(ctx, kParamLayerMask), maskWidth, maskHeight);
    PF_RenderRequest maskRequest;
    std::memset(&maskRequest, 0, sizeof maskRequest);
    maskRequest.rect = PF_LRect{0, 0, maskWidth, maskHeight};
    maskRequest.field = PF_Field_FRAME;
    maskRequest.channel_mask = PF_ChannelMask_ARGB;
    maskRequest.preserve_rgb_of_zero_alpha = true;
    PF_CheckoutResult maskResult;
    std::memset(&maskResult, 0, sizeof maskResult);
    ae::CheckoutLayer(ctx, ParamIndex(kParamLayerMask), kMaskCheckoutId, maskRequest, maskResult);

    const PF_LRect& r = inputResult.result_rect;
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return;

    const A_long grow = GrowthInPixels(ReadRenderSettings(ctx));
    const A_long dx = grow / IntegerDivisor(ae::DownsampleX(ctx));
    const A_long dy = grow / IntegerDivisor(ae::DownsampleY(ctx));
    Grow(inputResult.result_rect, dx, dy);
    Grow(inputResult.max_result_rect, dx, dy);
}

void AePlugin::SmartRender(CommandContext& ctx) {
    if (!ae::HasSmartRender(ctx)) return;
    // This frame's own: another frame may be in this driver on another thread.
    FrameContext frame;
    frame.bytes_per_channel = static_cast<std::uint8_t>(ae::SmartRenderBitDepth(ctx) / 8);
    frame.downsample_x_divisor = Inverse(ae::DownsampleX(ctx));
    frame.downsample_y_divisor = Inverse(ae::DownsampleY(ctx));
    frame.inverse_pixel_aspect = Inverse(ae::PixelAspectRatio(ctx));

    PF_EffectWorld* input = nullptr;
    ctx.err = ae::CheckoutLayerPixels(ctx, kInputCheckoutId, &input);
    if (!input || ctx.err != PF_Err_NONE) return;
    frame.input = ae::ViewOfWorld(*input, frame.bytes_per_channel);

    PF_EffectWorld* output = nullptr;
    ctx.err = ae::CheckoutOutput(ctx, &output);
    if (!output || ctx.err != PF_Err_NONE) return;
    frame.output = ae::ViewOfWorld(*output, frame.bytes_per_channel);
    A_long originX = 0, originY = 0;
    ae::WorldOrigin(*output, originX, originY);
    frame.output_origin_x = originX;
    frame.output_origin_y = originY;

    if (!RowsAddressable(frame.input) || !RowsAddressable(frame.output)) {
        ctx.err = PF_Err_BAD_CALLBACK_PARAM;
        return;
    }
    OnRender(ctx, frame);
}

void AePluginConnection::OnRender(CommandContext& ctx, const FrameContext& frame) {
    PF_EffectWorld* maskWorld = nullptr;
    ctx.err = ae::CheckoutLayerPixels(ctx, kMaskCheckoutId, &maskWorld);
    const ImageView mask = maskWorld && ctx.err == PF_Err_NONE
                               ? ae::ViewOfWorld(*maskWorld, frame.bytes_per_channel)
                               : ImageView{};

    const RenderSettings settings = ReadRenderSettings(ctx);
    const ae::Time time = ae::CurrentTime(ctx);
    const float seconds =
        time.scale == 0 ? 0.0f : static_cast<float>(time.current) / static_cast<float>(time.scale);
    bool rendered = true;
    switch (frame.bytes_per_channel) {
        case 1:
            rendered = RenderHaze<Depth8>(frame, settings, mask, seconds);
            break;
        case 2:
            rendered = RenderHaze<Depth16>(frame, settings, mask, seconds);
            break;
        case 4:
            rendered = RenderHaze<DepthFloat>(frame, settings, mask, seconds);
            break;
        default:
            break;  // no other depth exists; render nothing
    }
    // A band of the frame failed and has written its crash report: the host must not take
    // this frame for a good one. A frame whose buffers this process cannot even address was
    // refused before any work: the host hears that memory ran out, which is what it means.
    if (!rendered)
        ctx.err =
            FrameFitsAddressSpace(frame) ? PF_Err_INTERNAL_STRUCT_DAMAGED : PF_Err_OUT_OF_MEMORY;
}

}  // namespace quivera
