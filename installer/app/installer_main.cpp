// Process entry of QuiveraInstaller.
// GDI+'s headers need these two before them, in this order.
// clang-format off
#include <windows.h>
#include <objidl.h>
// clang-format on
#include <gdiplus.h>

#include "effect_identity.h"
#include "installer/app/run_installer.h"
#include "installer/app/system_gdiplus.h"

namespace quivera {

namespace {

// The installer runs elevated, often from a downloads folder that others can write to:
// libraries loaded at run time come from the system folder only. The call exists on
// Windows 7 with KB2533623 and later, so it is looked up rather than imported.
void LoadLibrariesFromSystemFolderOnly() {
    constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // Through void (*)(): GetProcAddress's own type names no arguments.
    const auto setDefault =
        kernel ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(
                     GetProcAddress(kernel, "SetDefaultDllDirectories")))
               : nullptr;
    if (setDefault) setDefault(kSearchSystem32);
}

}  // namespace
}  // namespace quivera

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    quivera::LoadLibrariesFromSystemFolderOnly();
    if (!quivera::LoadSystemGdiplus()) {
        MessageBoxW(nullptr, L"This installer needs GDI+, which this system does not provide.",
                    L"" QUIVERA_IDENTITY_NAME " for After Effects Installer", MB_OK | MB_ICONERROR);
        return 1;
    }

    // Version 1, no debug callback, GDI+'s background thread and external codecs allowed.
    const Gdiplus::GdiplusStartupInput input(nullptr, FALSE, FALSE);
    ULONG_PTR token = 0;
    const bool gdiplus = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;

    const int result = quivera::RunInstaller(commandLine);

    if (gdiplus) Gdiplus::GdiplusShutdown(token);
    return result;
}
