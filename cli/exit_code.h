// The exit codes of quivera-render. The table in exit_code.cpp says what each means; the
// manual (--help) prints that table, so the two cannot drift apart.
#pragma once

#include <string>

namespace quivera {

enum class ExitCode : int {
    kSuccess = 0,
    kEffectFailed = 1,    // the effect failed a command
    kBadCommandLine = 2,  // bad command line or parameter value
    kModuleRefused = 3,   // the plug-in module cannot be loaded or is refused
    kFootage = 4,         // an image or movie cannot be read or written, or is too large
    kInterrupted = 130,   // Ctrl-C or a termination request (Windows; Linux ends by the signal)
};

inline int ToInt(ExitCode code) {
    return static_cast<int>(code);
}

// The manual's paragraph on exit codes, wrapped to the manual's width.
std::string ExitCodeHelp();

}  // namespace quivera
