#include "effect/shell/ae_plugin.h"

#include <cstdio>

#include "effect/shell/ae/host_layer.h"
#include "effect_identity.h"

namespace quivera {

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
    std::snprintf(text, sizeof text, "%s v%d.%d.%d\n\n%s\n\n%s", identity::kName,
                  identity::kVersionMajor, identity::kVersionMinor, identity::kVersionBuild,
                  identity::kWebAddress, identity::kNotice);
    ae::AppendReturnMessage(ctx, text);
}

namespace {

// The identity table states the flag words as numbers (its property list carries them);
// these are the host's flags the effect means by them. The output changes with time even
// when no parameter does (the noise evolves). Not pixel-independent: every output pixel
// reads pixels around it (displacement taps, blur boxes), so a host must not hand it
// rows it does not care about (field rendering) filled with garbage.
constexpr A_long kOutFlags =
    PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_I_EXPAND_BUFFER | PF_OutFlag_NON_PARAM_VARY;
constexpr A_long kOutFlags2Common =
    PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_SMART_RENDER |
    PF_OutFlag2_REVEALS_ZERO_ALPHA | PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG;
// Frames may be pre-rendered and rendered on several threads at once: the frame's state
// travels with each command and the process-wide state is read-only while rendering. The
// 32-bit build's hosts predate the flag and keep their flags as they were.
constexpr A_long kOutFlags2Win64 = kOutFlags2Common | PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
constexpr A_long kOutFlags2Win32 = kOutFlags2Common;
constexpr A_long kOutFlags2 = sizeof(void*) == 8 ? kOutFlags2Win64 : kOutFlags2Win32;
static_assert(static_cast<unsigned long>(kOutFlags) == identity::kOutFlags,
              "the identity table's out_flags are these flags");
static_assert(static_cast<unsigned long>(kOutFlags2Win64) == identity::kOutFlags2Win64 &&
                  static_cast<unsigned long>(kOutFlags2Win32) == identity::kOutFlags2Win32,
              "the identity table's out_flags2 are these flags");
// The host honours threaded rendering only from effect interface 13.25 on.
static_assert(identity::kSpecVersionWin64.major > 13 || (identity::kSpecVersionWin64.major == 13 &&
                                                         identity::kSpecVersionWin64.minor >= 25),
              "threaded rendering needs a property list of 13.25 or later");

constexpr A_u_long kPackedVersion = PF_VERSION(identity::kVersionMajor, identity::kVersionMinor, 0,
                                               PF_Stage_DEVELOP, identity::kVersionBuild);

}  // namespace

void AePlugin::GlobalSetup(CommandContext& ctx) {
    ae::SetGlobalSetupResults(ctx, kPackedVersion, kOutFlags, kOutFlags2);
    std::fprintf(stderr, "## %s %d.%d.%d", identity::kName, identity::kVersionMajor,
                 identity::kVersionMinor, identity::kVersionBuild);
    std::fflush(stderr);
    OnGlobalSetup(ctx);
}

void AePlugin::ParamsSetup(CommandContext& ctx) {
    ae::SetNumParams(ctx, 0);
    OnParamsSetup(ctx);
    ae::SetNumParams(ctx, ae::NumParams(ctx) + 1);  // the input layer, parameter 0
}

}  // namespace quivera
