/*
 * Draws a flat push button and tracks hover and press state from the mouse codes OnMouse receives.
 * Paint reads that state and the window's enabled flag, so a change shows only after the Redraw
 * that OnMouse issues.
 */
#include "installer/toolkit/ov_system_button.h"

#include "installer/toolkit/ov_painter.h"

namespace quivera {

OvSystemButton::OvSystemButton(OvObject* parent, OvPoint position, OvSize size,
                               const std::string& label)
    : OvPanel(parent, position, size), label_(label) {}

void OvSystemButton::Paint() {
    OvPainter painter(this);
    const OvSize size = GetSize();
    // Disabled takes priority over hover: a disabled button keeps its dark face and grey label
    // even under the cursor.
    const bool enabled = IsWindowEnabled(window) != FALSE;
    // Pressed does not change the look.
    const OvColor face = !enabled ? OvArgb(0xFF1E1E1F)
                         : hover_ ? OvArgb(0xFF3D3F43)
                                  : OvArgb(0xFF2C2D31);
    painter.SetFill(face);
    painter.DrawRect(0, 0, size.width, size.height);
    painter.SetFont(static_cast<float>(fontSize), "Tahoma", bold ? kOvFontBold : kOvFontRegular);
    painter.SetTextColor(enabled ? labelColor : OvArgb(0xFF868686));
    // The label is centred in a box one pixel larger each way than the face.
    painter.DrawText(label_, 0, 0, size.width + 1, size.height + 1, kOvTextCenter | kOvTextMiddle);
}

void OvSystemButton::OnMouse(std::int32_t code) {
    switch (code) {
        case kOvMouseEnter:
            hover_ = true;
            break;
        case kOvMouseLeave:
            hover_ = false;
            pressed_ = false;
            break;
        case kOvLeftDown:
        case kOvLeftDoubleClick:
            pressed_ = true;
            break;
        case kOvLeftUp:
            pressed_ = false;
            break;
        // Other codes change no state, so they return without a repaint.
        default:
            return;
    }
    Redraw();
}

}  // namespace quivera
