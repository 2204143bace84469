// Shows every toolkit control in one window (and optionally a popup over it) so that
// toolkit-screenshots.sh can photograph them on the virtual display.
//
//   toolkit_gallery.exe controls|popup
//
// Prints "ready LEFT TOP RIGHT BOTTOM" (the window's frame on the screen) once everything
// is painted, and closes itself a few seconds later.

// clang-format off
#include <windows.h>
#include <objidl.h>  // GDI+ needs the COM declarations first
#include <gdiplus.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "installer/toolkit/ov_check_box.h"
#include "installer/toolkit/ov_combo_box.h"
#include "installer/toolkit/ov_painter.h"
#include "installer/toolkit/ov_panel.h"
#include "installer/toolkit/ov_popup_dialog.h"
#include "installer/toolkit/ov_scroll_bar.h"
#include "installer/toolkit/ov_system_button.h"
#include "installer/toolkit/ov_text_control.h"
#include "installer/toolkit/ov_text_panel.h"
#include "installer/toolkit/ov_timer.h"
#include "tests/installer/wine_frames.h"

namespace quivera {

namespace {

// This runs during static initialisation, so the Wine settings are written before the gallery's
// window exists.
const bool kWineDrawsFrames = (AskWineToDrawFrames(), true);

constexpr char kLicence[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}"
    "\\f0\\fs16{\\b\\ul END USER LICENCE AGREEMENT}\\par\\par "
    "Please read this agreement carefully. Click I ACCEPT to agree to it.\\par\\par "
    "{\\b 1. Grant.} You may install the software on every computer you own.\\par\\par "
    "{\\b 2. Restrictions.} You may not sell, rent or lend the software.\\par\\par "
    "{\\b 3. Warranty.} The software is provided as it is, without warranty.\\par\\par "
    "{\\b 4. Liability.} The maker is not liable for any damage.\\par\\par "
    "{\\b 5. Termination.} The licence ends when you break its terms.\\par }";

class Gallery : public OvWindow {
public:
    // The layout is computed from GetSize. For a 500 x 360 size, the right column starts at x 250
    // and is 230 wide, ending 20 from the edge. The three bottom buttons sit at y 320, inside the
    // 50-pixel footer band that Paint draws from y 310, at x 200, 290 and 405, each 85 wide.
    explicit Gallery(bool withPopup)
        : OvWindow(nullptr, {0, 0}, {500, 360}, "Installer toolkit", kOvWindowMinimizeBox),
          withPopup_(withPopup) {
        CenterOnParent();
        const OvSize size = GetSize();

        new OvCheckBox(this, {20, 70}, &cs6_, "CS6");
        new OvCheckBox(this, {20, 95}, &cc2015_, "CC 2015");
        new OvCheckBox(this, {20, 120}, &custom_, "Custom");
        new OvCheckBox(this, {20, 145}, &bare_, nullptr);
        new OvComboBox(this, {20, 175}, "32-bit|64-bit", &build_);
        auto* text = new OvTextPanel(this, {20, 205}, {210, 40});
        text->background = OvArgb(0xFF2D2D2D);
        text->SetText(
            "An OvTextPanel wraps its text at its width and takes the height the text needs.");

        // The inner area is 17 pixels narrower than the outer panel, and the scroll bar fills that
        // strip. At width 500 the area is 213 wide and the bar spans x 213 to 230.
        auto* licence = new OvPanel(this, {250, 60}, {size.width - 270, 220});
        auto* area = new OvPanel(licence, {0, 0}, {size.width - 287, 220});
        area->background = OvArgb(0xFFFFFFFF);
        auto* view = new OvTextControl(area, {0, 0}, {size.width - 287, 50}, kLicence);
        new OvScrollBar(licence, view, {size.width - 287, 0}, false);

        back_ = new OvSystemButton(this, {size.width - 300, size.height - 40}, {85, 30}, "< Back");
        // Disabling Back puts a disabled button beside the enabled ones.
        EnableWindow(back_->window, FALSE);
        next_ = new OvSystemButton(this, {size.width - 210, size.height - 40}, {85, 30}, "Next >");
        new OvSystemButton(this, {size.width - 95, size.height - 40}, {85, 30}, "Cancel");
        // Every 400 ms tick advances the scripted sequence in OnTimer.
        timer_.Start(400);
    }

    // Paint draws the dark background, the title and description, and then the footer band with a
    // one-pixel line along its top edge.
    void Paint() override {
        OvPainter painter(this);
        const OvSize size = GetSize();
        painter.SetFill(OvArgb(0xFF2D2D2D));
        painter.DrawRect(0, 0, size.width, size.height);
        painter.SetTextColor(OvArgb(0xFFC8C8C8));
        painter.SetFont(15.0f, "Verdana", kOvFontBold);
        painter.DrawText("Installer toolkit", 20, 20, 0, 0, 0);
        painter.SetFont(11.0f, "Verdana", kOvFontRegular);
        painter.DrawText(
            "Check boxes, a combo box, a text panel, a rich-text view with its "
            "scroll bar and buttons.",
            250, 20, size.width - 270, 40, 0);
        painter.SetFill(OvArgb(0xFF464646));
        painter.DrawRect(0, size.height - 50, size.width, 50);
        painter.SetPen(1.0f, OvArgb(0xFF646464));
        painter.DrawLine(0, size.height - 50, size.width, size.height - 50);
    }

    // Tick 1, at about 0.4 s, hovers Next or opens the popup. Tick 3, at about 1.2 s, prints the
    // ready line. Tick 12, at about 4.8 s, closes everything. In popup mode, RunModal keeps
    // running inside tick 1, and the later ticks reach this method while it is still open.
    void OnTimer(std::int32_t) override {
        ++ticks_;
        if (ticks_ == 1) HoverNext();
        if (ticks_ == 3) Ready();
        if (ticks_ >= 12) {
            // popup_ is set only while the modal popup runs. Closing the popup lets RunModal
            // return, and the code after that call closes the gallery.
            if (popup_) {
                popup_->Close();
            } else {
                Close();
            }
            return;
        }
        if (ticks_ == 1 && withPopup_) {
            OvPopupDialog popup(this, "Exit Installer",
                                "Are you sure you want to cancel Quivera for AE installation?\n\n",
                                true, true);
            // The popup lives on the stack, so popup_ is cleared before the popup goes out of
            // scope.
            popup_ = &popup;
            popup.RunModal();
            popup_ = nullptr;
            Close();
        }
    }

private:
    // The point (42, 15) is the middle of the 85 x 30 Next button. Popup mode skips the hover, so
    // no hover state shows under the popup.
    void HoverNext() {
        if (withPopup_) return;
        POINT p{42, 15};
        ClientToScreen(next_->window, &p);
        SetCursorPos(p.x, p.y);
    }
    // GetWindowRect gives the outer frame in screen coordinates. Flushing pushes the line out at
    // once to whatever reads the pipe.
    void Ready() {
        RECT frame = {};
        GetWindowRect(window, &frame);
        std::printf("ready %ld %ld %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom);
        std::fflush(stdout);
    }

    bool withPopup_;
    // Mixed true and false values show both check box states.
    bool cs6_ = true;
    bool cc2015_ = false;
    bool custom_ = true;
    bool bare_ = false;
    std::int32_t build_ = 1;
    OvSystemButton* back_ = nullptr;
    OvSystemButton* next_ = nullptr;
    OvTimer timer_{this, 0};
    OvPopupDialog* popup_ = nullptr;
    int ticks_ = 0;
};

}  // namespace
}  // namespace quivera

int main(int argc, char** argv) {
    // Only "popup" as the first argument selects popup mode; no argument, or any other one, shows
    // the controls alone.
    const bool popup = argc > 1 && std::strcmp(argv[1], "popup") == 0;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    {
        quivera::Gallery gallery(popup);
        gallery.RunModal();
    }
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
