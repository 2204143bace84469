/* A look-alike of the system's rich-edit library: loads fine, registers no window class. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}

__declspec(dllexport) int PlantedLookAlike(void) {
    return 1;
}
