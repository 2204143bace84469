/*
 * Draws one paint of a toolkit window with GDI+ on an off-screen bitmap. The constructor begins
 * the paint and selects a bitmap the size of the client area into a memory DC. Each Draw call goes
 * through the Graphics made on that DC, using whichever pen, fill, text brush or font the Set
 * calls last stored, and skipping the part whose tool is absent. The destructor copies the bitmap
 * to the window and ends the paint. A painter made without an object makes its Graphics from no
 * window and only frees its GDI+ objects at the end.
 */
#include "installer/toolkit/ov_painter.h"

// clang-format off
#include <windows.h>
#include <objidl.h>  // GDI+ needs the COM declarations first
#include <gdiplus.h>
// clang-format on

#include <cmath>

#include "installer/toolkit/ov_image.h"
#include "installer/toolkit/ov_object.h"
#include "installer/toolkit/ov_text.h"

namespace quivera {

namespace {

using Gdiplus::REAL;

Gdiplus::Color ToGdiplus(OvColor color) {
    return Gdiplus::Color(OvToArgb(color));
}

// Each call returns a fresh copy of the generic typographic format, which lays text out without
// the extra padding of the default format, so the caller may change its alignment freely.
std::unique_ptr<Gdiplus::StringFormat> TypographicFormat() {
    return std::make_unique<Gdiplus::StringFormat>(Gdiplus::StringFormat::GenericTypographic());
}

// A font of the family, or of the generic sans-serif family when the named family or a
// font of it cannot be made (Verdana is often missing); null when neither can be made.
Gdiplus::Font* CreateFontWithFallback(const std::string& family, REAL size, INT style) {
    const std::wstring name = OvToUtf16(family);
    Gdiplus::FontFamily named(name.c_str());
    if (named.IsAvailable()) {
        auto* font = new Gdiplus::Font(&named, size, style, Gdiplus::UnitPixel);
        // Making the font is checked on its own as well, since it can fail even when the family
        // exists.
        if (font->IsAvailable()) return font;
        delete font;
    }
    const Gdiplus::FontFamily* generic = Gdiplus::FontFamily::GenericSansSerif();
    if (!generic || !generic->IsAvailable()) return nullptr;
    auto* font = new Gdiplus::Font(generic, size, style, Gdiplus::UnitPixel);
    if (font->IsAvailable()) return font;
    delete font;
    return nullptr;
}

}  // namespace

// Uses plain delete, which the GDI+ classes route to their own allocator; it is defined here,
// where their full definitions are included, as the header only declares them.
template <class T>
void OvPainter::GdiplusDelete::operator()(T* object) const {
    delete object;
}

OvPainter::OvPainter(OvObject* object) : object_(object) {
    if (!object_) {
        graphics_.reset(new Gdiplus::Graphics(static_cast<HWND>(nullptr)));
        return;
    }
    // BeginPaint is matched by EndPaint in the destructor, so a window painter lives for exactly
    // one paint message.
    windowDc_ = BeginPaint(object_->window, &paint_);
    RECT client = {};
    GetClientRect(object_->window, &client);
    size_ = {client.right, client.bottom};
    // The bitmap is made compatible with the window DC, because one made from the fresh memory DC
    // would be monochrome. The old bitmap is kept so it can be selected back before deletion.
    memoryDc_ = CreateCompatibleDC(windowDc_);
    bitmap_ = CreateCompatibleBitmap(windowDc_, size_.width, size_.height);
    previousBitmap_ = SelectObject(memoryDc_, bitmap_);
    graphics_.reset(new Gdiplus::Graphics(memoryDc_));
    buffered_ = true;
    // A scrolled panel reports (0, scrollOffset), so drawing shifts with the content: with an
    // offset of -40, content drawn at y = 100 lands at y = 60 in the window.
    if (object_->scrolledContent) {
        graphics_->TranslateTransform(0.0f, static_cast<REAL>(object_->GetPosition().y));
    }
}

// The Graphics is released before the memory DC it draws on is deleted. A single BitBlt then shows
// the whole frame at once.
OvPainter::~OvPainter() {
    pen_.reset();
    fill_.reset();
    textBrush_.reset();
    font_.reset();
    graphics_.reset();
    if (!object_) return;
    BitBlt(windowDc_, 0, 0, size_.width, size_.height, memoryDc_, 0, 0, SRCCOPY);
    SelectObject(memoryDc_, previousBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(memoryDc_);
    EndPaint(object_->window, &paint_);
}

void OvPainter::SetFill(OvColor color) {
    fill_.reset(OvIsNone(color) ? nullptr : new Gdiplus::SolidBrush(ToGdiplus(color)));
}

void OvPainter::SetPen(float width, OvColor color) {
    pen_.reset(OvIsNone(color) ? nullptr : new Gdiplus::Pen(ToGdiplus(color), width));
}

void OvPainter::SetTextColor(OvColor color) {
    textBrush_.reset(new Gdiplus::SolidBrush(ToGdiplus(color)));
}

void OvPainter::SetFont(float size, const std::string& family, std::int32_t style) {
    // Only the bold, italic and underline bits pass, so 9 becomes 1 (bold). A font that cannot be
    // made leaves font_ null, and DrawText and MeasureText then do nothing.
    font_.reset(CreateFontWithFallback(family, size, style & 7));
}

void OvPainter::SetClip(int x, int y, int width, int height) {
    graphics_->SetClip(Gdiplus::Rect(x, y, width, height));
}

void OvPainter::DrawRect(int x, int y, int width, int height) {
    if (fill_) graphics_->FillRectangle(fill_.get(), x, y, width, height);
    // A GDI+ outline covers one pixel more than its width and height, so with a 1-pixel pen, (0,
    // 0, 10, 10) is outlined inside the same 10 x 10 pixels it fills.
    if (pen_) graphics_->DrawRectangle(pen_.get(), x, y, width - 1, height - 1);
}

void OvPainter::DrawLine(int x1, int y1, int x2, int y2) {
    if (pen_) graphics_->DrawLine(pen_.get(), x1, y1, x2, y2);
}

void OvPainter::DrawImage(const OvImage& image, OvPoint position, OvSize size) {
    Gdiplus::Bitmap* bitmap = image.GdiplusBitmap();
    if (!bitmap) return;
    if (size.width <= 0 || size.height <= 0) size = image.Size();
    const OvSize source = image.Size();
    DrawImagePart(image, position.x, position.y, size.width, size.height, 0, 0, source.width,
                  source.height);
}

void OvPainter::DrawImagePart(const OvImage& image, int x, int y, int width, int height,
                              int sourceX, int sourceY, int sourceWidth, int sourceHeight) {
    Gdiplus::Bitmap* bitmap = image.GdiplusBitmap();
    if (!bitmap) return;
    // Our pictures are flat pixel art: copy pixels, never blend neighbouring cells.
    graphics_->SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    // Half-pixel offset lines up source and destination pixel centres for nearest-neighbour
    // sampling. Only this mode is reset afterwards; the interpolation mode stays set for the rest
    // of the paint.
    graphics_->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics_->DrawImage(bitmap, Gdiplus::Rect(x, y, width, height), sourceX, sourceY, sourceWidth,
                         sourceHeight, Gdiplus::UnitPixel);
    graphics_->SetPixelOffsetMode(Gdiplus::PixelOffsetModeDefault);
}

void OvPainter::DrawText(const std::string& text, int x, int y, int width, int height,
                         std::int32_t flags) {
    // Without a font or a text colour GDI+ would draw nothing.
    if (!font_ || !textBrush_) return;
    auto format = TypographicFormat();
    if (flags & kOvTextCenter) format->SetAlignment(Gdiplus::StringAlignmentCenter);
    if (flags & kOvTextRight) format->SetAlignment(Gdiplus::StringAlignmentFar);
    if (flags & kOvTextMiddle) format->SetLineAlignment(Gdiplus::StringAlignmentCenter);
    graphics_->SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    const std::wstring wide = OvToUtf16(text);
    const Gdiplus::RectF box(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                             static_cast<REAL>(height));
    graphics_->DrawString(wide.c_str(), static_cast<INT>(wide.size()), font_.get(), box,
                          format.get(), textBrush_.get());
}

OvSize OvPainter::MeasureText(const std::string& text, OvSize maximum) {
    if (!font_) return {0, 0};
    auto format = TypographicFormat();
    graphics_->SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    const std::wstring wide = OvToUtf16(text);
    // GDI+ reads a layout width or height of 0 as unlimited.
    const Gdiplus::RectF layout(0.0f, 0.0f, static_cast<REAL>(maximum.width),
                                static_cast<REAL>(maximum.height));
    Gdiplus::RectF box;
    graphics_->MeasureString(wide.c_str(), static_cast<INT>(wide.size()), font_.get(), layout,
                             format.get(), &box);
    // Rounded up so that a box of the returned size holds the whole text: a measured 57.2 x 13.6
    // gives 58 x 14.
    return {static_cast<std::int32_t>(std::ceil(box.Width)),
            static_cast<std::int32_t>(std::ceil(box.Height))};
}

}  // namespace quivera
