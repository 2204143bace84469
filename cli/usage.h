// The manual: what --help prints.
#pragma once

namespace quivera {

// Prints the manual on standard output.
void PrintUsage();

}  // namespace quivera
