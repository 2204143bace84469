// The heat-haze effect.
#pragma once

#include "effect/render/frame_context.h"
#include "effect/shell/ae_plugin.h"

namespace quivera {

class AePluginConnection final : public AePlugin {
public:
    AePluginConnection();

    void OnGlobalSetup(CommandContext& ctx) override;
    void OnGlobalSetdown(CommandContext& ctx) override;
    void OnParamsSetup(CommandContext& ctx) override;
    void OnUpdateParamsUi(CommandContext& ctx) override;
    void OnRender(CommandContext& ctx) override;
    void OnPreRender(CommandContext& ctx, PF_CheckoutResult& inputResult) override;
    void OnEvent(CommandContext& ctx) override;
    void OnAudioRender(CommandContext& ctx) override;

protected:
    FrameContext& Frame() override { return frame_; }

private:
    FrameContext frame_;
};

}  // namespace quivera
