/*
 * Draws a check box from one picture that holds an unchecked and a checked cell. It flips the
 * owner's bool on a left-button release, between before- and after-change notifications, then
 * repaints. While hovered, the box draws a white frame around the cell.
 */
#include "installer/toolkit/ov_check_box.h"

#include "installer/toolkit/ov_painter.h"
#include "kOvCheckBoxPng.h"

namespace quivera {

namespace {
constexpr int kCell = 14;  // the picture holds two 14 x 14 cells: unchecked, checked
}

OvCheckBox::OvCheckBox(OvObject* parent, OvPoint position, bool* value, const char* label)
    : OvPanelControl(parent, position, label ? OvSize{200, kCell} : OvSize{kCell, kCell}),
      value_(value),
      label_(label ? label : "") {
    background = OvArgb(0xFF2D2D2D);
    picture_.LoadFromMemory(kOvCheckBoxPng, kOvCheckBoxPngSize);
}

void OvCheckBox::Paint() {
    OvPainter painter(this);
    // Checked selects the right-hand cell at x 14 and unchecked the left one at x 0; an unbound
    // box always shows unchecked.
    const int sourceX = (value_ && *value_) ? kCell : 0;
    painter.DrawImagePart(picture_, 0, 0, kCell, kCell, sourceX, 0, kCell, kCell);
    if (hover_) {
        painter.SetFill(OvColor{});
        painter.SetPen(1.0f, OvArgb(0xFFFFFFFF));
        painter.DrawRect(0, 0, kCell, kCell);
    }
    // Without a label everything right of the cell stays unpainted.
    if (label_.empty()) return;
    painter.SetPen(1.0f, OvColor{});
    painter.SetFill(background);
    // The label strip is refilled with the background from x 14, and the text starts at x 20,
    // leaving a gap after the cell.
    painter.DrawRect(kCell, 0, 200, kCell);
    painter.SetTextColor(OvArgb(0xFFC8C8C8));
    painter.SetFont(fontSize, fontName, kOvFontRegular);
    painter.DrawText(label_, 20, 0, 0, 0, 0);
}

void OvCheckBox::OnMouse(std::int32_t code) {
    if (!value_) return;
    switch (code) {
        case kOvLeftUp:
            // Unless the mouse is captured, OvObject::ClickTrackerPasses lets this release through
            // only after a press on this same box, so dragging onto the box and releasing does not
            // toggle it.
            NotifyChange(kOvBeforeChange);
            *value_ = !*value_;
            NotifyChange(kOvAfterChange);
            Redraw();
            break;
        case kOvMouseEnter:
        case kOvMouseLeave:
            hover_ = code == kOvMouseEnter;
            Redraw();
            break;
        default:
            break;
    }
}

}  // namespace quivera
