/*
 * Shows wrapped static text. SetText measures the text off screen in the same 11-pixel Tahoma font
 * that Paint uses, gives the panel the measured height and repaints.
 */
#include "installer/toolkit/ov_text_panel.h"

#include "installer/toolkit/ov_painter.h"

namespace quivera {

OvTextPanel::OvTextPanel(OvObject* parent, OvPoint position, OvSize size)
    : OvPanel(parent, position, size) {}

void OvTextPanel::SetText(const std::string& text) {
    text_ = text;
    const std::int32_t width = GetSize().width;
    OvSize measured;
    {
        OvPainter measure(nullptr);
        measure.SetFont(11.0f, "Tahoma", kOvFontRegular);
        // The layout box is 20 pixels narrower than the panel and allows up to 1000 pixels of
        // height; a 300-wide panel measures at 280.
        measured = measure.MeasureText(text_, {width - 20, 1000});
    }
    SetSize({width, measured.height});
    Redraw();
}

void OvTextPanel::Paint() {
    OvPainter painter(this);
    const OvSize size = GetSize();
    painter.SetTextColor(OvArgb(0xFFC8C8C8));
    painter.SetFill(background);
    painter.DrawRect(0, 0, size.width, size.height);
    painter.SetFont(11.0f, "Tahoma", kOvFontRegular);
    painter.DrawText(text_, 0, 0, size.width, size.height, 0);
}

}  // namespace quivera
