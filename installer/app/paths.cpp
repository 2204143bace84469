#include "installer/app/paths.h"

#include <algorithm>

namespace quivera {

void NormalizePath(std::string& path) {
    if (path.empty()) return;
    std::replace(path.begin(), path.end(), '\\', '/');
    const bool network = path.size() >= 4 && path.compare(0, 2, "//") == 0;
    for (std::size_t at = path.find("//"); at != std::string::npos; at = path.find("//", at)) {
        path.erase(at, 1);
    }
    if (network && path[0] == '/') path.insert(path.begin(), '/');
}

std::string NativePath(const std::string& path) {
    std::string native = path;
    NormalizePath(native);
    std::replace(native.begin(), native.end(), '/', '\\');
    return native;
}

}  // namespace quivera
