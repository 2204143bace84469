// Folder paths as the installer keeps them: forward slashes, no repeated separators,
// except the leading pair that marks a network path (//server/share).
#pragma once

#include <cstddef>
#include <string>

namespace quivera {

void NormalizePath(std::string& path);

// The normal form with backslashes, as Windows shows paths.
std::string NativePath(const std::string& path);

// Folders shorter than this keep room under MAX_PATH for everything written inside them
// ("\\Quivera.aex" and the temporary file's suffix: 42 characters at most).
constexpr std::size_t kPlainPathLimit = 200;

// A folder path the file functions accept at any length. Below kPlainPathLimit characters
// it is returned unchanged, so ordinary folders are written exactly as named. Longer ones
// (a host's plug-in folder may be long) are made absolute and canonical (backslashes, no
// "." or "..", no repeated separators) and given the extended-length prefix "\\?\"
// ("\\?\UNC\" for a network path), without which creating a folder fails beyond 248
// characters and a file beyond 260. The prefix also turns off the system's own clean-up of
// the path, hence the canonical form. A path that already has a prefix stays as it is.
std::wstring FileSystemPath(const std::wstring& folder);

}  // namespace quivera
