// The drawing context of one paint: GDI+ into an off-screen bitmap that is copied to the
// window in one operation when the painter ends, so controls never flicker.
//
// A painter opened without an object draws nowhere and only measures text.
#pragma once

#include <windows.h>
// windows.h maps DrawText to DrawTextW; the painter's DrawText is its own.
#undef DrawText

#include <memory>
#include <string>

#include "installer/toolkit/ov_types.h"

namespace Gdiplus {
class Font;
class Graphics;
class Pen;
class SolidBrush;
}  // namespace Gdiplus

namespace quivera {

class OvImage;
class OvObject;

enum OvFontStyle : std::int32_t {
    kOvFontRegular = 0,
    kOvFontBold = 1,
    kOvFontItalic = 2,
    kOvFontUnderline = 4,
};

enum OvTextFlags : std::int32_t {
    kOvTextCenter = 1,  // horizontally centred
    kOvTextRight = 2,   // right-aligned; wins over kOvTextCenter
    kOvTextMiddle = 4,  // vertically centred
};

class OvPainter {
public:
    // Begins the paint of the object's window; null opens a measuring painter.
    explicit OvPainter(OvObject* object);
    ~OvPainter();
    OvPainter(const OvPainter&) = delete;
    OvPainter& operator=(const OvPainter&) = delete;

    // A colour whose four bytes are zero means none: nothing is filled or outlined.
    void SetFill(OvColor color);
    void SetPen(float width, OvColor color);
    void SetTextColor(OvColor color);
    // Size in pixels; style from OvFontStyle. An unknown family falls back to the generic
    // sans-serif family.
    void SetFont(float size, const std::string& family, std::int32_t style);
    // Restricts all further drawing to the rectangle.
    void SetClip(int x, int y, int width, int height);

    // Fills (x, y, w, h), then outlines (x, y, w - 1, h - 1).
    void DrawRect(int x, int y, int width, int height);
    void DrawLine(int x1, int y1, int x2, int y2);
    // The whole image stretched into (position, size); a size of 0 or less in either
    // direction draws the image at its own size.
    void DrawImage(const OvImage& image, OvPoint position, OvSize size);
    // The source rectangle of the image, in pixels, into the destination rectangle.
    void DrawImagePart(const OvImage& image, int x, int y, int width, int height, int sourceX,
                       int sourceY, int sourceWidth, int sourceHeight);
    // flags from OvTextFlags. A box of width or height 0 neither wraps nor clips.
    void DrawText(const std::string& text, int x, int y, int width, int height, std::int32_t flags);
    // Bounding box of the text laid out in (0, 0, maximum); 0 is unlimited. Rounded up.
    OvSize MeasureText(const std::string& text, OvSize maximum);

private:
    struct GdiplusDelete {
        template <class T>
        void operator()(T* object) const;
    };

    OvObject* object_ = nullptr;
    HDC windowDc_ = nullptr;
    HDC memoryDc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
    PAINTSTRUCT paint_ = {};
    bool buffered_ = false;
    OvSize size_;
    std::unique_ptr<Gdiplus::Graphics, GdiplusDelete> graphics_;
    std::unique_ptr<Gdiplus::Pen, GdiplusDelete> pen_;
    std::unique_ptr<Gdiplus::SolidBrush, GdiplusDelete> fill_;
    std::unique_ptr<Gdiplus::SolidBrush, GdiplusDelete> textBrush_;
    std::unique_ptr<Gdiplus::Font, GdiplusDelete> font_;
};

}  // namespace quivera
