/*
 * Creates and places panels. Each panel window belongs to one class, registered on first use,
 * whose procedure finds the object in the window's user data and runs the shared toolkit handling
 * before the default procedure. Position and size go straight to the Win32 window, except for a
 * panel with scrolledContent. Its reported position is (0, scrollOffset), and moving it scrolls
 * the pixels and child windows inside a window that stays put. Setting its layout removes the
 * scroll while the layout places items.
 */
#include "installer/toolkit/ov_panel.h"

namespace quivera {

namespace {

constexpr wchar_t kPanelClass[] = L"OVPANELNIMBREL";

LRESULT CALLBACK PanelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* object = reinterpret_cast<OvObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive while CreateWindowExW runs come before AttachWindow stores the object,
    // so they go to the default procedure.
    if (!object) return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = OvObject::HandleMessage(object, window, message, wParam, lParam);
    // A wheel turn a panel handled is not passed on to its parent.
    if (result == 0 && message == WM_MOUSEWHEEL) return 0;
    // The "not handled" value 1 becomes 0 so that it adds nothing. The default procedure still
    // runs for every message except a wheel turn the panel handled.
    if (result == 1) result = 0;
    return result | DefWindowProcW(window, message, wParam, lParam);
}

void RegisterPanelClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSW windowClass = {};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &PanelWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kPanelClass;
    RegisterClassW(&windowClass);
    registered = true;
}

}  // namespace

OvPanel::OvPanel(OvObject* parent) : OvObject(parent) {}

OvPanel::OvPanel(OvObject* parent, OvPoint position, OvSize size) : OvObject(parent) {
    RegisterPanelClass();
    // Created without WS_VISIBLE and shown only after AttachWindow, so the first paint already
    // finds the object. WS_CLIPCHILDREN keeps the panel's painting off its child windows.
    AttachWindow(CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_CLIPCHILDREN, position.x,
                                 position.y, size.width, size.height,
                                 parent ? parent->window : nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr));
    visible_ = true;
    if (!(GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE)) ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
}

OvPoint OvPanel::GetPosition() {
    if (scrolledContent) return {0, scrollOffset};
    RECT rect = {};
    GetWindowRect(window, &rect);
    POINT corner{rect.left, rect.top};
    if (Parent() && Parent()->window) ScreenToClient(Parent()->window, &corner);
    return {corner.x, corner.y};
}

void OvPanel::SetPosition(OvPoint position) {
    if (position == GetPosition()) return;
    if (scrolledContent) {
        // Scroll the pixels and the child windows; the window itself stays.
        ScrollWindow(window, 0, position.y - scrollOffset, nullptr, nullptr);
        scrollOffset = position.y;
    } else {
        RECT rect = {};
        GetWindowRect(window, &rect);
        MoveWindow(window, position.x, position.y, rect.right - rect.left, rect.bottom - rect.top,
                   TRUE);
    }
    UpdateWindow(window);
}

OvSize OvPanel::GetSize() {
    RECT client = {};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

void OvPanel::SetSize(OvSize size) {
    if (size == GetSize()) return;
    if (scrolledContent) scrollOffset = 0;
    const OvPoint position = GetPosition();
    // The WM_SIZE this causes applies the layout.
    MoveWindow(window, position.x, position.y, size.width, size.height, TRUE);
    UpdateWindow(window);
}

void OvPanel::SetLayout(OvLayout* layout) {
    // Items are placed relative to the unscrolled content.
    const std::int32_t offset = scrollOffset;
    if (scrolledContent) SetPosition({0, 0});
    OvObject::SetLayout(layout);
    if (scrolledContent) SetPosition({0, offset});
}

}  // namespace quivera
