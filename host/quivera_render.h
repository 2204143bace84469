// The quivera-render command line, shared by the native and Windows entry points.
#pragma once

#include <string>
#include <vector>

// Runs the tool with UTF-8 arguments (without the program name); returns the exit code.
int RunQuiveraRender(const std::vector<std::string>& args);
