/*
 * Converts folder paths between the installer's stored form, the backslash form shown to users and
 * a form the Windows file functions accept at any length. NativePath runs NormalizePath on a copy
 * and swaps the separators; FileSystemPath leaves short and already prefixed paths alone.
 */
#include "installer/app/paths.h"

#include <windows.h>

#include <algorithm>

namespace quivera {

void NormalizePath(std::string& path) {
    if (path.empty()) return;
    std::replace(path.begin(), path.end(), '\\', '/');
    // The network test runs before collapsing, as the loop turns the leading pair into one slash.
    // For example, "\\srv\x" becomes "//srv/x", then "/srv/x", and the pair is put back. Under
    // four characters, "//" collapses to "/".
    const bool network = path.size() >= 4 && path.compare(0, 2, "//") == 0;
    // Each search restarts where the erase happened, so a run such as "a///b" shrinks to "a/b".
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

std::wstring FileSystemPath(const std::wstring& folder) {
    if (folder.size() < kPlainPathLimit) return folder;
    // "\\?\" (extended) and "\\.\" (device) paths are the system's own forms already.
    if (folder.rfind(L"\\\\?\\", 0) == 0 || folder.rfind(L"\\\\.\\", 0) == 0) return folder;
    const DWORD needed = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return folder;  // the file functions will report it
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(folder.c_str(), needed, full.data(), nullptr);
    // A length at or above needed means the path did not fit the buffer the first call sized.
    if (length == 0 || length >= needed) return folder;
    full.resize(length);

    const bool network = full.rfind(L"\\\\", 0) == 0;
    std::wstring canonical = network ? L"\\\\" : L"";
    // A network path starts after its leading pair, so only later repeated backslashes are
    // dropped.
    for (std::size_t i = canonical.size(); i < full.size(); ++i) {
        if (full[i] == L'\\' && !canonical.empty() && canonical.back() == L'\\') continue;
        canonical += full[i];
    }
    return network ? L"\\\\?\\UNC\\" + canonical.substr(2) : L"\\\\?\\" + canonical;
}

}  // namespace quivera
