// The heat-haze effect. It holds no data: the frame being rendered reaches OnRender as an
// argument, so frames rendered at once on several threads share nothing here.
#pragma once

#include "effect/render/frame_context.h"
#include "effect/shell/ae_plugin.h"

namespace quivera {

class AePluginConnection final : public AePlugin {
public:
    void OnGlobalSetup(CommandContext& ctx) override;
    void OnGlobalSetdown(CommandContext& ctx) override;
    void OnParamsSetup(CommandContext& ctx) override;
    void OnUpdateParamsUi(CommandContext& ctx) override;
    void OnRender(CommandContext& ctx, const FrameContext& frame) override;
    void OnPreRender(CommandContext& ctx, PF_CheckoutResult& inputResult) override;
    void OnEvent(CommandContext& ctx) override;
    void OnAudioRender(CommandContext& ctx) override;
};

}  // namespace quivera
