// Reads every parameter at the command's current time into the renderer's units.
#pragma once

#include "../render/render_settings.h"
#include "command_context.h"

RenderSettings ReadRenderSettings(CommandContext& ctx);
