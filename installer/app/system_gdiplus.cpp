// GDI+ from the system folder only.
//
// The installer runs elevated, often from a downloads folder others can write to, and
// gdiplus.dll is not among the libraries the loader protects: imported by name, a copy
// planted beside the installer would be loaded before any of our code runs. So the
// program imports no GDI+ at all. Each GDI+ function it calls is defined here as a jump
// through a pointer (what an import thunk is), and LoadSystemGdiplus fills the pointers
// from the system folder's gdiplus.dll before the first GDI+ call. A GDI+ function used
// without a line here fails the import check of the installer (tests/pe).
#include "installer/app/system_gdiplus.h"

#include <windows.h>

// Name and argument bytes (stdcall) of every GDI+ function the installer calls.
#define QV_GDIPLUS_FUNCTIONS(X)                 \
    X(GdipAlloc, 4)                             \
    X(GdipCloneBrush, 8)                        \
    X(GdipCloneImage, 8)                        \
    X(GdipCloneStringFormat, 8)                 \
    X(GdipCreateBitmapFromStream, 8)            \
    X(GdipCreateFont, 20)                       \
    X(GdipCreateFontFamilyFromName, 12)         \
    X(GdipCreateFromHDC, 8)                     \
    X(GdipCreateFromHWND, 8)                    \
    X(GdipCreatePen1, 16)                       \
    X(GdipCreateSolidFill, 8)                   \
    X(GdipDeleteBrush, 4)                       \
    X(GdipDeleteFont, 4)                        \
    X(GdipDeleteFontFamily, 4)                  \
    X(GdipDeleteGraphics, 4)                    \
    X(GdipDeletePen, 4)                         \
    X(GdipDeleteStringFormat, 4)                \
    X(GdipDisposeImage, 4)                      \
    X(GdipDrawImageRectRectI, 56)               \
    X(GdipDrawLineI, 24)                        \
    X(GdipDrawRectangleI, 24)                   \
    X(GdipDrawString, 28)                       \
    X(GdipFillRectangleI, 24)                   \
    X(GdipFree, 4)                              \
    X(GdipGetGenericFontFamilySansSerif, 4)     \
    X(GdipGetImageHeight, 8)                    \
    X(GdipGetImageWidth, 8)                     \
    X(GdipMeasureString, 36)                    \
    X(GdipSetClipRectI, 24)                     \
    X(GdipSetInterpolationMode, 8)              \
    X(GdipSetPixelOffsetMode, 8)                \
    X(GdipSetStringFormatAlign, 8)              \
    X(GdipSetStringFormatLineAlign, 8)          \
    X(GdipSetTextRenderingHint, 8)              \
    X(GdipStringFormatGetGenericTypographic, 4) \
    X(GdipTranslateWorldTransform, 16)          \
    X(GdiplusShutdown, 4)                       \
    X(GdiplusStartup, 12)

// The pointer each thunk jumps through, and the thunk under the name the callers link to.
#define QV_DEFINE_THUNK(name, bytes)        \
    extern "C" void* gSystemGdiplus_##name; \
    void* gSystemGdiplus_##name = nullptr;  \
    __asm__(                                \
        ".text\n"                           \
        ".globl _" #name "@" #bytes         \
        "\n"                                \
        "_" #name "@" #bytes                \
        ":\n"                               \
        "    jmp *_gSystemGdiplus_" #name "\n");

namespace quivera {

QV_GDIPLUS_FUNCTIONS(QV_DEFINE_THUNK)

namespace {

struct Entry {
    const char* name;
    void** pointer;
};

#define QV_ENTRY(name, bytes) {#name, &gSystemGdiplus_##name},
const Entry kEntries[] = {QV_GDIPLUS_FUNCTIONS(QV_ENTRY)};

}  // namespace

bool LoadSystemGdiplus() {
    wchar_t path[MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    const wchar_t kFile[] = L"\\gdiplus.dll";
    if (n == 0 || n + sizeof kFile / sizeof kFile[0] > MAX_PATH) return false;
    lstrcpyW(path + n, kFile);
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return false;
    for (const Entry& e : kEntries) {
        *e.pointer = reinterpret_cast<void*>(GetProcAddress(module, e.name));
        if (!*e.pointer) return false;
    }
    return true;
}

}  // namespace quivera
