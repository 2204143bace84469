#include "installer/toolkit/ov_text_control.h"

#include <richedit.h>

#include <string>

namespace quivera {

namespace {

// The installer runs elevated: the rich-edit library is loaded from the system folder by
// its full path, never by bare name from a search path that others may write to. It
// stays loaded for the life of the process.
void LoadRichEditLibrary() {
    static bool attempted = false;
    if (attempted) return;
    attempted = true;
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const std::wstring path = std::wstring(folder, length) + L"\\MSFTEDIT.DLL";
    LoadLibraryW(path.c_str());
}

}  // namespace

OvTextControl::OvTextControl(OvObject* parent, OvPoint position, OvSize size, const char* rtf)
    : OvPanel(parent) {
    LoadRichEditLibrary();
    HWND handle = CreateWindowExW(
        0, L"RICHEDIT50W", L"", WS_CHILD | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL | ES_MULTILINE,
        position.x, position.y, size.width, size.height, parent ? parent->window : nullptr, nullptr,
        GetModuleHandleW(nullptr), nullptr);
    if (!handle) return;
    window = handle;

    // Lines wrap at the window's width.
    HDC dc = GetDC(window);
    SendMessageW(window, EM_SETTARGETDEVICE, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(window, dc);

    SETTEXTEX text = {ST_SELECTION, CP_UTF8};
    SendMessageW(window, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&text),
                 reinterpret_cast<LPARAM>(rtf ? rtf : ""));
    SendMessageW(window, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(10, 5));

    AttachWindow(window);
    richEditProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OvTextControl::TextControlWindowProc)));

    // The control reports the height of its whole text to its parent, whose message
    // handler gives the view that height.
    const LRESULT mask = SendMessageW(window, EM_GETEVENTMASK, 0, 0);
    SendMessageW(window, EM_SETEVENTMASK, 0, mask | ENM_REQUESTRESIZE);
    SendMessageW(window, EM_REQUESTRESIZE, 0, 0);

    visible_ = true;
    if (!(GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE)) ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
}

OvTextControl::~OvTextControl() {
    // Give the window back to the rich-edit control so that its own teardown runs when
    // the window is destroyed.
    if (HasWindow() && richEditProc_) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(richEditProc_));
    }
}

void OvTextControl::SetBackgroundColor(OvColor color) {
    SendMessageW(window, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(OvToColorRef(color)));
    background = color;
}

LRESULT CALLBACK OvTextControl::TextControlWindowProc(HWND handle, UINT message, WPARAM wParam,
                                                      LPARAM lParam) {
    auto* object = reinterpret_cast<OvObject*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (!object) return DefWindowProcW(handle, message, wParam, lParam);
    const WNDPROC richEdit = static_cast<OvTextControl*>(object)->richEditProc_;

    if (message == WM_CHAR) {
        // Event filters and OnChar see the character first; 0 swallows it.
        if (OvObject::HandleMessage(object, handle, message, wParam, lParam) == 0) return 0;
        return CallWindowProcW(richEdit, handle, message, wParam, lParam);
    }
    const LRESULT result = CallWindowProcW(richEdit, handle, message, wParam, lParam);
    if (message == WM_MOUSELEAVE) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    if (OvObject::HandleMessage(object, handle, message, wParam, lParam) == 0) return 0;
    if (message == WM_GETDLGCODE && (wParam == VK_TAB || wParam == VK_RETURN ||
                                     wParam == VK_ESCAPE || wParam == VK_OEM_PERIOD)) {
        return result | DLGC_WANTALLKEYS;
    }
    return result;
}

}  // namespace quivera
