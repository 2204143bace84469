#include "quivera_render.h"

#include <cstdio>
#include <string>

#include "host.h"
#include "plugin_module.h"

namespace {

constexpr char kUsage[] =
    "quivera-render: renders the Quivera heat-haze effect through the real plug-in module.\n"
    "\n"
    "Usage:\n"
    "  quivera-render [--plugin PATH] --about\n"
    "  quivera-render [--plugin PATH] --list-params [--param \"NAME=VALUE\" ...]\n"
    "  quivera-render [--plugin PATH] --inject-host-fault KIND\n"
    "\n"
    "Options:\n"
    "  --plugin PATH            plug-in module to load (default: the module beside this program)\n"
    "  --about                  print the effect's about text\n"
    "  --list-params            print every parameter the effect declares (index, identifier,\n"
    "                           name, kind, ranges, default, precision, flags, choices) and the\n"
    "                           final parameter count\n"
    "  --param \"NAME=VALUE\"     set a parameter by its display name, e.g.\n"
    "                           --param \"Distortion Amount=20\" --param \"Noise Pattern=Smoke\".\n"
    "                           VALUE: a number for sliders and angles (degrees), x,y for\n"
    "                           \"Noise Offset\", on or off for check boxes, a choice name or its\n"
    "                           number (from 1) for popups. Unknown names, values of the wrong\n"
    "                           kind and values outside the valid range are refused (exit 2).\n"
    "  --inject-host-fault KIND make a host callback fail while the module runs global setup,\n"
    "                           print that command's result, then drive the module on as usual.\n"
    "                           KIND: access-violation (the callback touches memory it does\n"
    "                           not own), exception (the callback throws a C++ exception),\n"
    "                           handled (the callback faults and handles that itself)\n"
    "  --help                   print this text\n"
    "\n"
    "Exit codes: 0 success, 1 a command of the module failed, 2 bad command line,\n"
    "3 the module cannot be loaded.\n";

struct Options {
    std::string plugin;
    bool about = false;
    bool listParams = false;
    std::vector<std::string> params;
    bool help = false;
    HostFault fault = HostFault::None;
};

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "quivera-render: %s\n", message.c_str());
    return code;
}

bool Parse(const std::vector<std::string>& args, Options& options, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--about") {
            options.about = true;
        } else if (a == "--list-params") {
            options.listParams = true;
        } else if (a == "--param") {
            std::string assignment;
            if (!value(assignment)) return false;
            if (assignment.find('=') == std::string::npos) {
                error = "--param needs NAME=VALUE, not '" + assignment + "'";
                return false;
            }
            options.params.push_back(assignment);
        } else if (a == "--plugin") {
            if (!value(options.plugin)) return false;
        } else if (a == "--inject-host-fault") {
            std::string kind;
            if (!value(kind)) return false;
            if (!ParseHostFault(kind, options.fault)) {
                error = "unknown fault '" + kind + "' (access-violation, exception or handled)";
                return false;
            }
        } else {
            error = "unknown option '" + a + "' (see --help)";
            return false;
        }
    }
    return true;
}

void Report(const char* command, PF_Err result) {
    std::printf("%s: result %ld\n", command, static_cast<long>(result));
    std::fflush(stdout);
}

int InjectFault(Host& host, HostFault fault) {
    host.InjectFault(fault);
    const PF_Err faulted = host.GlobalSetup();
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
    return setup == PF_Err_NONE && params == PF_Err_NONE && setdown == PF_Err_NONE ? 0 : 1;
}

}  // namespace

int RunQuiveraRender(const std::vector<std::string>& args) {
    Options options;
    std::string error;
    if (!Parse(args, options, error)) return Fail(2, error);
    if (options.help || args.empty()) {
        std::fputs(kUsage, stdout);
        return options.help ? 0 : 2;
    }

    PluginModule module;
    const std::string path = options.plugin.empty() ? PluginModule::DefaultPath() : options.plugin;
    if (!module.Load(path, error)) return Fail(3, error);
    Host host(module);

    if (options.fault != HostFault::None) return InjectFault(host, options.fault);

    if (host.GlobalSetup() != PF_Err_NONE) return Fail(1, "global setup failed");
    if (host.ParamsSetup() != PF_Err_NONE) {
        host.GlobalSetdown();
        return Fail(1, "parameter setup failed");
    }
    for (const std::string& assignment : options.params) {
        const auto equals = assignment.find('=');
        if (!host.Params().SetFromText(assignment.substr(0, equals), assignment.substr(equals + 1),
                                       error)) {
            host.GlobalSetdown();
            return Fail(2, error);
        }
    }

    int exitCode = 0;
    if (options.listParams) std::fputs(host.Params().Listing(host.OutData().num_params).c_str(), stdout);
    if (options.about) {
        std::string text;
        if (host.About(text) != PF_Err_NONE) exitCode = Fail(1, "about failed");
        std::printf("%s\n", text.c_str());
    }
    if (host.GlobalSetdown() != PF_Err_NONE) exitCode = Fail(1, "global setdown failed");
    return exitCode;
}
