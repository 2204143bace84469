/*
 * Answers the host's setup, update, event and audio commands by doing nothing, except parameter
 * setup, which declares every parameter through the table-driven declaration.
 */
#include "effect/shell/ae_plugin_connection.h"

#include "effect/shell/params.h"

namespace quivera {

void AePluginConnection::OnGlobalSetup(CommandContext&) {}
void AePluginConnection::OnGlobalSetdown(CommandContext&) {}
void AePluginConnection::OnParamsSetup(CommandContext& ctx) {
    DeclareParameters(ctx);
}
void AePluginConnection::OnUpdateParamsUi(CommandContext&) {}
void AePluginConnection::OnEvent(CommandContext&) {}
void AePluginConnection::OnAudioRender(CommandContext&) {}

}  // namespace quivera
