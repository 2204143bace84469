#include "installer/app/run_installer.h"

// The shell's declarations need windows.h first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cwchar>
#include <memory>

#include "installer/app/installer_ui.h"

namespace quivera {

bool HasElevationMarker(const wchar_t* commandLine) {
    return commandLine && std::wcsstr(commandLine, L"/UAC") != nullptr;
}

int RunInstaller(const wchar_t* commandLine) {
    if (HasElevationMarker(commandLine)) {
        const auto window = std::make_unique<InstallerUI>();
        window->RunModal();
        return 0;
    }
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A cut-off path would name some other file; never start that with elevation.
    if (length == 0 || length >= MAX_PATH) return 1;

    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof start;
    start.lpVerb = L"runas";
    start.lpFile = program;
    start.lpParameters = L"/UAC";
    start.nShow = SW_SHOWDEFAULT;
    return ShellExecuteExW(&start) ? 0 : 1;
}

}  // namespace quivera
