/*
 * Builds a message popup. One or two system buttons sit in a centred row under a space sized from
 * the measured message; the window is then sized, centred and painted with the message over a flat
 * background. A button release, Enter or Escape ends the modal run by setting modalResult and
 * closing.
 */
#include "installer/toolkit/ov_popup_dialog.h"

#include "installer/toolkit/ov_layout.h"
#include "installer/toolkit/ov_painter.h"
#include "installer/toolkit/ov_system_button.h"

namespace quivera {

namespace {
constexpr char kMessageFont[] = "Verdana";
constexpr float kMessageFontSize = 11.0f;
constexpr std::int32_t kButtonHeight = 35;
}  // namespace

OvPopupDialog::OvPopupDialog(OvObject* parent, const std::string& title, const std::string& message,
                             bool yesNo, bool cancelLabel)
    : OvWindow(parent, {0, 0}, {250, 70}, title, 0), message_(message) {
    const OvSize buttonSize{cancelLabel ? 120 : 80, kButtonHeight};
    const char* firstLabel = !yesNo ? "OK" : cancelLabel ? "YES (CANCEL)" : "YES";
    // Equal stretches before, between and after the buttons keep one button or two centred in the
    // row.
    auto* row = new OvLayout(false);
    first_ = new OvSystemButton(this, {0, 0}, buttonSize, firstLabel);
    first_->commandId = 0;
    row->AddStretch();
    row->AddObject(first_);
    row->AddStretch();
    if (yesNo) {
        second_ = new OvSystemButton(this, {0, 0}, buttonSize, "NO");
        second_->commandId = 1;
        row->AddObject(second_);
        row->AddStretch();
    }
    // The list always has two entries; second_ is null without yesNo and is skipped.
    for (OvSystemButton* button : {first_, second_}) {
        if (!button) continue;
        button->eventTarget = this;
        button->eventHandler = OvHandler(&OvPopupDialog::OnButton);
    }

    OvSize text;
    {
        OvPainter measure(nullptr);
        measure.SetFont(kMessageFontSize, kMessageFont, kOvFontRegular);
        text = measure.MeasureText(message_, {0, 0});
    }
    auto* column = new OvLayout(true);
    // The extra 30 pixels cover the 15-pixel top margin Paint draws the text at and the gap below
    // it.
    column->AddSpace(text.height + 30);
    column->AddSpace(5);
    column->AddLayout(row);
    SetLayout(column);
    // The minimum size (a 250 x 70 client area) keeps the buttons inside.
    SetSize({text.width + 40, column->PreferredSize().height + 10});
    CenterOnParent();
    Redraw();
    UpdateWindow(window);
}

void OvPopupDialog::Paint() {
    OvPainter painter(this);
    const OvSize size = GetSize();
    painter.SetFill(OvArgb(0xFF111214));
    painter.DrawRect(0, 0, size.width, size.height);
    painter.SetFont(kMessageFontSize, kMessageFont, kOvFontRegular);
    painter.SetTextColor(OvArgb(0xFFC8C8C8));
    painter.DrawText(message_, 5, 15, size.width - 10, size.height - 80, kOvTextCenter);
}

bool OvPopupDialog::OnChar(std::int32_t character) {
    // Escape (27) answers like the second button and Enter (13) like the first. Returning true
    // lets every character pass on.
    if (character == 27) {
        modalResult = 1;
        Close();
    } else if (character == 13) {
        modalResult = 0;
        Close();
    }
    return true;
}

void OvPopupDialog::OnButton(std::int32_t code) {
    if (code != kOvLeftUp) return;
    modalResult = lastCommandId;
    Close();
}

}  // namespace quivera
