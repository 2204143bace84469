#include "effect/shell/ae_plugin_connection.h"

#include "effect/shell/params.h"

namespace quivera {

AePluginConnection::AePluginConnection() {
    frame_.input.width = frame_.input.height = 0;
    frame_.output.width = frame_.output.height = 0;
    frame_.downsample_x_divisor = frame_.downsample_y_divisor = 0;
    frame_.output_origin_x = frame_.output_origin_y = 0;
}

void AePluginConnection::OnGlobalSetup(CommandContext&) {}
void AePluginConnection::OnGlobalSetdown(CommandContext&) {}
void AePluginConnection::OnParamsSetup(CommandContext& ctx) {
    DeclareParameters(ctx);
}
void AePluginConnection::OnUpdateParamsUi(CommandContext&) {}
void AePluginConnection::OnEvent(CommandContext&) {}
void AePluginConnection::OnAudioRender(CommandContext&) {}

}  // namespace quivera
