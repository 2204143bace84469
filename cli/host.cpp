/*
 * Runs a plugin module's entry point as an effect host. Host answers setup commands and callbacks,
 * and HostFrame carries one smart-render frame through pre-render and render. Each frame copies
 * the host's in and out data and points effect_ref at its own HostCall, so callbacks find both
 * host and frame. Handle callbacks get no effect_ref and use the thread-local host that Call sets.
 * Calls are serialized unless global setup declared threaded rendering.
 */
#include "cli/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace quivera {

namespace {

// Host callbacks without an effect reference (the handle suite) find their host here:
// the host whose command runs on this thread.
thread_local Host* tCurrentHost = nullptr;

// A handle points at block, the struct's only member, so the handle's address is the box's address
// and DisposeHandle can cast it back to free both.
struct HandleBox {
    void* block;
};

// The host and frame of a callback's command; null for a reference that is not ours.
HostCall* CallOf(PF_ProgPtr effect_ref) {
    return static_cast<HostCall*>(effect_ref);
}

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
    // Commands sent through Send use the host's own call record, and each frame swaps in its own.
    inData_.effect_ref = &call_;
    inData_.version = PF_SpecVersion{13, 28};  // the interface of a current host
    // The clock runs at 24 per second until a frame brings its own time, step and scale.
    inData_.time_scale = 24;
    inData_.time_step = 1;
    inData_.downsample_x = {1, 1};
    inData_.downsample_y = {1, 1};
    inData_.pixel_aspect_ratio = {1, 1};
}

Host::~Host() = default;

PF_Err Host::Call(A_long selector, PF_InData& in, PF_OutData& out, void* extra) {
    // The lock is taken only when the module has not declared threaded rendering; a module that
    // has may run frames on several threads at once.
    std::unique_lock<std::mutex> oneAtATime(serial_, std::defer_lock);
    if (!threaded_) oneAtATime.lock();
    // Saving and restoring the previous host keeps tCurrentHost right when one command runs inside
    // another on the same thread.
    Host* previous = tCurrentHost;
    tCurrentHost = this;
    const PF_Err result = module_.Entry()(selector, &in, &out, nullptr, nullptr, extra);
    tCurrentHost = previous;
    return result;
}

PF_Err Host::Send(A_long selector, void* extra) {
    // Resetting before parameter setup keeps a repeated setup from adding its parameters twice.
    if (selector == PF_Cmd_PARAMS_SETUP) params_.Reset();
    const PF_Err result = Call(selector, inData_, outData_, extra);
    // threaded_ is set only by a successful global setup that raises the threaded-rendering flag;
    // setdown clears it, so later calls are serialized again.
    if (selector == PF_Cmd_GLOBAL_SETUP)
        threaded_ = result == PF_Err_NONE &&
                    (outData_.out_flags2 & PF_OutFlag2_SUPPORTS_THREADED_RENDERING) != 0;
    if (selector == PF_Cmd_GLOBAL_SETDOWN) threaded_ = false;
    return result;
}

PF_Err Host::About(std::string& text) {
    // Clearing the message first keeps an earlier command's text from coming back; strnlen stops
    // at the buffer's end if the module leaves no terminator.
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
    // A module without a property list has nothing to compare against, so it passes.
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
        // The first of version, out_flags and out_flags2 that differs is reported, with both
        // values in hex (255 prints as 0xFF).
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
    // Count includes the input layer as parameter 0: a module that adds 3 parameters must report
    // num_params 4, and the message shows the 3 it added.
    if (outData_.num_params == params_.Count()) return true;
    error = "the module reports " + std::to_string(outData_.num_params) +
            " parameters (num_params) after parameter setup, but added " +
            std::to_string(params_.Count() - 1) + " and the input layer";
    return false;
}

void Host::SufferPendingFault() {
    // exchange takes the pending fault and clears it in one step, so each fault is suffered once.
    SufferHostFault(pendingFault_.exchange(HostFault::None));
}

PF_Handle PF_CALLBACK Host::NewHandle(std::uint64_t size) {
    Host* host = tCurrentHost;
    if (host) {
        // A fault queued for the host strikes at the next handle allocation; while refuseHandles_
        // is set, allocation returns null.
        host->SufferPendingFault();
        if (host->refuseHandles_) return nullptr;
    }
    // The block is zeroed, and a size of 0 still gets one byte, so a successful allocation always
    // returns a non-null handle.
    auto* box = new HandleBox{std::calloc(1, size ? static_cast<std::size_t>(size) : 1)};
    if (!box->block) {
        delete box;
        return nullptr;
    }
    // Only handles made while a host's command runs are counted, and DisposeHandle debits
    // whichever host is running at disposal.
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
    // Locking returns the block and moves nothing, so unlocking has nothing to undo.
    return handle ? *handle : nullptr;
}
void PF_CALLBACK Host::UnlockHandle(PF_Handle) {}

A_char* PF_CALLBACK Host::CopyString(A_char* dest, const A_char* src) {
    return std::strcpy(dest, src);
}

PF_Err PF_CALLBACK Host::AddParam(PF_ProgPtr effect_ref, A_long index, PF_ParamDef* def) {
    HostCall* call = CallOf(effect_ref);
    if (!call || !def) return PF_Err_BAD_CALLBACK_PARAM;
    // Parameters go to the host's table whether the command runs for a frame or for setup.
    return call->host->params_.Add(index, *def);
}

PF_Err PF_CALLBACK Host::CheckoutParam(PF_ProgPtr effect_ref, A_long index, A_long what_time,
                                       A_long time_step, A_u_long time_scale, PF_ParamDef* param) {
    HostCall* call = CallOf(effect_ref);
    if (!call || !param) return PF_Err_BAD_CALLBACK_PARAM;
    Host* host = call->host;
    const FrameRequest* frame = call->frame ? &call->frame->request_ : nullptr;
    // A frame's checkouts go to its own log, and other checkouts to the host's. The entry is
    // pushed before the value is looked up, so refused and unknown indexes are logged too, with an
    // empty delivered value.
    std::vector<Checkout>& log = call->frame ? call->frame->checkoutLog_ : host->checkoutLog_;
    log.push_back({index, what_time, time_step, time_scale, PF_ParamDef{}});
    // Every checkout is answered at the time it names: animated values move with it.
    PF_ParamDef at;
    // The withheld parameter answers as if it did not exist.
    if (index == host->withheldParam_ || !host->params_.ValueAt(index, what_time, time_scale, at))
        return PF_Err_INVALID_INDEX;
    const PF_ParamDef* def = &at;
    *param = at;
    // Points are positions in the layer at the frame's resolution, as the compositing host
    // delivers them: a downsampled frame gets them scaled down too.
    if (def->param_type == PF_Param_POINT && frame) {
        auto scale = [](PF_Fixed v, PF_RationalScale s) {
            // A non-positive numerator or a zero denominator leaves the value unscaled. Otherwise
            // x 100.0 at downsample 1/2 becomes 50.0, computed in 64 bits so the product does not
            // overflow 32.
            if (s.num <= 0 || s.den == 0) return v;
            return static_cast<PF_Fixed>(std::int64_t{v} * s.num /
                                         static_cast<std::int64_t>(s.den));
        };
        param->u.td.x_value = scale(def->u.td.x_value, frame->downsampleX);
        param->u.td.y_value = scale(def->u.td.y_value, frame->downsampleY);
    }
    // A layer parameter describes the layer chosen for it in this frame.
    if (def->param_type == PF_Param_LAYER && frame) {
        if (const HostWorld* layer = host->LayerOf(*frame, index)) {
            // The chosen layer's world replaces the description, but its pixel pointer is cleared
            // and the registered default is kept.
            const PF_ParamDefUnion defaults = param->u;
            param->u.ld = layer->World();
            param->u.ld.data = nullptr;  // pixels come through smart render only
            param->u.ld.dephault = defaults.ld.dephault;
        }
    }
    // The log records what the module actually received, after scaling and layer substitution.
    log.back().delivered = *param;
    return PF_Err_NONE;
}

PF_Err PF_CALLBACK Host::CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
    return effect_ref && param ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

const HostWorld* Host::LayerOf(const FrameRequest& frame, A_long index) const {
    // Index 0 is the frame's input layer and maskParamIndex_ its mask; every other index has no
    // layer.
    if (index == 0) return frame.input;
    if (index == maskParamIndex_) return frame.mask;
    return nullptr;
}

void Host::RefuseCheckout(HostCheckout checkout, bool refuse) {
    // Each HostCheckout value owns one bit of the mask, so each refusal or omission can be set and
    // cleared on its own.
    const unsigned bit = 1u << static_cast<unsigned>(checkout);
    if (refuse)
        refused_ |= bit;
    else
        refused_ &= ~bit;
}

void Host::OmitPixels(HostCheckout layer, bool omit) {
    const unsigned bit = 1u << static_cast<unsigned>(layer);
    if (omit)
        omitted_ |= bit;
    else
        omitted_ &= ~bit;
}

bool Host::Refuses(HostCheckout checkout) const {
    return (refused_ >> static_cast<unsigned>(checkout)) & 1u;
}

bool Host::Omits(HostCheckout layer) const {
    return (omitted_ >> static_cast<unsigned>(layer)) & 1u;
}

namespace {
PF_LRect Intersect(const PF_LRect& a, const PF_LRect& b) {
    PF_LRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    // Rectangles that do not overlap give an all-zero rectangle. A request of (-10,-10)-(50,50)
    // against a 40 × 30 layer gives (0,0)-(40,30), and one of (50,0)-(60,10) gives the empty one.
    if (r.left >= r.right || r.top >= r.bottom) r = PF_LRect{0, 0, 0, 0};
    return r;
}
}  // namespace

PF_Err PF_CALLBACK Host::CheckoutLayer(PF_ProgPtr effect_ref, A_long index, A_long checkout_id,
                                       const PF_RenderRequest* req, A_long, A_long, A_u_long,
                                       PF_CheckoutResult* result) {
    HostCall* call = CallOf(effect_ref);
    if (!call || !call->frame || !req || !result) return PF_Err_BAD_CALLBACK_PARAM;
    Host* host = call->host;
    HostFrame& frame = *call->frame;
    if (index == 0 && host->Refuses(HostCheckout::InputLayer)) return PF_Err_BAD_CALLBACK_PARAM;
    // The result is zeroed and the checkout logged before the layer is looked up. An index with no
    // layer still succeeds with empty rectangles, and its id is still known to
    // CheckoutLayerPixels.
    std::memset(result, 0, sizeof *result);
    frame.layerCheckouts_.push_back({index, checkout_id, *req});
    const HostWorld* layer = host->LayerOf(frame.request_, index);
    if (!layer) return PF_Err_NONE;  // no layer chosen: nothing to return
    const PF_LRect bounds{0, 0, layer->Width(), layer->Height()};
    result->result_rect = Intersect(req->rect, bounds);
    // The whole layer is the largest result the module can get.
    result->max_result_rect = bounds;
    result->par = frame.request_.pixelAspect;
    result->ref_width = layer->Width();
    result->ref_height = layer->Height();
    return PF_Err_NONE;
}

PF_Err PF_CALLBACK Host::CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id,
                                             PF_EffectWorld** pixels) {
    HostCall* call = CallOf(effect_ref);
    if (!call || !call->frame || !pixels) return PF_Err_BAD_CALLBACK_PARAM;
    Host* host = call->host;
    const HostFrame& frame = *call->frame;
    *pixels = nullptr;
    // The id must have been logged by CheckoutLayer in this frame's pre-render, and the first
    // record with it decides. Refusal is checked before omission, and an omitted layer succeeds
    // with null pixels.
    for (const LayerCheckout& checkout : frame.layerCheckouts_) {
        if (checkout.checkoutId != checkout_id) continue;
        const A_long index = checkout.index;
        if (index == 0 && host->Refuses(HostCheckout::InputPixels))
            return PF_Err_BAD_CALLBACK_PARAM;
        if (index != 0 && host->Refuses(HostCheckout::MaskPixels)) return PF_Err_BAD_CALLBACK_PARAM;
        if (host->Omits(index == 0 ? HostCheckout::InputPixels : HostCheckout::MaskPixels))
            return PF_Err_NONE;
        // The module only reads its layers; the record's type lets it write, as the host's.
        if (const HostWorld* layer = host->LayerOf(frame.request_, index))
            *pixels = const_cast<PF_EffectWorld*>(&layer->World());
        return PF_Err_NONE;
    }
    return PF_Err_BAD_CALLBACK_PARAM;  // not asked for in pre-render
}

PF_Err PF_CALLBACK Host::CheckinLayerPixels(PF_ProgPtr effect_ref, A_long) {
    return effect_ref ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err PF_CALLBACK Host::CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
    HostCall* call = CallOf(effect_ref);
    if (!call || !output) return PF_Err_BAD_CALLBACK_PARAM;
    *output = nullptr;
    HostWorld* world = call->frame ? call->frame->outputWorld_ : nullptr;
    // outputWorld_ is set only while Render's command runs, so asking for the output at any other
    // time fails.
    if (call->host->Refuses(HostCheckout::Output) || !world) return PF_Err_BAD_CALLBACK_PARAM;
    *output = &world->World();
    return PF_Err_NONE;
}

FrameResult Host::RenderFrame(const FrameRequest& request) {
    HostFrame frame(*this, request);
    frame.PreRender();
    // Render runs only when pre-render succeeded and left a non-empty output within the limits.
    if (frame.ReadyToRender()) frame.Render();
    // The logs describe one frame: a long sequence must not grow them without end. They
    // keep their room from frame to frame, as a host's records would.
    checkoutLog_.assign(frame.checkoutLog_.begin(), frame.checkoutLog_.end());
    layerCheckouts_.assign(frame.layerCheckouts_.begin(), frame.layerCheckouts_.end());
    return std::move(frame.result_);
}

// The frame works on copies of the host's in and out data, so frames rendered at once do not
// overwrite each other's time, size or effect reference.
HostFrame::HostFrame(Host& host, const FrameRequest& request)
    : host_(host),
      request_(request),
      call_{&host, this},
      inData_(host.inData_),
      outData_(host.outData_) {
    inData_.effect_ref = &call_;
    inData_.current_time = request.time;
    inData_.time_step = request.timeStep;
    inData_.time_scale = request.timeScale;
    inData_.downsample_x = request.downsampleX;
    inData_.downsample_y = request.downsampleY;
    inData_.pixel_aspect_ratio = request.pixelAspect;
    inData_.width = request.input ? request.input->Width() : 0;
    inData_.height = request.input ? request.input->Height() : 0;
    // The output asked for is the whole input layer, all four channels.
    outputRequest_.rect = PF_LRect{0, 0, inData_.width, inData_.height};
    outputRequest_.channel_mask = PF_ChannelMask_ARGB;
}

void HostFrame::PreRender() {
    PF_PreRenderInput preInput{};  // no GPU
    preInput.output_request = outputRequest_;
    preInput.bitdepth = static_cast<A_short>(request_.bitDepth);
    PF_PreRenderOutput preOutput{};
    // Pre-render output starts as the host's rectangle. The module may change it, and its answer
    // is kept in the result even when pre-render fails.
    preOutput.result_rect = request_.hostResultRect;
    preOutput.max_result_rect = request_.hostResultRect;
    PF_PreRenderCallbacks preCallbacks{};
    preCallbacks.checkout_layer = &Host::CheckoutLayer;
    PF_PreRenderExtra preExtra{&preInput, &preOutput, &preCallbacks};
    result_.preRender = host_.Call(PF_Cmd_SMART_PRE_RENDER, inData_, outData_, &preExtra);
    result_.resultRect = preOutput.result_rect;
    result_.maxResultRect = preOutput.max_result_rect;
    result_.preRenderFlags = preOutput.flags;
    if (result_.preRender != PF_Err_NONE) return;

    const PF_LRect& r = preOutput.result_rect;
    // The effect's rectangle is outside data: its extent may not even fit in 32 bits.
    const std::int64_t wide = std::max<std::int64_t>(std::int64_t{r.right} - r.left, 0);
    const std::int64_t high = std::max<std::int64_t>(std::int64_t{r.bottom} - r.top, 0);
    std::uint64_t bytes = 0;
    // The output is refused when an extent exceeds A_long, when the byte count cannot be computed,
    // or when the byte count passes a non-zero maxOutputBytes; a maxOutputBytes of 0 sets no
    // limit.
    if (wide > std::numeric_limits<A_long>::max() || high > std::numeric_limits<A_long>::max() ||
        !HostWorld::Bytes(static_cast<A_long>(wide), static_cast<A_long>(high),
                          request_.bitDepth / 8, request_.outputRowPadding, bytes)) {
        result_.outputRefused = "an output of " + std::to_string(wide) + " x " +
                                std::to_string(high) + " pixels is too large for the host";
    } else if (request_.maxOutputBytes != 0 && bytes > request_.maxOutputBytes) {
        result_.outputRefused = "an output of " + std::to_string(wide) + " x " +
                                std::to_string(high) + " pixels needs " + std::to_string(bytes) +
                                " bytes, more than the " + std::to_string(request_.maxOutputBytes) +
                                " allowed";
    }
    if (!result_.outputRefused.empty()) return;
    outputWidth_ = static_cast<A_long>(wide);
    outputHeight_ = static_cast<A_long>(high);
    outputBytes_ = bytes;
}

bool HostFrame::ReadyToRender() const {
    // Besides errors and refusals, an output of zero bytes is not rendered.
    return result_.preRender == PF_Err_NONE && result_.outputRefused.empty() && outputBytes_ != 0;
}

void HostFrame::Render() {
    result_.output = std::make_unique<HostWorld>(outputWidth_, outputHeight_, request_.bitDepth / 8,
                                                 request_.outputRowPadding, request_.outputFill);
    // The world's origin is the result rectangle's corner, so its pixels sit where the module
    // placed its result in layer space.
    result_.output->SetOrigin(result_.resultRect.left, result_.resultRect.top);
    outputWorld_ = result_.output.get();
    PF_SmartRenderInput renderInput{};
    renderInput.output_request = outputRequest_;
    renderInput.bitdepth = static_cast<A_short>(request_.bitDepth);
    PF_SmartRenderCallbacks renderCallbacks{&Host::CheckoutLayerPixels, &Host::CheckinLayerPixels,
                                            &Host::CheckoutOutput};
    PF_SmartRenderExtra renderExtra{&renderInput, &renderCallbacks};
    result_.render = host_.Call(PF_Cmd_SMART_RENDER, inData_, outData_, &renderExtra);
    // Clearing the pointer keeps CheckoutOutput from handing out the world after the render
    // command has returned.
    outputWorld_ = nullptr;
}

}  // namespace quivera
