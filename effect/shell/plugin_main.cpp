// The module's entry point: every host command arrives here, runs under the crash guard
// and reaches the one effect object kept in the host's global-data handle.
#include <memory>

#include "common/crashreport/guard.h"
#include "effect/render/schedule/band_scheduler.h"
#include "effect/shell/ae/host_layer.h"
#include "effect/shell/ae_plugin_connection.h"

#ifdef _WIN32
#define QUIVERA_EXPORT __declspec(dllexport)
#else
#define QUIVERA_EXPORT __attribute__((visibility("default")))
#endif

namespace quivera {
namespace {

struct Command {
    A_long selector;
    CommandContext ctx;
    PF_Err result;
};

void RunCommand(Command& command) {
    CommandContext& ctx = command.ctx;
    // Without both records there is nothing a command could read or answer.
    if (!ctx.in_data || !ctx.out_data) return;

    if (command.selector == PF_Cmd_GLOBAL_SETUP) {
        // The object before the handle: running out of memory for either leaves nothing
        // of ours behind.
        auto created = std::make_unique<AePluginConnection>();
        if (!ae::CreateGlobalDataHandle(ctx)) {
            command.result = PF_Err_OUT_OF_MEMORY;
            return;
        }
        ae::SetGlobalObject(ctx, created.release());  // the handle owns it until setdown
    }

    auto* object = static_cast<AePlugin*>(ae::GlobalObject(ctx));
    // The comparison is unsigned: negative selectors are out of range too. Selectors
    // after smart render (private and GPU commands) are not dispatched.
    if (static_cast<A_u_long>(command.selector) <= static_cast<A_u_long>(PF_Cmd_SMART_RENDER)) {
        if (object)
            command.result = object->Dispatch(ctx, command.selector);
        else if (command.selector == PF_Cmd_ABOUT)
            AePlugin::About(ctx);
    }

    if (command.selector == PF_Cmd_GLOBAL_SETDOWN) {
        delete object;
        ae::DisposeGlobalDataHandle(ctx);
        // The host's last command before it unloads us: the worker threads end here,
        // outside the loader, where waiting for them cannot deadlock.
        ShutdownWorkerPool();
    }
}

}  // namespace

// Every command, guarded: what the exported entry point below returns.
PF_Err RunPluginMain(A_long selector, PF_InData* in_data, PF_OutData* out_data, PF_ParamList params,
                     PF_LayerDef* /*output*/, void* extra) {
    Command command{selector, CommandContext{in_data, out_data, params, extra, PF_Err_NONE},
                    PF_Err_NONE};
    // This command's own count of guarded endings, its work items' included: other
    // commands may be running on other threads at the same time, each with its own.
    GuardEndingTally endings;
    const GuardEndingScope scope(&endings);
    switch (RunGuardedWithOutcome([&command] { RunCommand(command); })) {
        case GuardOutcome::kCompleted: {
            // A work item that ran out of memory fails its frame as a fault does; when
            // nothing else failed, the host hears out of memory, as from the command itself.
            const GuardEndings counted = endings.Counts();
            if (command.result == PF_Err_INTERNAL_STRUCT_DAMAGED && counted.outOfMemory != 0 &&
                counted.faults == 0)
                return PF_Err_OUT_OF_MEMORY;
            return command.result;
        }
        case GuardOutcome::kOutOfMemory:
            // The host's answer to this is to free memory (caches) and try again; every
            // buffer of ours went back on the way out.
            return PF_Err_OUT_OF_MEMORY;
        case GuardOutcome::kFault:
            break;
    }
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

}  // namespace quivera

extern "C" QUIVERA_EXPORT PF_Err PluginMain(A_long selector, PF_InData* in_data,
                                            PF_OutData* out_data, PF_ParamList params,
                                            PF_LayerDef* output, void* extra) {
    return quivera::RunPluginMain(selector, in_data, out_data, params, output, extra);
}
