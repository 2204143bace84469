// The effect linked into a fuzz target, after global and parameter setup, as a host holds
// it between calls: set up on first use, once per process, and set down at exit, before
// the leak checker looks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/host.h"

namespace quivera {

extern "C" PF_Err PluginMain(A_long selector, PF_InData* in_data, PF_OutData* out_data,
                             PF_ParamList params, PF_LayerDef* output, void* extra);

inline Host& FuzzedEffectHost() {
    struct Effect {
        PluginModule module;
        std::unique_ptr<Host> host;

        Effect() {
            module.Adopt(&PluginMain);
            host = std::make_unique<Host>(module);
            if (host->GlobalSetup() != PF_Err_NONE || host->ParamsSetup() != PF_Err_NONE) {
                std::fprintf(stderr, "fuzz target: the effect cannot be set up\n");
                std::abort();
            }
        }
        ~Effect() { host->GlobalSetdown(); }
    };
    static std::unique_ptr<Effect> effect;
    if (!effect) {
        effect = std::make_unique<Effect>();
        std::atexit([] { effect.reset(); });
    }
    return *effect->host;
}

}  // namespace quivera
