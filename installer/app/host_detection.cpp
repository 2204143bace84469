#include "installer/app/host_detection.h"

#include <shlwapi.h>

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

int TargetForVersion(const wchar_t* name) {
    for (int i = 0; i < kInstallTargetCount; ++i) {
        const wchar_t* key = kInstallTargets[i].registryKey;
        if (key && std::wcscmp(name, key) == 0) return i;
    }
    return -1;
}

}  // namespace

void ScanHostVersions(HKEY root, const wchar_t* keyPath, bool use64,
                      std::array<std::string, kInstallTargetCount>& targetPath) {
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
    ScanHostVersions(HKEY_LOCAL_MACHINE, kHostVersionsKey, use64, targetPath);
}

}  // namespace quivera
