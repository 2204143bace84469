// The record every effect operation receives for one host command.
#pragma once

#include "effect/shell/ae/ae_host.h"

namespace quivera {

struct CommandContext {
    PF_InData* in_data;
    PF_OutData* out_data;
    PF_ParamList params;  // as the host passed it; values are checked out by identifier
    void* extra;          // PF_PreRenderExtra or PF_SmartRenderExtra for the smart commands
    PF_Err err;           // host error code of the command, 0 until an operation stores one
};

}  // namespace quivera
