// The effect object and the dispatch of host commands to its operations.
#pragma once

#include "effect/shell/command_context.h"

namespace quivera {

struct FrameContext;

// The abstract effect: one virtual operation per host command it answers. The
// non-virtual handlers prepare what those operations need.
//
// The object is shared by every command the module receives, and the host may send smart
// pre-render and smart render on several threads at once: what belongs to one frame
// travels as an argument (the CommandContext, the FrameContext), never in the object.
class AePlugin {
public:
    virtual ~AePlugin() = default;

    virtual void OnGlobalSetup(CommandContext& ctx) = 0;
    virtual void OnGlobalSetdown(CommandContext& ctx) = 0;
    virtual void OnParamsSetup(CommandContext& ctx) = 0;
    virtual void OnUpdateParamsUi(CommandContext& ctx) = 0;
    // Called by the smart-render driver once the input and output buffers are checked
    // out; `frame` describes them and lives until the call returns.
    virtual void OnRender(CommandContext& ctx, const FrameContext& frame) = 0;
    virtual void OnPreRender(CommandContext& ctx, PF_CheckoutResult& inputResult) = 0;
    virtual void OnEvent(CommandContext& ctx) = 0;
    // Reserved operations that no command reaches.
    virtual PF_Err OnReserved1(CommandContext&) { return PF_Err_NONE; }
    virtual void OnReserved2(CommandContext&) {}
    virtual PF_Err OnReserved3(CommandContext&) { return PF_Err_NONE; }
    virtual PF_Err OnReserved4(CommandContext&) { return PF_Err_NONE; }
    virtual void OnAudioRender(CommandContext& ctx) = 0;

    // Routes a command selector from 0 to 24 to its operation; returns the context's err.
    PF_Err Dispatch(CommandContext& ctx, A_long selector);

    // Appends the about text to the host's message. Needs no object, so the entry point
    // also answers the about command before global setup.
    static void About(CommandContext& ctx);

private:
    void GlobalSetup(CommandContext& ctx);
    void ParamsSetup(CommandContext& ctx);
    void SmartPreRender(CommandContext& ctx);
    void SmartRender(CommandContext& ctx);
};

}  // namespace quivera
