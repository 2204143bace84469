/*
 * A helper thread answers popups with a real click. The constructor starts the thread, which runs
 * Watch. Watch polls for a visible toolkit window with the given title, then records the popup's
 * message and button labels under the mutex. It calls beforeAnswer, clicks the chosen button and
 * waits until the window is gone. Seen copies the record under the same lock. The destructor
 * raises stop_ and joins.
 */
#include "tests/installer/app/popup_watcher.h"

#include "installer/toolkit/ov_popup_dialog.h"
#include "installer/toolkit/ov_system_button.h"
#include "tests/installer/toolkit_test_support.h"

namespace quivera {

PopupWatcher::PopupWatcher(std::wstring title, int button, std::function<void()> beforeAnswer)
    : title_(std::move(title)), button_(button), beforeAnswer_(std::move(beforeAnswer)) {
    thread_ = std::thread([this] { Watch(); });
}

PopupWatcher::~PopupWatcher() {
    // stop_ is read only at the top of Watch's loop, so join waits for any answer already under
    // way to finish.
    stop_ = true;
    thread_.join();
}

std::vector<SeenPopup> PopupWatcher::Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

std::size_t PopupWatcher::Count() {
    return Seen().size();
}

void PopupWatcher::Watch() {
    while (!stop_) {
        const HWND popupWindow = FindWindowW(L"OVWINDOWNIMBREL", title_.c_str());
        if (!popupWindow || !IsWindowVisible(popupWindow)) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        auto* popup = dynamic_cast<OvPopupDialog*>(
            reinterpret_cast<OvObject*>(GetWindowLongPtrW(popupWindow, GWLP_USERDATA)));
        if (!popup) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        // The popup was built before it was shown; it only changes when it closes.
        SeenPopup seen{popup->Message(), {}};
        for (OvSystemButton* b : {popup->FirstButton(), popup->SecondButton()}) {
            if (b) seen.buttons.push_back(b->Label());
        }
        OvSystemButton* target = button_ == 0 ? popup->FirstButton() : popup->SecondButton();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(seen);
        }
        if (beforeAnswer_) beforeAnswer_();
        // With no button at that number the thread ends, and later popups are recorded and
        // answered by no one.
        if (!target) return;
        RECT rect = {};
        GetWindowRect(target->window, &rect);
        MoveMouse({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        WaitUntil([&] { return target->IsHovered(); });
        LeftDown();
        LeftUp();
        // The click closes the popup; its objects are gone once the window is.
        WaitUntil([&] { return !IsWindow(popupWindow); });
        ParkMouse();
    }
}

}  // namespace quivera
