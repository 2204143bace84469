/*
 * Links toolkit objects to Win32 windows and turns window messages into virtual calls. Each object
 * registers with its parent, which deletes its children when it is destroyed, and can be found
 * from its window handle through GWLP_USERDATA. HandleMessage offers input messages to a global
 * stack of event filters, then maps messages to Paint, OnResize, OnMouse and the other hooks. It
 * forwards passing mouse events to an owner's member-function handler. A global list of destroyed
 * addresses shows when a handler has deleted the object still in use; the list grows until
 * ForgetDestroyedObjects clears it.
 */
#include "installer/toolkit/ov_object.h"

#include <richedit.h>
#include <shellapi.h>

#include <algorithm>

#include "installer/toolkit/ov_layout.h"
#include "installer/toolkit/ov_painter.h"
#include "installer/toolkit/ov_text.h"

namespace quivera {

namespace {

std::vector<OvObject*>& EventFilters() {
    // Kept in registration order; HandleMessage runs the filters from the last added to the first.
    static std::vector<OvObject*> filters;
    return filters;
}

std::vector<const OvObject*>& DestroyedObjects() {
    static std::vector<const OvObject*> destroyed;
    return destroyed;
}

template <class T>
void EraseFirst(std::vector<T>& list, const OvObject* object) {
    const auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end()) list.erase(it);
}

bool IsMouseMessage(UINT message) {
    // The range covers the client-area mouse messages from move to wheel. Their offset from
    // WM_MOUSEMOVE is the code that OnMouse and ClickTrackerPasses receive.
    return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL;
}

bool IsInputMessage(UINT message) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_MOUSELEAVE:
            return true;
        default:
            return IsMouseMessage(message);
    }
}

std::int32_t EventCode(UINT message) {
    switch (message) {
        case WM_MOUSELEAVE:
            return kOvMouseLeave;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            return kOvKeyDown;
        case WM_CHAR:
        case WM_SYSCHAR:
            return kOvCharacter;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return kOvKeyUp;
        default:
            return static_cast<std::int32_t>(message - WM_MOUSEMOVE);
    }
}

std::int32_t EventValue(UINT message, WPARAM wParam) {
    // Mouse events carry the wheel delta (zero for every other mouse message) times 7.
    if (IsMouseMessage(message)) return GET_WHEEL_DELTA_WPARAM(wParam) * 7;
    return static_cast<std::int32_t>(wParam);
}

}  // namespace

OvObject::OvObject(OvObject* parent) : parent_(parent) {
    // A new object may reuse the address of one destroyed earlier; it is not that object.
    EraseFirst(DestroyedObjects(), this);
    if (parent_) parent_->children_.push_back(this);
}

OvObject::~OvObject() {
    // Recorded before the children and the window go, so any handler running during this teardown
    // already sees the object as destroyed. Children are freed with delete, so every child must
    // come from new.
    DestroyedObjects().push_back(this);
    EraseFirst(EventFilters(), this);
    // Each child removes itself from children_ while it is destroyed.
    while (!children_.empty()) delete children_.front();
    if (parent_) EraseFirst(parent_->children_, this);
    // Called from the destructor, OnDestroy resolves to OvObject's own empty version because the
    // derived parts are already gone; calling Close beforehand runs an override.
    DestroyWindowOnce();
    layout_.reset();
}

void OvObject::AttachWindow(HWND handle) {
    window = handle;
    // Storing the object in GWLP_USERDATA lets code that holds only the handle find it, as the
    // WM_NOTIFY case does for rich-text views.
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void OvObject::DestroyWindowOnce() {
    // WM_NCDESTROY also sets windowDestroyed_, so a window already destroyed along with an
    // ancestor is not destroyed again.
    if (!window || windowDestroyed_) return;
    OnDestroy();
    // The window forgets the object first, so no message reaches a half-destroyed object.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    windowDestroyed_ = true;
}

void OvObject::Close() {
    DestroyWindowOnce();
}

void OvObject::SetBackgroundColor(OvColor color) {
    background = color;
}

OvSize OvObject::GetMinSize() {
    return minSize_;
}

void OvObject::SetMinSize(OvSize size) {
    minSize_ = size;
}

void OvObject::Show(bool visible) {
    visible_ = visible;
    const bool shown = (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
    // A window that is already visible is only repainted; otherwise it is shown or hidden, and
    // repainted at once when shown.
    if (visible && shown) {
        UpdateWindow(window);
        return;
    }
    ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
    if (visible) UpdateWindow(window);
}

void OvObject::Focus() {
    SetFocus(window);
}

bool OvObject::HasFocus() {
    return window != nullptr && GetFocus() == window;
}

void OvObject::SetLayout(OvLayout* layout) {
    layout_.reset(layout);
    // The previous layout is deleted. The new one is owned, applied at once to the current size,
    // and applied again on every WM_SIZE.
    if (layout_) layout_->Apply(GetSize());
}

void OvObject::OnUserMessage(std::int32_t) {}
void OvObject::OnFirstActivate() {}
void OvObject::OnDestroy() {}
void OvObject::OnFocus() {}
void OvObject::OnBlur() {}
bool OvObject::OnChar(std::int32_t) {
    return true;
}
void OvObject::OnCaptureChanged() {}
void OvObject::OnMouse(std::int32_t) {}
void OvObject::OnResize() {}
void OvObject::OnTimer(std::int32_t) {}
bool OvObject::OnDropFile(const std::string&) {
    return false;
}
void OvObject::FilterEvent(OvEvent*) {}

void OvObject::Paint() {
    // Magenta (any alpha) marks an object that leaves its area to whatever lies below.
    if (background.red == 255 && background.green == 0 && background.blue == 255) return;
    OvPainter painter(this);
    const OvSize size = GetSize();
    painter.SetFill(background);
    painter.DrawRect(0, 0, size.width, size.height);
}

void OvObject::Redraw() {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void OvObject::AddEventFilter(OvObject* object) {
    EventFilters().push_back(object);
}

bool OvObject::WasDestroyed(const OvObject* object) {
    const auto& destroyed = DestroyedObjects();
    return std::find(destroyed.begin(), destroyed.end(), object) != destroyed.end();
}

void OvObject::ForgetDestroyedObjects() {
    DestroyedObjects().clear();
}

bool OvObject::ClickTrackerPasses(std::int32_t code) {
    // While any window holds the mouse capture, every event passes and the press flag stays as it
    // is.
    if (GetCapture() != nullptr) return true;
    if (code == kOvLeftUp) {
        // A release completes a click only after a press on this same object.
        const bool pressed = leftPressed_;
        leftPressed_ = false;
        return pressed;
    }
    if (code == kOvLeftDown) leftPressed_ = true;
    return true;
}

LRESULT OvObject::HandleMessage(OvObject* object, HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam) {
    if (IsInputMessage(message)) {
        OvEvent event;
        event.source = object;
        event.code = EventCode(message);
        event.value = EventValue(message, wParam);
        auto& filters = EventFilters();
        // The last added filter sees the event first. A filter that clears event.pass swallows the
        // message, skipping the handling below and OnMouse; filters whose window is disabled are
        // skipped.
        for (std::size_t i = filters.size(); i-- > 0;) {
            if (i >= filters.size()) continue;  // an earlier filter removed later ones
            OvObject* filter = filters[i];
            if (!IsWindowEnabled(filter->window)) continue;
            filter->FilterEvent(&event);
            if (!event.pass) return 0;
        }
    }

    switch (message) {
        case WM_ERASEBKGND:
            return 0;
        case WM_SIZE:
            InvalidateRect(window, nullptr, TRUE);
            // The layout is reapplied before OnResize runs, so the handler sees the children
            // already placed at the new size.
            if (object->layout_) object->layout_->Apply(object->GetSize());
            object->OnResize();
            return 0;
        case WM_ACTIVATE:
            // Only the first WA_ACTIVE calls OnFirstActivate; activation by a click
            // (WA_CLICKACTIVE) does not.
            if (LOWORD(wParam) == WA_ACTIVE && !object->activatedOnce_) {
                object->activatedOnce_ = true;
                object->OnFirstActivate();
            }
            return 1;
        case WM_SETFOCUS:
            object->OnFocus();
            return 1;
        case WM_KILLFOCUS:
            object->OnBlur();
            return 1;
        case WM_PAINT: {
            RECT update;
            if (GetUpdateRect(window, &update, TRUE)) {
                object->Paint();
                ValidateRect(window, nullptr);
            }
            return 0;
        }
        case WM_NOTIFY: {
            // A rich-text view asks to be as tall as its text.
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header && header->code == EN_REQUESTRESIZE) {
                const auto* request = reinterpret_cast<const REQRESIZE*>(lParam);
                auto* view =
                    reinterpret_cast<OvObject*>(GetWindowLongPtrW(header->hwndFrom, GWLP_USERDATA));
                // The view keeps its width and takes the bottom of the requested rectangle as its
                // height; the message then falls through and returns 1.
                if (view) view->SetSize({view->GetSize().width, request->rc.bottom});
            }
            break;
        }
        case WM_GETDLGCODE:
            // Asking for all keys lets the object receive Tab, Enter and the arrow keys itself.
            return DLGC_WANTALLKEYS;
        case WM_CHAR:
            return object->OnChar(static_cast<std::int32_t>(wParam)) ? 1 : 0;
        case WM_MOUSEMOVE:
            if (!object->hovering_) {
                // The first move over the object reports an enter and requests WM_MOUSELEAVE. The
                // recursive call then handles the same move as an ordinary one, so filters see it
                // twice and OnMouse gets the move code after the enter.
                SetCursor(LoadCursorW(nullptr, IDC_ARROW));
                object->OnMouse(kOvMouseEnter);
                if (WasDestroyed(object)) return 0;
                object->hovering_ = true;
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, HOVER_DEFAULT};
                TrackMouseEvent(&track);
                // The same move again, now as a move over a hovered object.
                HandleMessage(object, window, message, wParam, lParam);
                return 1;
            }
            break;
        case WM_LBUTTONDOWN:
            // The press takes keyboard focus, then falls through to the mouse dispatch below.
            if (GetFocus() != window) SetFocus(window);
            break;
        case WM_CAPTURECHANGED:
            object->OnCaptureChanged();
            return 0;
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wParam);
            wchar_t path[MAX_PATH + 1] = {};
            // Only the first dropped file is reported, as UTF-8; returning 0 marks the drop as
            // handled.
            DragQueryFileW(drop, 0, path, MAX_PATH + 1);
            DragFinish(drop);
            return object->OnDropFile(OvToUtf8(path)) ? 0 : 1;
        }
        case WM_MOUSELEAVE:
            object->hovering_ = false;
            // Leaving clears the press, so a release after re-entering is not a click.
            // WM_MOUSELEAVE lies outside the mouse range, so no eventHandler call follows.
            object->leftPressed_ = false;
            object->OnMouse(kOvMouseLeave);
            return 1;
        case WM_USER:
            object->OnUserMessage(static_cast<std::int32_t>(lParam));
            break;
        case WM_NCDESTROY:
            // Destroyed with an ancestor: never touch this handle again.
            object->windowDestroyed_ = true;
            return 1;
        default:
            break;
    }

    if (!IsMouseMessage(message)) return 1;
    const auto code = static_cast<std::int32_t>(message - WM_MOUSEMOVE);
    // A left release without a press on this object is dropped here, before both OnMouse and the
    // eventHandler.
    if (!object->ClickTrackerPasses(code)) return 1;
    object->OnMouse(code);
    // The handler may have destroyed the object (a button that closes its dialog).
    if (WasDestroyed(object)) return 0;
    OvObject* target = object->eventTarget;
    const OvEventHandler handler = object->eventHandler;
    if (handler && target) {
        // Every passing mouse code reaches the handler, not only clicks, and the target learns
        // which object sent it and that object's commandId.
        target->lastSender = object;
        target->lastCommandId = object->commandId;
        (target->*handler)(code);
    }
    return 0;
}

}  // namespace quivera
