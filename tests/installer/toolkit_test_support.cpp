/*
 * These helpers drive the toolkit's controls as a user would and read the result back from the
 * screen. PumpUntil runs this thread's messages and re-checks a condition until a deadline. The
 * mouse and keyboard helpers send real input through SendInput, so waiting for its effect happens
 * in PumpUntil. Pixel helpers read 0xRRGGBB values from the screen or a window DC. TestWindow
 * records the events it filters and the clicks it handles, so tests can ask afterwards what
 * happened. GDI+ is started for the whole test run by a global environment.
 */
#include "tests/installer/toolkit_test_support.h"

// clang-format off
#include <windows.h>
#include <objidl.h>  // GDI+ needs the COM declarations first
#include <gdiplus.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/installer/wine_frames.h"

namespace quivera {

namespace {

// The program starts GDI+ before the first paint; so does the test program.
class GdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

private:
    ULONG_PTR token_ = 0;
};

::testing::Environment* const kGdiplus =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// Static initialisation runs before the X11 driver starts.
const bool kWineDrawsFrames = (AskWineToDrawFrames(), true);

// Only the flags and mouseData act here; dx and dy stay zero, so the pointer does not move.
void SendMouse(DWORD flags, DWORD data = 0) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    SendInput(1, &input, sizeof input);
}

void SendKey(WORD key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

// COLORREF keeps red in its low byte; this reorders the bytes so that red 0x12, green 0x34, blue
// 0x56 becomes 0x123456.
std::uint32_t ToRgb(COLORREF c) {
    return static_cast<std::uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

}  // namespace

// All queued messages are drained before each check, so done sees the effect of everything
// dispatched. done is checked at least once even when the timeout has already passed.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // The wait wakes on new input or after 10 ms, so conditions set outside the queue, such as
        // atomics or screen pixels, are still polled.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

POINT ScreenPoint(OvObject* object, int x, int y) {
    POINT point{x, y};
    ClientToScreen(object->window, &point);
    return point;
}

// Client rectangles start at zero, so an 85 x 30 control gives (42, 15).
POINT CenterOf(OvObject* object) {
    RECT client = {};
    GetClientRect(object->window, &client);
    return ScreenPoint(object, client.right / 2, client.bottom / 2);
}

void MoveMouse(POINT screen) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // Rounded up so that the system's conversion back lands on the very pixel.
    input.mi.dx = (screen.x * 65536 + width - 1) / width;
    input.mi.dy = (screen.y * 65536 + height - 1) / height;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

void MoveMouseTo(OvObject* object, int x, int y) {
    MoveMouse(ScreenPoint(object, x, y));
}

void LeftDown() {
    SendMouse(MOUSEEVENTF_LEFTDOWN);
}
void LeftUp() {
    SendMouse(MOUSEEVENTF_LEFTUP);
}
void Wheel(int notches) {
    // A negative count wraps when cast to DWORD, and SendInput reads the value back as a signed
    // delta, so -2 notches gives -240.
    SendMouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(notches * WHEEL_DELTA));
}

void PressKey(WORD virtualKey) {
    SendKey(virtualKey, false);
    SendKey(virtualKey, true);
}

// The modifier goes down before the key and up after it, so the key arrives with the modifier
// held.
void PressKeyWith(WORD modifier, WORD virtualKey) {
    SendKey(modifier, false);
    PressKey(virtualKey);
    SendKey(modifier, true);
}

void ParkMouse() {
    // The pointer goes 5 pixels in from the bottom-right corner. The wait's result is ignored, so
    // a timeout simply moves on.
    const POINT corner{GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5};
    MoveMouse(corner);
    PumpUntil([&] { return CursorAt(corner); });
}

bool CursorAt(POINT screen) {
    POINT cursor = {};
    GetCursorPos(&cursor);
    return cursor.x == screen.x && cursor.y == screen.y;
}

std::uint32_t ScreenPixel(POINT screen) {
    HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, screen.x, screen.y);
    ReleaseDC(nullptr, dc);
    return ToRgb(c);
}

std::uint32_t WaitForScreenPixel(OvObject* object, int x, int y, std::uint32_t rgb,
                                 std::chrono::milliseconds timeout) {
    // last is always a real reading, because PumpUntil calls the lambda at least once.
    std::uint32_t last = 0;
    PumpUntil(
        [&] {
            last = ScreenPixel(ScreenPoint(object, x, y));
            return last == rgb;
        },
        timeout);
    return last;
}

std::vector<std::uint32_t> CaptureScreen(const RECT& screen) {
    const int width = screen.right - screen.left;
    const int height = screen.bottom - screen.top;
    // An empty or inverted rectangle returns an empty vector before any GDI object is made.
    if (width <= 0 || height <= 0) return {};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so the rows come out top row first.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC desktop = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(desktop);
    const HBITMAP bitmap = CreateDIBSection(desktop, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, desktop, screen.left, screen.top, SRCCOPY);
    // GdiFlush makes sure the batched BitBlt has written the bits before they are read.
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(first, first + width * height);
    // A 32-bit BI_RGB pixel read as a little-endian uint32 is 0xXXRRGGBB; the mask keeps only the
    // colour bytes.
    for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, desktop);
    return pixels;
}

std::vector<std::uint32_t> ScreenPixels(OvObject* object, const RECT& area) {
    const POINT origin = ScreenPoint(object, area.left, area.top);
    return CaptureScreen({origin.x, origin.y, origin.x + (area.right - area.left),
                          origin.y + (area.bottom - area.top)});
}

std::uint32_t WindowPixel(OvObject* object, int x, int y) {
    HDC dc = GetDC(object->window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(object->window, dc);
    return ToRgb(c);
}

// The timeout result is ignored, so a window that never settles is still returned to the test.
void ShowAndSettle(OvWindow* window) {
    // Parked first: a window that appears under the pointer gets a move that may arrive
    // after the pointer left, and Wine then never reports the leave.
    ParkMouse();
    window->Show(true);
    PumpUntil([&] {
        return IsWindowVisible(window->window) && !GetUpdateRect(window->window, nullptr, FALSE) &&
               GetForegroundWindow() == window->window;
    });
}

TestWindow::TestWindow(OvSize client, OvPoint position, OvObject* parent)
    : OvWindow(parent, position, client, "Toolkit test", 0) {
    background = OvArgb(0xFF2D2D2D);
}

// Every event is recorded, including the one being stopped. With the default stopCode of -1, only
// an event whose code is -1 is stopped.
void TestWindow::FilterEvent(OvEvent* event) {
    seen.push_back({event->source, event->code, event->value});
    if (event->code == stopCode) event->pass = false;
}

void TestWindow::OnClick(std::int32_t code) {
    // lastSender and lastCommandId come from the base window and are stored with the code passed
    // to the handler.
    clicks.push_back({lastSender, lastCommandId, code});
}

bool TestWindow::Saw(OvObject* source, std::int32_t code) const {
    return CountSeen(source, code) > 0;
}

std::size_t TestWindow::CountSeen(OvObject* source, std::int32_t code) const {
    return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) {
        return s.source == source && s.code == code;
    }));
}

bool TestWindow::ClickedWith(std::int32_t code) const {
    return std::any_of(clicks.begin(), clicks.end(),
                       [&](const Click& c) { return c.code == code; });
}

}  // namespace quivera
