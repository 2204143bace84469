#include "ae_plugin.h"

#include <cstdio>

#include "effect_identity.h"
#include "host/host_layer.h"

PF_Err AePlugin::Dispatch(CommandContext& ctx, A_long selector) {
    switch (selector) {
        case PF_Cmd_ABOUT:
            About(ctx);
            break;
        case PF_Cmd_GLOBAL_SETUP:
            GlobalSetup(ctx);
            break;
        case PF_Cmd_GLOBAL_SETDOWN:
            OnGlobalSetdown(ctx);
            break;
        case PF_Cmd_PARAMS_SETUP:
            ParamsSetup(ctx);
            break;
        case PF_Cmd_UPDATE_PARAMS_UI:
            OnUpdateParamsUi(ctx);
            break;
        case PF_Cmd_EVENT:
            OnEvent(ctx);
            break;
        case PF_Cmd_AUDIO_RENDER:
            OnAudioRender(ctx);
            break;
        case PF_Cmd_SMART_PRE_RENDER:
            SmartPreRender(ctx);
            break;
        case PF_Cmd_SMART_RENDER:
            SmartRender(ctx);
            break;
        default:
            break;
    }
    return ctx.err;
}

void AePlugin::About(CommandContext& ctx) {
    char text[PF_MAX_EFFECT_MSG_LEN + 1];
    std::snprintf(text, sizeof text, "%s v%d.%d.%d\n\n%s\n\n%s", effect::kName,
                  effect::kVersionMajor, effect::kVersionMinor, effect::kVersionBuild,
                  effect::kWebAddress, effect::kNotice);
    host::AppendReturnMessage(ctx, text);
}

void AePlugin::GlobalSetup(CommandContext& ctx) {
    host::SetGlobalSetupResults(ctx, effect::kPackedVersion, effect::kOutFlags, effect::kOutFlags2);
    std::fprintf(stderr, "## %s %d.%d.%d", effect::kName, effect::kVersionMajor,
                 effect::kVersionMinor, effect::kVersionBuild);
    std::fflush(stderr);
    OnGlobalSetup(ctx);
}

void AePlugin::ParamsSetup(CommandContext& ctx) {
    host::SetNumParams(ctx, 0);
    OnParamsSetup(ctx);
    host::SetNumParams(ctx, host::NumParams(ctx) + 1);  // the input layer, parameter 0
}
