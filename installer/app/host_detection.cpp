#include "installer/app/host_detection.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <type_traits>

#include "installer/app/installer_ui.h"
#include "installer/toolkit/ov_text.h"

namespace quivera {

namespace {

struct RegKeyClose {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegKeyClose>;

constexpr DWORD kNameCapacity = 255;   // characters
constexpr DWORD kValueCapacity = 255;  // bytes: 126 characters and the terminator fit
// The longest path Windows handles, in characters; a longer value is no usable folder.
constexpr DWORD kLongestPath = 32767;

int TargetForVersion(const wchar_t* name) {
    for (int i = 0; i < kInstallTargetCount; ++i) {
        const wchar_t* key = kInstallTargets[i].registryKey;
        if (key && std::wcscmp(name, key) == 0) return i;
    }
    return -1;
}

}  // namespace

std::optional<std::wstring> ReadPathValue(HKEY key, const wchar_t* subkey, const wchar_t* value,
                                          REGSAM view) {
    // Opened in the view of the scan, so that the value is read where the name was found.
    HKEY opened = nullptr;
    if (RegOpenKeyExW(key, subkey, 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const RegKey versionKey(opened);
    // Ask for the size, then read. A value that grew in between (or whose expansion needs
    // more than the size first given) fails with ERROR_MORE_DATA and the size it needs.
    DWORD bytes = 0;
    if (RegGetValueW(versionKey.get(), nullptr, value, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (bytes > (kLongestPath + 1) * sizeof(wchar_t)) return std::nullopt;
        // One character more than asked for: room for a terminator the value lacks.
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD capacity = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(versionKey.get(), nullptr, value, RRF_RT_REG_SZ,
                                            nullptr, text.data(), &capacity);
        if (status == ERROR_MORE_DATA) {
            bytes = std::max<DWORD>(capacity, 2 * bytes + sizeof(wchar_t));
            continue;
        }
        if (status != ERROR_SUCCESS) return std::nullopt;
        const std::size_t read = std::min<std::size_t>(text.size(), capacity / sizeof(wchar_t));
        text.resize(wcsnlen(text.c_str(), read));
        if (text.empty() || text.size() > kLongestPath) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

void ScanHostVersions(HKEY root, const wchar_t* keyPath, bool use64,
                      std::array<std::string, kInstallTargetCount>& targetPath,
                      FoundVersions* current) {
    HKEY opened = nullptr;
    const REGSAM access = KEY_READ | (use64 ? KEY_WOW64_64KEY : 0);
    if (RegOpenKeyExW(root, keyPath, 0, access, &opened) != ERROR_SUCCESS) return;
    const RegKey key(opened);

    DWORD subkeys = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return;
    }
    for (DWORD index = 0; index < subkeys; ++index) {
        wchar_t name[kNameCapacity];
        DWORD nameLength = kNameCapacity;
        if (RegEnumKeyExW(key.get(), index, name, &nameLength, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS) {
            continue;
        }
        if (current && ParseCurrentVersion(name)) {
            const std::optional<std::wstring> path =
                ReadPathValue(key.get(), name, L"PluginInstallPath", use64 ? KEY_WOW64_64KEY : 0);
            if (path) (*current)[name] = OvToUtf8(*path);
            continue;
        }
        // A value that does not fit fails with ERROR_MORE_DATA: that version is skipped,
        // never stored cut short.
        wchar_t value[(kValueCapacity + 1) / sizeof(wchar_t)] = {};
        DWORD valueBytes = kValueCapacity;
        if (SHRegGetValueW(key.get(), name, L"PluginInstallPath", SRRF_RT_REG_SZ, nullptr, value,
                           &valueBytes) != ERROR_SUCCESS) {
            continue;
        }
        const int target = TargetForVersion(name);
        if (target >= 0) targetPath[target] = OvToUtf8(value);
    }
}

void InstallerUI::DetectInstallations(bool use64) {
    ScanHostVersions(HKEY_LOCAL_MACHINE, kHostVersionsKey, use64, targetPath, &foundVersions_);
}

}  // namespace quivera
