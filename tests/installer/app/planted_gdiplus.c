/* A look-alike of the system's GDI+ library, as someone could plant it beside the
   installer in a downloads folder. Loading it leaves a mark the test looks for. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH + 32];
        const DWORD n = GetTempPathW(MAX_PATH, path);
        if (n > 0 && n < MAX_PATH) {
            lstrcatW(path, L"planted-gdiplus-loaded");
            HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
            if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
        }
    }
    return TRUE;
}
