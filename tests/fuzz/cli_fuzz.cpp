// The quivera-render command line and the parameter values it sets: arguments are the
// input's zero-separated strings. Every line must be accepted or refused with a reason,
// and every "--param NAME=VALUE" reaches the effect's parameters as the tool would set
// it (the effect is linked in and set up once).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/host.h"
#include "cli/quivera_render.h"
#include "tests/fuzz/fuzz_effect.h"

namespace quivera {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "cli_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size && args.size() <= 32; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    std::string error;
    if (!CheckCommandLine(args, error) && error.empty()) Fail("refused without a reason");

    ParamStore& params = FuzzedEffectHost().Params();
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--param") continue;
        const std::string& assignment = args[i + 1];
        const auto equals = assignment.find('=');
        if (equals == std::string::npos) continue;
        error.clear();
        if (!params.SetFromText(assignment.substr(0, equals), assignment.substr(equals + 1),
                                error) &&
            error.empty())
            Fail("a value refused without a reason");
    }
    return 0;
}

}  // namespace quivera
