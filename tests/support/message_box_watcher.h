// Finds top-level windows by title while a test runs, records their text and closes
// them, the way a user dismisses a message box.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"

namespace quivera {

class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(std::wstring title) : title_(std::move(title)) {
        thread_ = std::thread([this] { Watch(); });
    }
    ~MessageBoxWatcher() {
        stop_ = true;
        thread_.join();
    }

    // Waits until `count` boxes have been closed or the timeout passes; returns their texts.
    std::vector<std::wstring> WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
        WaitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                return texts_.size() >= count;
            },
            timeout);
        return Texts();
    }

    std::vector<std::wstring> Texts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

    // The concatenated text of a window's static controls (a message box's message).
    static std::wstring StaticText(HWND window) {
        std::wstring text;
        EnumChildWindows(window, &AppendStaticText, reinterpret_cast<LPARAM>(&text));
        return text;
    }

private:
    static BOOL CALLBACK AppendStaticText(HWND child, LPARAM text) {
        wchar_t cls[64];
        GetClassNameW(child, cls, 64);
        if (lstrcmpiW(cls, L"Static") == 0) {
            wchar_t buffer[2048];
            GetWindowTextW(child, buffer, 2048);
            *reinterpret_cast<std::wstring*>(text) += buffer;
        }
        return TRUE;
    }

    void Watch() {
        while (!stop_) {
            HWND box = FindWindowW(nullptr, title_.c_str());
            if (box && IsWindowVisible(box)) {
                const std::wstring text = StaticText(box);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    texts_.push_back(text);
                }
                // The OK button of a message box answers IDOK.
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                for (int i = 0; i < 200 && IsWindow(box); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::wstring title_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::wstring> texts_;
    std::thread thread_;
};
}  // namespace quivera

#endif
