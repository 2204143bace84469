#include "cli/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quivera {

namespace {

// Host callbacks without an effect reference (the handle suite) find their host here;
// commands on one host never overlap.
thread_local Host* tCurrentHost = nullptr;

struct HandleBox {
    void* block;
};

}  // namespace

Host::Host(PluginModule& module) : module_(module) {
    utils_.host_new_handle = &Host::NewHandle;
    utils_.host_dispose_handle = &Host::DisposeHandle;
    utils_.host_lock_handle = &Host::LockHandle;
    utils_.host_unlock_handle = &Host::UnlockHandle;
    utils_.ansi.strcpy = &Host::CopyString;
    inData_.inter.add_param = &Host::AddParam;
    inData_.inter.checkout_param = &Host::CheckoutParam;
    inData_.inter.checkin_param = &Host::CheckinParam;
    inData_.utils = &utils_;
    params_.Reset();
    inData_.effect_ref = this;
    inData_.version = PF_SpecVersion{13, 28};  // the interface of a current host
    inData_.time_scale = 24;
    inData_.time_step = 1;
    inData_.downsample_x = {1, 1};
    inData_.downsample_y = {1, 1};
    inData_.pixel_aspect_ratio = {1, 1};
}

Host::~Host() = default;

PF_Err Host::Send(A_long selector, void* extra) {
    if (selector == PF_Cmd_PARAMS_SETUP) params_.Reset();
    Host* previous = tCurrentHost;
    tCurrentHost = this;
    const PF_Err result = module_.Entry()(selector, &inData_, &outData_, nullptr, nullptr, extra);
    tCurrentHost = previous;
    return result;
}

PF_Err Host::About(std::string& text) {
    outData_.return_msg[0] = '\0';
    const PF_Err result = Send(PF_Cmd_ABOUT);
    text.assign(outData_.return_msg, strnlen(outData_.return_msg, sizeof outData_.return_msg));
    return result;
}

namespace {
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}
}  // namespace

bool Host::VerifyGlobalSetup(std::string& error) const {
    const auto& pipl = module_.Pipl();
    if (!pipl) return true;
    struct Word {
        const char* field;
        std::uint32_t answered;
        const char* key;
        std::uint32_t stated;
    };
    for (const Word& w :
         {Word{"my_version", outData_.my_version, "eVER", pipl->version},
          Word{"out_flags", static_cast<std::uint32_t>(outData_.out_flags), "eGLO", pipl->outFlags},
          Word{"out_flags2", static_cast<std::uint32_t>(outData_.out_flags2), "eGL2",
               pipl->outFlags2}}) {
        if (w.answered != w.stated) {
            error = std::string("the module answers ") + w.field + " " + Hex(w.answered) +
                    " at global setup, but its property list states " + Hex(w.stated) + " ('" +
                    w.key + "')";
            return false;
        }
    }
    return true;
}

bool Host::VerifyParamsSetup(std::string& error) const {
    if (outData_.num_params == params_.Count()) return true;
    error = "the module reports " + std::to_string(outData_.num_params) +
            " parameters (num_params) after parameter setup, but added " +
            std::to_string(params_.Count() - 1) + " and the input layer";
    return false;
}

void Host::SufferPendingFault() {
    const HostFault fault = pendingFault_;
    pendingFault_ = HostFault::None;
    SufferHostFault(fault);
}

PF_Handle PF_CALLBACK Host::NewHandle(std::uint64_t size) {
    Host* host = tCurrentHost;
    if (host) {
        host->SufferPendingFault();
        if (host->refuseHandles_) return nullptr;
    }
    auto* box = new HandleBox{std::calloc(1, size ? static_cast<std::size_t>(size) : 1)};
    if (!box->block) {
        delete box;
        return nullptr;
    }
    if (host) ++host->liveHandles_;
    return &box->block;
}

void PF_CALLBACK Host::DisposeHandle(PF_Handle handle) {
    if (!handle) return;
    auto* box = reinterpret_cast<HandleBox*>(handle);
    std::free(box->block);
    delete box;
    if (tCurrentHost) --tCurrentHost->liveHandles_;
}

void* PF_CALLBACK Host::LockHandle(PF_Handle handle) {
    return handle ? *handle : nullptr;
}
void PF_CALLBACK Host::UnlockHandle(PF_Handle) {}

A_char* PF_CALLBACK Host::CopyString(A_char* dest, const A_char* src) {
    return std::strcpy(dest, src);
}

PF_Err PF_CALLBACK Host::AddParam(PF_ProgPtr effect_ref, A_long index, PF_ParamDef* def) {
    auto* host = static_cast<Host*>(effect_ref);
    if (!host || !def) return PF_Err_BAD_CALLBACK_PARAM;
    return host->params_.Add(index, *def);
}

PF_Err PF_CALLBACK Host::CheckoutParam(PF_ProgPtr effect_ref, A_long index, A_long what_time,
                                       A_long time_step, A_u_long time_scale, PF_ParamDef* param) {
    auto* host = static_cast<Host*>(effect_ref);
    if (!host || !param) return PF_Err_BAD_CALLBACK_PARAM;
    host->checkoutLog_.push_back({index, what_time, time_step, time_scale, PF_ParamDef{}});
    // Every checkout is answered at the time it names: animated values move with it.
    PF_ParamDef at;
    if (index == host->withheldParam_ || !host->params_.ValueAt(index, what_time, time_scale, at))
        return PF_Err_INVALID_INDEX;
    const PF_ParamDef* def = &at;
    *param = at;
    // Points are positions in the layer at the frame's resolution, as the compositing host
    // delivers them: a downsampled frame gets them scaled down too.
    if (def->param_type == PF_Param_POINT && host->frame_) {
        auto scale = [](PF_Fixed v, PF_RationalScale s) {
            if (s.num <= 0 || s.den == 0) return v;
            return static_cast<PF_Fixed>(std::int64_t{v} * s.num /
                                         static_cast<std::int64_t>(s.den));
        };
        param->u.td.x_value = scale(def->u.td.x_value, host->frame_->downsampleX);
        param->u.td.y_value = scale(def->u.td.y_value, host->frame_->downsampleY);
    }
    // A layer parameter describes the layer chosen for it in this frame.
    if (def->param_type == PF_Param_LAYER) {
        if (const HostWorld* layer = host->LayerOf(index)) {
            const PF_ParamDefUnion defaults = param->u;
            param->u.ld = layer->World();
            param->u.ld.data = nullptr;  // pixels come through smart render only
            param->u.ld.dephault = defaults.ld.dephault;
        }
    }
    host->checkoutLog_.back().delivered = *param;
    return PF_Err_NONE;
}

const HostWorld* Host::LayerOf(A_long index) const {
    if (!frame_) return nullptr;
    if (index == 0) return frame_->input;
    if (index == maskParamIndex_) return frame_->mask;
    return nullptr;
}

void Host::RefuseCheckout(HostCheckout checkout, bool refuse) {
    const unsigned bit = 1u << static_cast<unsigned>(checkout);
    refused_ = refuse ? refused_ | bit : refused_ & ~bit;
}

void Host::OmitPixels(HostCheckout layer, bool omit) {
    const unsigned bit = 1u << static_cast<unsigned>(layer);
    omitted_ = omit ? omitted_ | bit : omitted_ & ~bit;
}

bool Host::Refuses(HostCheckout checkout) const {
    return (refused_ >> static_cast<unsigned>(checkout)) & 1u;
}

namespace {
PF_LRect Intersect(const PF_LRect& a, const PF_LRect& b) {
    PF_LRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) r = PF_LRect{0, 0, 0, 0};
    return r;
}
}  // namespace

PF_Err PF_CALLBACK Host::CheckoutLayer(PF_ProgPtr effect_ref, A_long index, A_long checkout_id,
                                       const PF_RenderRequest* req, A_long, A_long, A_u_long,
                                       PF_CheckoutResult* result) {
    auto* host = static_cast<Host*>(effect_ref);
    if (!host || !req || !result || !host->frame_) return PF_Err_BAD_CALLBACK_PARAM;
    if (index == 0 && host->Refuses(HostCheckout::InputLayer)) return PF_Err_BAD_CALLBACK_PARAM;
    std::memset(result, 0, sizeof *result);
    host->layerCheckouts_.push_back({index, checkout_id, *req});
    const HostWorld* layer = host->LayerOf(index);
    if (!layer) return PF_Err_NONE;  // no layer chosen: nothing to return
    const PF_LRect bounds{0, 0, layer->Width(), layer->Height()};
    result->result_rect = Intersect(req->rect, bounds);
    result->max_result_rect = bounds;
    result->par = host->frame_->pixelAspect;
    result->ref_width = layer->Width();
    result->ref_height = layer->Height();
    return PF_Err_NONE;
}

PF_Err PF_CALLBACK Host::CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id,
                                             PF_EffectWorld** pixels) {
    auto* host = static_cast<Host*>(effect_ref);
    if (!host || !pixels || !host->frame_) return PF_Err_BAD_CALLBACK_PARAM;
    *pixels = nullptr;
    for (const LayerCheckout& checkout : host->layerCheckouts_) {
        if (checkout.checkoutId != checkout_id) continue;
        const A_long index = checkout.index;
        if (index == 0 && host->Refuses(HostCheckout::InputPixels))
            return PF_Err_BAD_CALLBACK_PARAM;
        if (index != 0 && host->Refuses(HostCheckout::MaskPixels)) return PF_Err_BAD_CALLBACK_PARAM;
        const HostCheckout which =
            index == 0 ? HostCheckout::InputPixels : HostCheckout::MaskPixels;
        if ((host->omitted_ >> static_cast<unsigned>(which)) & 1u) return PF_Err_NONE;
        if (const HostWorld* layer = host->LayerOf(index))
            *pixels = const_cast<PF_EffectWorld*>(&layer->World());
        return PF_Err_NONE;
    }
    return PF_Err_BAD_CALLBACK_PARAM;  // not asked for in pre-render
}

PF_Err PF_CALLBACK Host::CheckinLayerPixels(PF_ProgPtr effect_ref, A_long) {
    return effect_ref ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err PF_CALLBACK Host::CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
    auto* host = static_cast<Host*>(effect_ref);
    if (!host || !output) return PF_Err_BAD_CALLBACK_PARAM;
    *output = nullptr;
    if (host->Refuses(HostCheckout::Output) || !host->outputWorld_)
        return PF_Err_BAD_CALLBACK_PARAM;
    *output = &host->outputWorld_->World();
    return PF_Err_NONE;
}

FrameResult Host::RenderFrame(const FrameRequest& request) {
    FrameResult result;
    frame_ = &request;
    layerCheckouts_.clear();
    // The logs describe one frame: a long sequence must not grow them without end.
    checkoutLog_.clear();
    inData_.current_time = request.time;
    inData_.time_step = request.timeStep;
    inData_.time_scale = request.timeScale;
    inData_.downsample_x = request.downsampleX;
    inData_.downsample_y = request.downsampleY;
    inData_.pixel_aspect_ratio = request.pixelAspect;
    inData_.width = request.input ? request.input->Width() : 0;
    inData_.height = request.input ? request.input->Height() : 0;

    PF_RenderRequest outputRequest{};
    outputRequest.rect = PF_LRect{0, 0, inData_.width, inData_.height};
    outputRequest.channel_mask = PF_ChannelMask_ARGB;
    PF_PreRenderInput preInput{};  // no GPU
    preInput.output_request = outputRequest;
    preInput.bitdepth = static_cast<A_short>(request.bitDepth);
    PF_PreRenderOutput preOutput{};
    preOutput.result_rect = request.hostResultRect;
    preOutput.max_result_rect = request.hostResultRect;
    PF_PreRenderCallbacks preCallbacks{};
    preCallbacks.checkout_layer = &Host::CheckoutLayer;
    PF_PreRenderExtra preExtra{&preInput, &preOutput, &preCallbacks};
    result.preRender = Send(PF_Cmd_SMART_PRE_RENDER, &preExtra);
    result.resultRect = preOutput.result_rect;
    result.maxResultRect = preOutput.max_result_rect;
    result.preRenderFlags = preOutput.flags;

    if (result.preRender == PF_Err_NONE) {
        const PF_LRect& r = preOutput.result_rect;
        // The effect's rectangle is outside data: its extent may not even fit in 32 bits.
        const std::int64_t wide = std::max<std::int64_t>(std::int64_t{r.right} - r.left, 0);
        const std::int64_t high = std::max<std::int64_t>(std::int64_t{r.bottom} - r.top, 0);
        std::uint64_t bytes = 0;
        if (wide > std::numeric_limits<A_long>::max() ||
            high > std::numeric_limits<A_long>::max() ||
            !HostWorld::Bytes(static_cast<A_long>(wide), static_cast<A_long>(high),
                              request.bitDepth / 8, request.outputRowPadding, bytes)) {
            result.outputRefused = "an output of " + std::to_string(wide) + " x " +
                                   std::to_string(high) + " pixels is too large for the host";
        } else if (request.maxOutputBytes != 0 && bytes > request.maxOutputBytes) {
            result.outputRefused = "an output of " + std::to_string(wide) + " x " +
                                   std::to_string(high) + " pixels needs " + std::to_string(bytes) +
                                   " bytes, more than the " +
                                   std::to_string(request.maxOutputBytes) + " allowed";
        }
        if (!result.outputRefused.empty()) {
            frame_ = nullptr;
            return result;
        }
        result.output = std::make_unique<HostWorld>(static_cast<A_long>(wide),
                                                    static_cast<A_long>(high), request.bitDepth / 8,
                                                    request.outputRowPadding, request.outputFill);
        result.output->SetOrigin(r.left, r.top);
        outputWorld_ = result.output.get();
        PF_SmartRenderInput renderInput{};
        renderInput.output_request = outputRequest;
        renderInput.bitdepth = static_cast<A_short>(request.bitDepth);
        PF_SmartRenderCallbacks renderCallbacks{&Host::CheckoutLayerPixels,
                                                &Host::CheckinLayerPixels, &Host::CheckoutOutput};
        PF_SmartRenderExtra renderExtra{&renderInput, &renderCallbacks};
        result.render = Send(PF_Cmd_SMART_RENDER, &renderExtra);
        outputWorld_ = nullptr;
    }
    frame_ = nullptr;
    return result;
}

PF_Err PF_CALLBACK Host::CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
    return effect_ref && param ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

}  // namespace quivera
