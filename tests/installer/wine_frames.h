// Under Wine without a window manager (the virtual display of our tests) nobody draws or
// hit-tests the frames of windows that expect a manager to decorate them. This asks Wine
// to frame the calling program's windows itself, through its per-program settings. The
// X11 driver reads them when it starts, so call this before the first window is made.
// Windows ignores the key.
#pragma once

#include <windows.h>

#include <string>

namespace quivera {

inline void AskWineToDrawFrames() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring exe = path;
    exe = exe.substr(exe.find_last_of(L"\\/") + 1);
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" + exe + L"\\X11 Driver";
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS) {
        return;
    }
    // Unmanaged windows also spare every hide a two-second wait for the missing manager.
    for (const wchar_t* name : {L"Decorated", L"Managed"}) {
        RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"),
                       2 * sizeof(wchar_t));
    }
    RegCloseKey(handle);
}

}  // namespace quivera
