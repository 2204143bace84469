// Reads every parameter at the command's current time into the renderer's units.
#pragma once

#include "effect/render/render_settings.h"
#include "effect/shell/command_context.h"

namespace quivera {

RenderSettings ReadRenderSettings(CommandContext& ctx);

}  // namespace quivera
