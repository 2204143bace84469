// The smart pre-render and smart render drivers: what the effect asks of the host for a
// frame and how the frame's buffers reach the renderer.
#include "ae_plugin.h"
#include "../render/frame_context.h"
#include "host/host_layer.h"

void AePlugin::SmartPreRender(CommandContext& ctx) {
    if (!host::HasPreRender(ctx)) return;
    PF_CheckoutResult local{};
    OnPreRender(ctx, local);
    (void)local;
}

void AePlugin::SmartRender(CommandContext& ctx) {
    if (!host::HasSmartRender(ctx)) return;
    (void)Frame();
}
