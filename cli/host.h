// Our own host: the host side of the effect interface, driving a plug-in module through
// its entry point exactly as the compositing host does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/host_faults.h"
#include "cli/host_world.h"
#include "cli/param_store.h"
#include "cli/plugin_module.h"
#include "effect/shell/ae/ae_host.h"

namespace quivera {

// Checkouts the host can refuse, to exercise the effect's failure rules.
enum class HostCheckout {
    InputLayer,   // the input layer in smart pre-render
    InputPixels,  // the input pixels in smart render
    MaskPixels,   // the mask pixels in smart render
    Output,       // the output buffer in smart render
};

// One frame as the host renders it: the layers at the current resolution and the
// command records' values.
struct FrameRequest {
    const HostWorld* input = nullptr;  // required
    const HostWorld* mask = nullptr;   // the "Layer Mask" layer, or none
    int bitDepth = 8;                  // 8, 16 or 32 (float)
    A_long time = 0;
    A_long timeStep = 1;
    A_u_long timeScale = 24;
    PF_RationalScale downsampleX{1, 1};
    PF_RationalScale downsampleY{1, 1};
    PF_RationalScale pixelAspect{1, 1};
    A_long outputRowPadding = 0;       // extra bytes after every output row
    std::uint8_t outputFill = 0;       // every byte of the output world before the effect renders
    std::uint64_t maxOutputBytes = 0;  // a larger output world is refused; 0: no limit
    PF_LRect hostResultRect{};         // what the host's pre-render output holds beforehand
};

struct FrameResult {
    PF_Err preRender = PF_Err_NONE;
    PF_Err render = PF_Err_NONE;
    PF_LRect resultRect{};  // what the effect reported in pre-render
    PF_LRect maxResultRect{};
    A_long preRenderFlags = 0;
    std::unique_ptr<HostWorld> output;  // origin = the result rectangle's top-left
    // Why the host made no output world for the rectangle the effect asked for (too large
    // for its records, for memory or for maxOutputBytes); smart render was not sent.
    std::string outputRefused;
};

class Host;
class HostFrame;

// What a command's effect_ref leads our callbacks to: the host, and the frame the command
// belongs to (none for commands outside a frame).
struct HostCall {
    Host* host;
    HostFrame* frame;
};

// Our host. Global setup, parameter setup and global setdown come from one thread and
// overlap nothing, as in the compositing host; frames (RenderFrame, or HostFrame for
// frames in flight together) may then render on several threads at once. While frames
// render, the parameters, refusals and faults below stay as they are: set them between
// frames. A module that does not declare threaded rendering
// (PF_OutFlag2_SUPPORTS_THREADED_RENDERING) is entered by one thread at a time, as the
// compositing host does with such effects.
class Host {
public:
    explicit Host(PluginModule& module);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Sends one command with the host's own records; returns the entry point's result.
    PF_Err Send(A_long selector, void* extra = nullptr);

    PF_Err GlobalSetup() { return Send(PF_Cmd_GLOBAL_SETUP); }
    PF_Err ParamsSetup() { return Send(PF_Cmd_PARAMS_SETUP); }
    PF_Err GlobalSetdown() { return Send(PF_Cmd_GLOBAL_SETDOWN); }
    // Sends the about command with an empty message and returns what the module wrote.
    PF_Err About(std::string& text);

    // The checks the compositing host makes before it lists an effect; on a mismatch it
    // refuses the module, and so do we. After global setup: the version and both flag words
    // the module answered are the ones its property list states (a module without one, the
    // native build, has nothing to hold them against). After parameter setup: num_params
    // counts the parameters the module added and the input layer. False with the reason in
    // `error` on a mismatch.
    bool VerifyGlobalSetup(std::string& error) const;
    bool VerifyParamsSetup(std::string& error) const;

    // True when the module declared at global setup that frames may render on several
    // threads at once; otherwise the host lets one thread at a time into it.
    bool RendersThreaded() const { return threaded_; }

    // The parameters the module declared at its last parameter setup, with the values
    // checkouts return. Checkouts of several frames read it at once; change it between
    // frames only.
    ParamStore& Params() { return params_; }
    // Checkouts of this index fail and leave the definition as the module passed it.
    void WithholdParam(A_long index) { withheldParam_ = index; }

    // Every parameter checkout the module made in the last frame RenderFrame rendered and
    // in commands outside frames since (or since the log was cleared), with the time it
    // asked for.
    struct Checkout {
        A_long index;
        A_long time;
        A_long step;
        A_u_long scale;
        PF_ParamDef delivered;  // what the module received
    };
    std::vector<Checkout>& CheckoutLog() { return checkoutLog_; }

    // Every layer checkout of the last frame RenderFrame rendered, in smart pre-render.
    struct LayerCheckout {
        A_long index;
        A_long checkoutId;
        PF_RenderRequest request;
    };
    const std::vector<LayerCheckout>& LayerCheckoutLog() const { return layerCheckouts_; }

    PF_InData& InData() { return inData_; }
    PF_OutData& OutData() { return outData_; }

    // Smart pre-render then smart render of one frame; the output buffer takes the size
    // and origin of the rectangle the effect reported. Each call has its own command
    // records: calls on several threads render their frames at the same time.
    FrameResult RenderFrame(const FrameRequest& request);
    // The host refuses this checkout (error PF_Err_BAD_CALLBACK_PARAM) from now on.
    void RefuseCheckout(HostCheckout checkout, bool refuse = true);
    // The host hands out no pixels for this layer (InputPixels or MaskPixels), without
    // an error, as for a layer that is not there.
    void OmitPixels(HostCheckout layer, bool omit = true);
    // The parameter index of the "Layer Mask" layer, set by the caller once known.
    void SetMaskParamIndex(A_long index) { maskParamIndex_ = index; }

    // The next call of the host's handle allocator suffers `fault`.
    void InjectFault(HostFault fault) { pendingFault_ = fault; }
    // When set, the handle allocator returns no handle.
    void RefuseHandles(bool refuse) { refuseHandles_ = refuse; }
    // Handles the module holds right now.
    int LiveHandles() const { return liveHandles_; }

private:
    friend class HostFrame;

    // Sends a command with the given records, on this thread.
    PF_Err Call(A_long selector, PF_InData& in, PF_OutData& out, void* extra);

    static PF_Handle PF_CALLBACK NewHandle(std::uint64_t size);
    static void PF_CALLBACK DisposeHandle(PF_Handle handle);
    static void* PF_CALLBACK LockHandle(PF_Handle handle);
    static void PF_CALLBACK UnlockHandle(PF_Handle handle);
    static A_char* PF_CALLBACK CopyString(A_char* dest, const A_char* src);
    static PF_Err PF_CALLBACK AddParam(PF_ProgPtr effect_ref, A_long index, PF_ParamDef* def);
    static PF_Err PF_CALLBACK CheckoutParam(PF_ProgPtr effect_ref, A_long index, A_long what_time,
                                            A_long time_step, A_u_long time_scale,
                                            PF_ParamDef* param);
    static PF_Err PF_CALLBACK CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param);
    static PF_Err PF_CALLBACK CheckoutLayer(PF_ProgPtr effect_ref, A_long index, A_long checkout_id,
                                            const PF_RenderRequest* req, A_long what_time,
                                            A_long time_step, A_u_long time_scale,
                                            PF_CheckoutResult* result);
    static PF_Err PF_CALLBACK CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id,
                                                  PF_EffectWorld** pixels);
    static PF_Err PF_CALLBACK CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id);
    static PF_Err PF_CALLBACK CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output);

    // The layer a parameter index refers to in `frame`, if any.
    const HostWorld* LayerOf(const FrameRequest& frame, A_long index) const;
    bool Refuses(HostCheckout checkout) const;
    bool Omits(HostCheckout layer) const;

    void SufferPendingFault();

    PluginModule& module_;
    HostCall call_{this, nullptr};
    PF_InData inData_{};
    PF_OutData outData_{};
    PF_UtilCallbacks utils_{};
    ParamStore params_;
    A_long withheldParam_ = -1;
    std::vector<Checkout> checkoutLog_;
    A_long maskParamIndex_ = -1;
    std::atomic<unsigned> refused_{0};
    std::atomic<unsigned> omitted_{0};
    std::vector<LayerCheckout> layerCheckouts_;
    bool threaded_ = false;  // set at global setup, which overlaps nothing
    std::mutex serial_;      // one thread at a time in a module that is not threaded
    std::atomic<HostFault> pendingFault_{HostFault::None};
    std::atomic<bool> refuseHandles_{false};
    std::atomic<int> liveHandles_{0};
};

// One frame on its way through the module, with its own command records, layer
// checkouts, parameter checkout log and output world: several frames in flight at once
// keep their states apart. Smart pre-render and smart render may be sent from different
// threads, one after the other.
class HostFrame {
public:
    // `request` and the worlds it names must outlive the frame.
    HostFrame(Host& host, const FrameRequest& request);
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    // Sends smart pre-render and measures the output world the effect asked for: the
    // result says why the host would not make it, if it would not.
    void PreRender();
    // True after a pre-render that succeeded and asked for an output world the host makes.
    bool ReadyToRender() const;
    // The bytes of that output world.
    std::uint64_t OutputBytes() const { return outputBytes_; }
    // Makes the output world and sends smart render.
    void Render();

    FrameResult& Result() { return result_; }
    std::vector<Host::Checkout>& CheckoutLog() { return checkoutLog_; }
    std::vector<Host::LayerCheckout>& LayerCheckoutLog() { return layerCheckouts_; }

private:
    friend class Host;

    Host& host_;
    const FrameRequest& request_;
    HostCall call_;
    PF_InData inData_;
    PF_OutData outData_;
    PF_RenderRequest outputRequest_{};
    std::vector<Host::LayerCheckout> layerCheckouts_;
    std::vector<Host::Checkout> checkoutLog_;
    A_long outputWidth_ = 0;
    A_long outputHeight_ = 0;
    std::uint64_t outputBytes_ = 0;
    HostWorld* outputWorld_ = nullptr;  // while smart render runs
    FrameResult result_;
};

}  // namespace quivera
