// The quivera-render command line, shared by the native and Windows entry points.
#pragma once

#include <string>
#include <vector>

namespace quivera {

// Runs the tool with UTF-8 arguments (without the program name); returns the exit code.
int RunQuiveraRender(const std::vector<std::string>& args);

// Checks a command line as the tool would, without running it: false, and the reason in
// `error`, for one the tool refuses with exit code 2.
bool CheckCommandLine(const std::vector<std::string>& args, std::string& error);

}  // namespace quivera
