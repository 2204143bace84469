// Folder paths as the installer keeps them: forward slashes, no repeated separators,
// except the leading pair that marks a network path (//server/share).
#pragma once

#include <string>

namespace quivera {

void NormalizePath(std::string& path);

// The normal form with backslashes, as Windows shows paths.
std::string NativePath(const std::string& path);

}  // namespace quivera
