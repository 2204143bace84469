// Drives the real QuiveraInstaller.exe from another process, as a user would: starts it,
// finds its windows and their child windows (every toolkit control is a window), clicks
// with real mouse input at the controls' positions, types, and reads back what the screen
// shows, comparing it with the same toolkit controls drawn by this program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quivera {

class OvObject;

// One window below the installer's main window, in the main window's client coordinates.
struct ChildWindow {
    HWND handle;
    HWND parent;
    std::wstring className;
    RECT rect;
    bool visible;  // its own and its parents' visibility
    bool enabled;
    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

enum class ShownPage { kUnknown, kWelcome, kLicence, kVersions, kSummary, kInstallingOrFinished };

// The folder of this program, where the win32 build puts QuiveraInstaller.exe too.
std::wstring BuildFolder();

// The client area of a window in screen coordinates.
RECT ClientOnScreen(HWND window);

// Polls until the pixels of `screen` equal those of the same-sized rectangle at the top
// left of the reference object's client area, drawn by this program. Returns the number
// of differing pixels at the end (0: equal), or -1 when `screen` is empty or the reference
// is too small.
long CompareWithReference(const RECT& screen, OvObject* reference);

// Presses and releases the left button at a screen point, never close enough in time and
// place to the previous click to make a double-click.
void ClickAtScreen(POINT screen);

class RemoteInstaller {
public:
    // Starts the installer with the arguments (after the program name); `program` is the
    // installer beside this test program unless given.
    explicit RemoteInstaller(const std::wstring& arguments, std::wstring program = {});
    // Ends the process if the test left it running.
    ~RemoteInstaller();
    RemoteInstaller(const RemoteInstaller&) = delete;
    RemoteInstaller& operator=(const RemoteInstaller&) = delete;

    DWORD ProcessId() const { return processId_; }
    HANDLE Process() const { return process_; }

    // Waits for the visible main window of this process; false after the patience.
    bool WaitForWindow();
    HWND Window() const { return window_; }
    // Waits for the process to end; its exit code, or -1 when it did not end in time.
    long WaitForExit(DWORD milliseconds = 60000);
    bool Running() const;

    std::vector<ChildWindow> Children() const;
    // The direct child of `parent` (null: the main window) at this place and size.
    const ChildWindow* Find(const std::vector<ChildWindow>& children, HWND parent, int x, int y,
                            int width, int height) const;
    ShownPage Page() const;
    bool WaitForPage(ShownPage page);

    // The three wizard buttons (they sit at y 320 in the button bar).
    const ChildWindow* Button(const std::vector<ChildWindow>& children, int x) const;
    // A panel of the main window by its place: versions, licence, summary.
    const ChildWindow* VersionsPanel(const std::vector<ChildWindow>& children) const;
    const ChildWindow* LicencePanel(const std::vector<ChildWindow>& children) const;
    const ChildWindow* SummaryPanel(const std::vector<ChildWindow>& children) const;

    POINT ToScreen(int x, int y) const;
    // A click in the main window's client area.
    void Click(int x, int y);
    // A click in the middle of a child window.
    void Click(const ChildWindow& child);

    // A visible top-level toolkit window of this process with that title, or null.
    HWND FindTopLevel(const std::wstring& title,
                      const wchar_t* className = L"OVWINDOWNIMBREL") const;
    HWND WaitForTopLevel(const std::wstring& title, const wchar_t* className = L"OVWINDOWNIMBREL");
    // The buttons of a popup, left to right (rectangles in screen coordinates).
    std::vector<ChildWindow> PopupButtons(HWND popup) const;

private:
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    HWND window_ = nullptr;
};

// Polls the condition while dispatching this program's own messages (its reference
// windows need their paints); false when the time ran out.
bool Eventually(const std::function<bool()>& condition, DWORD milliseconds = 60000);

}  // namespace quivera
