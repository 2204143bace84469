/*
 * Parses the command line, loads the plugin module and drives a Host through global setup,
 * parameter setup and global setdown, or through a fault-injection run when a host fault is asked
 * for. Failures travel as a Failure holding an exit code and message, with each stage wrapped in
 * RunStep. Run verifies global setup before DriveEffect and sends global setdown after a
 * successful setup whether DriveEffect succeeds or not. RunQuiveraRender turns the outcome into
 * the exit code and handles interruption.
 */
#include "cli/quivera_render.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/failure.h"
#include "cli/host.h"
#include "cli/interruption.h"
#include "cli/options.h"
#include "cli/plugin_module.h"
#include "cli/render_shot.h"
#include "cli/usage.h"

namespace quivera {

namespace {

// Prints a command's PF_Err as a long and flushes, so the result line appears before any output
// the module makes next.
void Report(const char* command, PF_Err result) {
    std::printf("%s: result %ld\n", command, static_cast<long>(result));
    std::fflush(stdout);
}

// The faulted setup's result is only printed; the exit code depends on the setup that follows,
// parameter setup and setdown, and is success only when all three return PF_Err_NONE.
ExitCode InjectFault(Host& host, HostFault fault) {
    host.InjectFault(fault);
    const PF_Err faulted = host.GlobalSetup();
    NoteLineLeftOpen();
    std::printf("global setup with %s host fault: result %ld\n", HostFaultName(fault),
                static_cast<long>(faulted));
    std::fflush(stdout);
    // The module must go on answering as if nothing had happened.
    const PF_Err setup = faulted == PF_Err_NONE ? PF_Err_NONE : host.GlobalSetup();
    Report("global setup", setup);
    const PF_Err params = host.ParamsSetup();
    Report("params setup", params);
    const PF_Err setdown = host.GlobalSetdown();
    Report("global setdown", setdown);
    return setup == PF_Err_NONE && params == PF_Err_NONE && setdown == PF_Err_NONE
               ? ExitCode::kSuccess
               : ExitCode::kEffectFailed;
}

// Everything between global setup and setdown: the checks the compositing host makes,
// the parameters, and what the options ask for.
bool DriveEffect(Host& host, const Options& options, const std::string& path, Failure& failure) {
    std::string error;
    if (host.ParamsSetup() != PF_Err_NONE)
        return Fail(failure, ExitCode::kEffectFailed, "parameter setup failed");
    if (!host.VerifyParamsSetup(error))
        return Fail(failure, ExitCode::kModuleRefused, "refused " + path + ": " + error);
    for (const std::string& assignment : options.params) {
        // Only the first '=' splits: "a=b=c" gives the name "a" and the value "b=c".
        const auto equals = assignment.find('=');
        if (!host.Params().SetFromText(assignment.substr(0, equals), assignment.substr(equals + 1),
                                       error))
            return Fail(failure, ExitCode::kBadCommandLine, error);
    }
    if (options.listParams)
        std::fputs(host.Params().Listing(host.OutData().num_params).c_str(), stdout);
    if (options.about) {
        std::string text;
        const PF_Err result = host.About(text);
        std::printf("%s\n", text.c_str());
        if (result != PF_Err_NONE) return Fail(failure, ExitCode::kEffectFailed, "about failed");
    }
    // Without an input, the run ends successfully after the checks, assignments and listings.
    return options.input.empty() || RenderShot(host, options, failure);
}

// Loads the module and drives it from global setup to global setdown.
bool Run(const std::vector<std::string>& args, ExitCode& code, Failure& failure) {
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) return Fail(failure, ExitCode::kBadCommandLine, error);
    // A bare command prints usage and fails with the bad-command-line code, while --help prints
    // usage and succeeds.
    if (options.help || args.empty()) {
        PrintUsage();
        code = options.help ? ExitCode::kSuccess : ExitCode::kBadCommandLine;
        return true;
    }

    PluginModule module;
    const std::string path = options.plugin.empty() ? PluginModule::DefaultPath() : options.plugin;
    if (!module.Load(path, error)) return Fail(failure, ExitCode::kModuleRefused, error);
    Host host(module);

    // A fault run replaces the normal run. Its outcome goes out through `code` with true, so no
    // failure message is printed for it.
    if (options.fault != HostFault::None) {
        code = InjectFault(host, options.fault);
        return true;
    }
    return RunStep(ExitCode::kEffectFailed, "the effect", failure, [&] {
        const PF_Err setup = host.GlobalSetup();
        NoteLineLeftOpen();  // the module's banner has no line end
        if (setup != PF_Err_NONE)
            return Fail(failure, ExitCode::kEffectFailed, "global setup failed");
        if (!host.VerifyGlobalSetup(error)) {
            host.GlobalSetdown();  // the refusal is what we report, whatever this returns
            return Fail(failure, ExitCode::kModuleRefused, "refused " + path + ": " + error);
        }
        // DriveEffect fails into its own Failure, so its message is printed and its code kept
        // while global setdown still runs and true is returned.
        Failure driving;
        if (!DriveEffect(host, options, path, driving)) {
            PrintMessage(driving.message);  // as it happens, before global setdown
            code = driving.code;
        }
        // A setdown failure is reported only when nothing before it failed, since `code` still
        // holds its starting kSuccess.
        if (host.GlobalSetdown() != PF_Err_NONE && code == ExitCode::kSuccess)
            return Fail(failure, ExitCode::kEffectFailed, "global setdown failed");
        return true;
    });
}

}  // namespace

// Parses into a throwaway Options, so nothing is loaded or run.
bool CheckCommandLine(const std::vector<std::string>& args, std::string& error) {
    Options options;
    return ParseOptions(args, options, error);
}

int RunQuiveraRender(const std::vector<std::string>& args) {
    CatchInterruptions();
    ExitCode code = ExitCode::kSuccess;
    Failure failure;
    const bool ran = RunStep(ExitCode::kEffectFailed, "quivera-render", failure,
                             [&] { return Run(args, code, failure); });
    // Whatever failed on the way out of an interruption was the interruption: by now
    // every temporary file is gone and ffmpeg has ended.
    if (Interrupted()) {
        // The failure met while unwinding from the interruption is printed, but the exit code
        // handed on is the interruption's.
        if (!ran) PrintMessage(failure.message);
        EndInterrupted(ToInt(ExitCode::kInterrupted));
    }
    // Without a failure, the code is the one Run set, which may come from usage, a fault run or
    // DriveEffect.
    if (!ran) {
        PrintMessage(failure.message);
        return ToInt(failure.code);
    }
    return ToInt(code);
}

}  // namespace quivera
