/*
 * Drives the installer as a separate process. RemoteInstaller starts the program, finds its main
 * window by title among the windows of that process, and lists every descendant window in the main
 * window's client coordinates. Page recognises the wizard page from the fixed places, sizes,
 * visibility and enabled state of panels and buttons. Free functions poll while pumping this
 * program's messages, compare screen pixels with locally drawn reference controls, and click
 * without making double-clicks. WaitForWindow must succeed before Children, Page, Click or
 * ToScreen, since they use the window it stores.
 */
#include "tests/installer/app/remote_installer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "installer/toolkit/ov_object.h"
#include "tests/installer/app/installer_test_support.h"
#include "tests/installer/toolkit_test_support.h"

namespace quivera {

namespace {

const wchar_t kMainTitle[] = L"Quivera for After Effects Installer";
const wchar_t kPanelClass[] = L"OVPANELNIMBREL";

// Stays 0 when the window's process cannot be found, which never matches a started process.
DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

// Names longer than 127 characters are cut to fit the buffer.
std::wstring ClassOf(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

}  // namespace

bool Eventually(const std::function<bool()>& condition, DWORD milliseconds) {
    return PumpUntil(condition, std::chrono::milliseconds(milliseconds));
}

std::wstring BuildFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // Drops the file name: C:\build\tests.exe gives C:\build.
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

RECT ClientOnScreen(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    // The RECT is mapped as two points, its top-left and bottom-right corners.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

long CompareWithReference(const RECT& screen, OvObject* reference) {
    // An empty rectangle (a window that is gone, or no window at all) matches nothing.
    if (screen.right <= screen.left || screen.bottom <= screen.top) return -1;
    RECT other = ClientOnScreen(reference->window);
    if (other.right - other.left < screen.right - screen.left ||
        other.bottom - other.top < screen.bottom - screen.top) {
        return -1;
    }
    // The reference is cropped to the screen rectangle's size at its own top left. For a 100 x 40
    // screen area and a reference client area at (10, 20), the crop is (10, 20)-(110, 60).
    other.right = other.left + (screen.right - screen.left);
    other.bottom = other.top + (screen.bottom - screen.top);
    long differing = 0;
    std::vector<std::uint32_t> shown;
    std::vector<std::uint32_t> expected;
    Eventually(
        [&] {
            shown = CaptureScreen(screen);
            expected = CaptureScreen(other);
            differing = 0;
            // Both captures have the same size, so pixel i matches pixel i; each unequal pair adds
            // one.
            for (std::size_t i = 0; i < shown.size(); ++i) differing += shown[i] != expected[i];
            return differing == 0;
        },
        5000);
    // Still differing after five seconds. The counter numbers the files per process:
    // e2e-mismatch-1-shown.png, then -2.
    if (differing != 0) {
        // Both pictures beside the test program, to look at.
        static int mismatch = 0;
        const std::wstring stem = BuildFolder() + L"\\e2e-mismatch-" + std::to_wstring(++mismatch);
        SavePng(stem + L"-shown.png", shown, screen.right - screen.left,
                screen.bottom - screen.top);
        SavePng(stem + L"-expected.png", expected, screen.right - screen.left,
                screen.bottom - screen.top);
    }
    return differing;
}

void ClickAtScreen(POINT screen) {
    static POINT lastPoint = {-1000, -1000};
    static auto lastTime = std::chrono::steady_clock::time_point();
    // Near means within the system's double-click rectangle of the previous click. Only then is
    // there a wait for the double-click time plus 100 ms.
    const bool sameSpot = std::abs(screen.x - lastPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                          std::abs(screen.y - lastPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
    if (sameSpot) {
        const auto spacing = std::chrono::milliseconds(GetDoubleClickTime() + 100);
        PumpUntil([&] { return std::chrono::steady_clock::now() - lastTime > spacing; },
                  spacing + std::chrono::seconds(1));
    }
    MoveMouse(screen);
    // The button goes down only after the pointer is reported at the target point.
    PumpUntil([&] { return CursorAt(screen); });
    // Let the window under the pointer see it arrive before the button goes down.
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    LeftDown();
    LeftUp();
    lastPoint = screen;
    lastTime = std::chrono::steady_clock::now();
}

RemoteInstaller::RemoteInstaller(const std::wstring& arguments, std::wstring program) {
    if (program.empty()) program = BuildFolder() + L"\\QuiveraInstaller.exe";
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // CreateProcessW may write into the command line, so it gets the string's mutable buffer. On
    // failure process_ stays null, which Running, WaitForExit and the destructor treat as no
    // process.
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &started)) {
        // Only the process handle is kept; the thread handle is closed at once.
        CloseHandle(started.hThread);
        process_ = started.hProcess;
        processId_ = started.dwProcessId;
    }
}

RemoteInstaller::~RemoteInstaller() {
    if (!process_) return;
    if (Running()) {
        // Exit code 99 marks a forced end. The handle is closed after at most ten seconds of
        // waiting.
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 10000);
    }
    CloseHandle(process_);
}

bool RemoteInstaller::Running() const {
    // A zero-timeout wait returns WAIT_TIMEOUT only while the process has not ended.
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool RemoteInstaller::WaitForWindow() {
    return Eventually([&] {
        window_ = FindTopLevel(kMainTitle);
        // window_ keeps the last lookup: null if the wait ran out before any window appeared.
        return window_ != nullptr && !GetUpdateRect(window_, nullptr, FALSE);
    });
}

long RemoteInstaller::WaitForExit(DWORD milliseconds) {
    if (!process_) return -1;
    // -1 both when no process was started and when it outlived the wait.
    if (!Eventually([&] { return !Running(); }, milliseconds)) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
}

namespace {

struct ChildWalk {
    HWND main;
    std::vector<ChildWindow> found;
};

BOOL CALLBACK AddChild(HWND child, LPARAM data) {
    auto* walk = reinterpret_cast<ChildWalk*>(data);
    RECT rect = {};
    GetWindowRect(child, &rect);
    // EnumChildWindows visits grandchildren too, and all of them are placed relative to the main
    // window, not to their own parent.
    MapWindowPoints(nullptr, walk->main, reinterpret_cast<POINT*>(&rect), 2);
    walk->found.push_back({child, GetParent(child), ClassOf(child), rect,
                           IsWindowVisible(child) != FALSE, IsWindowEnabled(child) != FALSE});
    return TRUE;
}

}  // namespace

std::vector<ChildWindow> RemoteInstaller::Children() const {
    ChildWalk walk{window_, {}};
    EnumChildWindows(window_, &AddChild, reinterpret_cast<LPARAM>(&walk));
    return walk.found;
}

const ChildWindow* RemoteInstaller::Find(const std::vector<ChildWindow>& children, HWND parent,
                                         int x, int y, int width, int height) const {
    // A null parent means a direct child of the main window.
    const HWND wanted = parent ? parent : window_;
    for (const ChildWindow& c : children) {
        if (c.parent == wanted && c.rect.left == x && c.rect.top == y &&
            (width < 0 || c.Width() == width) && (height < 0 || c.Height() == height)) {
            return &c;
        }
    }
    return nullptr;
}

const ChildWindow* RemoteInstaller::Button(const std::vector<ChildWindow>& children, int x) const {
    for (const ChildWindow& c : children) {
        // Any size at that left edge counts; only the button bar's top of 320 is fixed.
        if (c.parent == window_ && c.rect.top == 320 && c.rect.left == x) return &c;
    }
    return nullptr;
}

const ChildWindow* RemoteInstaller::VersionsPanel(const std::vector<ChildWindow>& c) const {
    return Find(c, nullptr, 160, 100, 340, 210);
}
const ChildWindow* RemoteInstaller::LicencePanel(const std::vector<ChildWindow>& c) const {
    return Find(c, nullptr, 180, 60, 300, 240);
}
const ChildWindow* RemoteInstaller::SummaryPanel(const std::vector<ChildWindow>& c) const {
    return Find(c, nullptr, 180, 110, 300, 190);
}

ShownPage RemoteInstaller::Page() const {
    if (!window_ || !IsWindow(window_)) return ShownPage::kUnknown;
    const std::vector<ChildWindow> children = Children();
    const ChildWindow* licence = LicencePanel(children);
    const ChildWindow* versions = VersionsPanel(children);
    const ChildWindow* summary = SummaryPanel(children);
    // All three panels exist on every page and are told apart by place and size. Missing ones mean
    // the window is not fully built.
    if (!licence || !versions || !summary) return ShownPage::kUnknown;
    // A page counts once the whole change is done: the window makes it in steps (panels
    // first, then the buttons), and this process may look in between.
    const ChildWindow* wideBack = Find(children, nullptr, 150, 320, 110, 30);
    const ChildWindow* wideNext = Find(children, nullptr, 275, 320, 110, 30);
    const ChildWindow* back = Find(children, nullptr, 200, 320, 85, 30);
    const ChildWindow* next = Find(children, nullptr, 290, 320, 85, 30);
    // Adding the bools counts the visible panels.
    const int shown = licence->visible + versions->visible + summary->visible;
    if (shown > 1) return ShownPage::kUnknown;
    // The licence page uses the wider button pair at 150 and 275. It counts only once Back is
    // enabled.
    if (licence->visible) {
        return wideBack && wideNext && wideBack->enabled ? ShownPage::kLicence
                                                         : ShownPage::kUnknown;
    }
    if (!back || !next) return ShownPage::kUnknown;
    if (versions->visible && back->enabled && next->enabled) return ShownPage::kVersions;
    if (summary->visible && back->enabled && next->enabled) return ShownPage::kSummary;
    // With no panel shown, Back is disabled: an enabled Next means the welcome page, a disabled
    // one means installing or finished.
    if (shown == 0 && !back->enabled && next->enabled) return ShownPage::kWelcome;
    if (shown == 0 && !back->enabled && !next->enabled) return ShownPage::kInstallingOrFinished;
    return ShownPage::kUnknown;
}

bool RemoteInstaller::WaitForPage(ShownPage page) {
    return Eventually([&] { return Page() == page; });
}

POINT RemoteInstaller::ToScreen(int x, int y) const {
    POINT point{x, y};
    ClientToScreen(window_, &point);
    return point;
}

void RemoteInstaller::Click(int x, int y) {
    ClickAtScreen(ToScreen(x, y));
}

void RemoteInstaller::Click(const ChildWindow& child) {
    Click((child.rect.left + child.rect.right) / 2, (child.rect.top + child.rect.bottom) / 2);
}

HWND RemoteInstaller::FindTopLevel(const std::wstring& title, const wchar_t* className) const {
    HWND found = nullptr;
    // Every top-level window with this title and class is visited. The last visible one of this
    // process in that order is returned.
    for (HWND w = FindWindowExW(nullptr, nullptr, className, title.c_str()); w;
         w = FindWindowExW(nullptr, w, className, title.c_str())) {
        if (ProcessOf(w) == processId_ && IsWindowVisible(w)) found = w;
    }
    return found;
}

HWND RemoteInstaller::WaitForTopLevel(const std::wstring& title, const wchar_t* className) {
    HWND found = nullptr;
    Eventually([&] {
        found = FindTopLevel(title, className);
        // On timeout `found` is still returned: null, or a window that still had paint pending.
        return found && !GetUpdateRect(found, nullptr, FALSE);
    });
    return found;
}

std::vector<ChildWindow> RemoteInstaller::PopupButtons(HWND popup) const {
    std::vector<ChildWindow> buttons;
    // Only direct children of the popup are listed, in sibling order.
    for (HWND c = GetWindow(popup, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (ClassOf(c) != kPanelClass || !IsWindowVisible(c)) continue;
        RECT rect = {};
        GetWindowRect(c, &rect);
        // Unlike Children, these rectangles stay in screen coordinates.
        buttons.push_back({c, popup, kPanelClass, rect, true, IsWindowEnabled(c) != FALSE});
    }
    // Sorted by left edge, so index 0 is the leftmost button.
    std::sort(buttons.begin(), buttons.end(),
              [](const ChildWindow& a, const ChildWindow& b) { return a.rect.left < b.rect.left; });
    return buttons;
}

}  // namespace quivera
