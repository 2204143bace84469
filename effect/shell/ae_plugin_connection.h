// The heat-haze effect.
#pragma once

#include "../render/frame_context.h"
#include "ae_plugin.h"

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
