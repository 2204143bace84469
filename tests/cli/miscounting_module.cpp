// A plug-in module that declares one parameter but reports two (and the input layer) after
// parameter setup. Everything else about it is right, its property list included: a host
// that checks what the compositing host checks refuses it for the count alone.
#include <cstring>

#include "effect/shell/ae/ae_host.h"
#include "effect_identity.h"

#ifdef _WIN32
#define MODULE_EXPORT __declspec(dllexport)
#else
#define MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" MODULE_EXPORT PF_Err PluginMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                           PF_ParamList, PF_LayerDef*, void*) {
    if (!in_data || !out_data) return PF_Err_BAD_CALLBACK_PARAM;
    switch (cmd) {
        case PF_Cmd_GLOBAL_SETUP:
            out_data->my_version =
                PF_VERSION(quivera::identity::kVersionMajor, quivera::identity::kVersionMinor, 0,
                           PF_Stage_DEVELOP, quivera::identity::kVersionBuild);
            out_data->out_flags = static_cast<PF_OutFlags>(quivera::identity::kOutFlags);
            out_data->out_flags2 = static_cast<PF_OutFlags2>(quivera::identity::kOutFlags2);
            return PF_Err_NONE;
        case PF_Cmd_PARAMS_SETUP: {
            PF_ParamDef def;
            std::memset(&def, 0, sizeof def);
            def.param_type = PF_Param_FLOAT_SLIDER;
            std::strcpy(def.name, "Amount");
            def.uu.id = 1;
            def.u.fs_d.valid_max = def.u.fs_d.slider_max = 1;
            const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
            out_data->num_params = 3;  // one parameter and the input layer make 2
            return err;
        }
        default:
            return PF_Err_NONE;
    }
}
