// Small value types shared by the whole toolkit: colours, points, sizes, input events.
#pragma once

#include <cstdint>

namespace quivera {

// Red, green, blue, alpha. Written as ARGB (AARRGGBB) everywhere in the installer.
struct OvColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
};

constexpr OvColor OvArgb(std::uint32_t argb) {
    return OvColor{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                   static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
}

// The value GDI+ takes.
constexpr std::uint32_t OvToArgb(OvColor c) {
    return static_cast<std::uint32_t>(c.alpha) << 24 | static_cast<std::uint32_t>(c.red) << 16 |
           static_cast<std::uint32_t>(c.green) << 8 | c.blue;
}

// The value classic GDI takes (COLORREF).
constexpr std::uint32_t OvToColorRef(OvColor c) {
    return c.red | static_cast<std::uint32_t>(c.green) << 8 |
           static_cast<std::uint32_t>(c.blue) << 16;
}

// All four bytes zero: no fill, no outline.
constexpr bool OvIsNone(OvColor c) {
    return c.red == 0 && c.green == 0 && c.blue == 0 && c.alpha == 0;
}

constexpr bool operator==(OvColor a, OvColor b) {
    return OvToArgb(a) == OvToArgb(b);
}
constexpr bool operator!=(OvColor a, OvColor b) {
    return !(a == b);
}

struct OvPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct OvSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

constexpr bool operator==(OvPoint a, OvPoint b) {
    return a.x == b.x && a.y == b.y;
}
constexpr bool operator!=(OvPoint a, OvPoint b) {
    return !(a == b);
}
constexpr bool operator==(OvSize a, OvSize b) {
    return a.width == b.width && a.height == b.height;
}
constexpr bool operator!=(OvSize a, OvSize b) {
    return !(a == b);
}

// Input event codes: the argument of OnMouse and the code of an OvEvent. The mouse codes
// 0 to 10 are the Win32 message number minus WM_MOUSEMOVE; only they reach eventHandler.
enum OvEventCode : std::int32_t {
    kOvMouseMove = 0,
    kOvLeftDown = 1,
    kOvLeftUp = 2,
    kOvLeftDoubleClick = 3,
    kOvRightDown = 4,
    kOvRightUp = 5,
    kOvRightDoubleClick = 6,
    kOvMiddleDown = 7,
    kOvMiddleUp = 8,
    kOvMiddleDoubleClick = 9,
    kOvWheel = 10,
    kOvMouseEnter = 11,  // OnMouse only, never offered to filters
    kOvMouseLeave = 12,
    kOvKeyDown = 13,
    kOvCharacter = 14,
    kOvKeyUp = 15,
};

class OvObject;

// Offered to every event filter before the object that received it handles it.
struct OvEvent {
    OvObject* source = nullptr;  // the object whose window received the message
    std::int32_t code = 0;       // OvEventCode
    std::int32_t value = 0;      // mouse: wheel delta x 7; leave: wParam; keys: wParam
    bool pass = true;            // a filter clears it to stop the event
};

}  // namespace quivera
