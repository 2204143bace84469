// Answers the installer's popups from a helper thread while the window under test runs
// the popup's modal loop: records what each popup says and clicks one of its buttons
// with real mouse input, as a user would.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quivera {

struct SeenPopup {
    std::string message;
    std::vector<std::string> buttons;  // labels, first to last
};

class PopupWatcher {
public:
    // Every visible popup titled `title` is answered with its button number `button`
    // (0: the first, "OK" or "YES (CANCEL)"; 1: "NO"), after calling beforeAnswer on the
    // watching thread while the popup is still open.
    PopupWatcher(std::wstring title, int button, std::function<void()> beforeAnswer = {});
    ~PopupWatcher();
    PopupWatcher(const PopupWatcher&) = delete;
    PopupWatcher& operator=(const PopupWatcher&) = delete;

    std::vector<SeenPopup> Seen();
    std::size_t Count();

private:
    void Watch();

    std::wstring title_;
    int button_;
    std::function<void()> beforeAnswer_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<SeenPopup> seen_;
    std::thread thread_;
};

}  // namespace quivera
