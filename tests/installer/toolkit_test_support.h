// Support for the toolkit's GUI tests: a message pump that waits for a condition, real
// mouse and keyboard input through SendInput (Wine turns it into the same hardware
// messages as input from the X display), and pixels read back from the screen.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "installer/toolkit/ov_object.h"
#include "installer/toolkit/ov_window.h"
#include "tests/support/wait_until.h"

namespace quivera {

using namespace std::chrono_literals;

// Dispatches this thread's messages until done() holds or the time is up; returns done().
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience);

// Screen coordinates of a point in the object's client area.
POINT ScreenPoint(OvObject* object, int x, int y);
POINT CenterOf(OvObject* object);

void MoveMouse(POINT screen);
void MoveMouseTo(OvObject* object, int x, int y);
void LeftDown();
void LeftUp();
void Wheel(int notches);
void PressKey(WORD virtualKey);
void PressKeyWith(WORD modifier, WORD virtualKey);
// Moves the pointer where no test window lies.
void ParkMouse();
bool CursorAt(POINT screen);

// 0xRRGGBB of a screen pixel.
std::uint32_t ScreenPixel(POINT screen);
// Polls the screen until the pixel has the colour; returns the last colour read.
std::uint32_t WaitForScreenPixel(OvObject* object, int x, int y, std::uint32_t rgb,
                                 std::chrono::milliseconds timeout = kPatience);
// Screen pixels (0xRRGGBB, row by row) of a rectangle in screen coordinates.
std::vector<std::uint32_t> CaptureScreen(const RECT& screen);
// 0xRRGGBB pixels of a rectangle of the object's client area, read from the screen.
std::vector<std::uint32_t> ScreenPixels(OvObject* object, const RECT& area);
// 0xRRGGBB of a pixel of the window's own surface (what its last paint left there).
std::uint32_t WindowPixel(OvObject* object, int x, int y);

// Pumps until the window is shown and painted and the pointer is parked.
void ShowAndSettle(OvWindow* window);

// A top-level test window that records the events it sees as an event filter.
class TestWindow : public OvWindow {
public:
    struct Seen {
        OvObject* source;
        std::int32_t code;
        std::int32_t value;
    };
    struct Click {
        OvObject* sender;
        std::int32_t commandId;
        std::int32_t code;
    };

    explicit TestWindow(OvSize client = {420, 320}, OvPoint position = {100, 100},
                        OvObject* parent = nullptr);

    void FilterEvent(OvEvent* event) override;
    void OnTimer(std::int32_t event) override { ticks.push_back(event); }
    // An eventHandler for the objects under test.
    void OnClick(std::int32_t code);

    bool Saw(OvObject* source, std::int32_t code) const;
    std::size_t CountSeen(OvObject* source, std::int32_t code) const;
    bool ClickedWith(std::int32_t code) const;

    std::vector<Seen> seen;
    std::vector<Click> clicks;
    std::vector<std::int32_t> ticks;
    std::int32_t stopCode = -1;  // clears pass on events of this code
};

}  // namespace quivera
