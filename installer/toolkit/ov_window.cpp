/*
 * Creates top-level and dialog windows. The constructor maps flags to Win32 styles and sizes the
 * frame so the client area matches the request. The window procedure sends close requests through
 * OnClose, skips background erasing and enforces the minimum size. RunModal disables the nearest
 * ancestor window and pumps messages until Close clears the modal flag. Positions are outer-frame
 * coordinates, while sizes are client sizes.
 */
#include "installer/toolkit/ov_window.h"

#include "installer/toolkit/ov_text.h"

namespace quivera {

namespace {

constexpr wchar_t kWindowClass[] = L"OVWINDOWNIMBREL";

LRESULT CALLBACK WindowWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before an object is attached to the handle go straight to the default
    // procedure.
    auto* object = reinterpret_cast<OvObject*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (!object) return DefWindowProcW(handle, message, wParam, lParam);
    auto* window = static_cast<OvWindow*>(object);
    switch (message) {
        case WM_CLOSE:
            // The system's own close handling never runs: OnClose decides.
            if (window->OnClose()) {
                window->modalResult = 1;
                window->Close();
            }
            return 0;
        case WM_ERASEBKGND:
            // Nonzero tells the system the background is already erased, so nothing is painted
            // before Paint.
            return 1;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            const OvSize minimum = window->GetMinSize();
            info->ptMinTrackSize = {minimum.width, minimum.height};
            return 0;
        }
        default:
            break;
    }
    LRESULT result = OvObject::HandleMessage(object, handle, message, wParam, lParam);
    // Every message not handled above also reaches DefWindowProcW; a handler result of 1 counts as
    // 0 in that merge.
    if (result == 1) result = 0;
    return result | DefWindowProcW(handle, message, wParam, lParam);
}

void RegisterWindowClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &WindowWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    registered = true;
}

OvSize OuterSize(HWND window, OvSize client) {
    RECT rect{0, 0, client.width, client.height};
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

OvWindow::OvWindow(OvObject* parent, OvPoint position, OvSize clientSize, const std::string& title,
                   std::int32_t flags)
    : OvObject(parent) {
    DWORD style = WS_CAPTION | WS_SYSMENU;
    DWORD exStyle = 0;
    if (flags & kOvWindowMinimizeBox) {
        style |= WS_MINIMIZEBOX;
    } else {
        exStyle = WS_EX_DLGMODALFRAME;
    }
    if (flags & kOvWindowResizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    // Borderless overrides all earlier choices with a bare popup; topmost and clip-children are
    // still added afterwards.
    if (flags & kOvWindowBorderless) {
        style = WS_POPUP;
        exStyle = 0;
    }
    if (flags & kOvWindowTopmost) exStyle |= WS_EX_TOPMOST;
    style |= WS_CLIPCHILDREN;

    RECT outer{0, 0, clientSize.width, clientSize.height};
    // Grows the client rectangle by the frame and caption of these styles, so the created window's
    // client area has exactly the requested size.
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    RegisterWindowClass();
    AttachWindow(CreateWindowExW(exStyle, kWindowClass, OvToUtf16(title).c_str(), style, position.x,
                                 position.y, outer.right - outer.left, outer.bottom - outer.top,
                                 parent ? parent->window : nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr));
    // The user cannot make the window smaller than created.
    SetMinSize({outer.right - outer.left, outer.bottom - outer.top});
}

void OvWindow::Close() {
    if (modal_) {
        // Enable the owner before this window goes, so the system activates the owner.
        if (disabledOwner_) {
            EnableWindow(disabledOwner_->window, TRUE);
            disabledOwner_->Focus();
        }
        modal_ = false;
    }
    OvObject::Close();
}

OvPoint OvWindow::GetPosition() {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return {rect.left, rect.top};
}

void OvWindow::SetPosition(OvPoint position) {
    SetWindowPos(window, nullptr, position.x, position.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(window);
}

OvSize OvWindow::GetSize() {
    RECT client = {};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

void OvWindow::SetSize(OvSize size) {
    const OvSize outer = OuterSize(window, size);
    SetWindowPos(window, nullptr, 0, 0, outer.width, outer.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(window);
}

bool OvWindow::OnClose() {
    return true;
}

std::int32_t OvWindow::RunModal() {
    disabledOwner_ = nullptr;
    // The owner is the nearest ancestor that is an OvWindow; any panels in between are skipped.
    for (OvObject* ancestor = Parent(); ancestor; ancestor = ancestor->Parent()) {
        if (auto* owner = dynamic_cast<OvWindow*>(ancestor)) {
            disabledOwner_ = owner;
            break;
        }
    }
    if (disabledOwner_) EnableWindow(disabledOwner_->window, FALSE);

    modalResult = 0;
    modal_ = true;
    Show(true);
    while (modal_) {
        // Waiting first keeps the loop from spinning while the queue is empty.
        WaitMessage();
        ForgetDestroyedObjects();
        MSG message;
        // modal_ is checked before a message is taken, so none is lost when the loop ends.
        while (modal_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Unless noDialogKeys is set, the system handles keys such as Tab as dialog
            // navigation, and those messages are not dispatched again.
            if (!noDialogKeys && IsDialogMessageW(window, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Close already re-enables and focuses the owner; the enabled check stops that from happening
    // twice.
    if (disabledOwner_ && !IsWindowEnabled(disabledOwner_->window)) {
        EnableWindow(disabledOwner_->window, TRUE);
        disabledOwner_->Focus();
    }
    // 1 when the window was closed through WM_CLOSE with OnClose agreeing, otherwise whatever was
    // set after the reset to 0.
    return modalResult;
}

void OvWindow::CenterOnParent() {
    const OvSize size = GetSize();
    OvObject* parent = Parent();
    RECT reference = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (parent) GetWindowRect(parent->window, &reference);
    // The client size, not the outer size, is centred.
    std::int32_t x = reference.left + (reference.right - reference.left - size.width) / 2;
    // A 1000-wide parent at x 100 with a 400-wide client gives x = 100 + (1000 - 400) / 2 = 400.
    std::int32_t y = reference.top + (reference.bottom - reference.top - size.height) / 2;

    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(parent ? parent->window : window, MONITOR_DEFAULTTONEAREST),
                    &monitor);
    const RECT& work = monitor.rcWork;
    const OvSize outer = OuterSize(window, size);
    // The outer frame is clamped to the work area of the monitor nearest the parent. Right and
    // bottom are clamped first, then left and top win, so an oversized window lands at work.left +
    // 1.
    if (x + outer.width > work.right) x = work.right - outer.width;
    if (x < work.left) x = work.left + 1;
    if (y + outer.height > work.bottom) y = work.bottom - outer.height;
    if (y < work.top) y = work.top + 1;
    SetPosition({x, y});
}

}  // namespace quivera
