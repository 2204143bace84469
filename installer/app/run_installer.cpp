#include "run_installer.h"

#include <shellapi.h>
#include <windows.h>

#include <cwchar>
#include <memory>

#include "installer_ui.h"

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
