/*
 * Defines frame handlers of the connection whose bodies do nothing.
 */
#include "ae_plugin_connection.h"

void AePluginConnection::OnPreRender(CommandContext&, PF_CheckoutResult&) {}
void AePluginConnection::OnRender(CommandContext&) {}
