// The modal popup and the modal loop: size, keys, buttons and the close box as a user
// uses them, the owner disabled while the popup runs, and placement on the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "installer/toolkit/ov_painter.h"
#include "installer/toolkit/ov_panel.h"
#include "installer/toolkit/ov_popup_dialog.h"
#include "installer/toolkit/ov_system_button.h"
#include "tests/installer/toolkit_test_support.h"

namespace quivera {

namespace {

// Painter with no target, used only to measure; the expected popup sizes below are derived from
// this measurement.
OvSize MeasureMessage(const std::string& message) {
    OvPainter measure(nullptr);
    measure.SetFont(11.0f, "Verdana", kOvFontRegular);
    return measure.MeasureText(message, {0, 0});
}

// Runs the popup modally while `user` plays the user on another thread once the popup is
// shown and has the keyboard focus.
std::int32_t RunAnswered(OvPopupDialog& popup, OvWindow& owner, const std::function<void()>& user) {
    // Both flags are written by the helper thread and read on this thread after the join.
    std::atomic<bool> ownerDisabledMeanwhile{false};
    std::atomic<bool> ready{false};
    // The helper acts only once the popup is visible and in the foreground, so its key presses and
    // clicks reach the popup; if that never happens it returns without acting and ready stays
    // false.
    std::thread helper([&] {
        ready = WaitUntil(
            [&] { return IsWindowVisible(popup.window) && GetForegroundWindow() == popup.window; });
        if (!ready) return;
        // The owner's enabled state is read while the popup is still up, because after RunModal
        // returns the owner is expected to be enabled again.
        ownerDisabledMeanwhile = !IsWindowEnabled(owner.window);
        user();
    });
    // RunModal blocks this thread in the modal loop while the helper's input is delivered, and
    // returns the answer.
    const std::int32_t result = popup.RunModal();
    // Joined before the checks so that both flags hold their final values.
    helper.join();
    EXPECT_TRUE(ready);
    EXPECT_TRUE(ownerDisabledMeanwhile) << "the window below is disabled while the popup runs";
    EXPECT_TRUE(IsWindowEnabled(owner.window));
    EXPECT_EQ(GetFocus(), owner.window) << "the window below has the focus again";
    EXPECT_FALSE(IsWindow(popup.window));
    return result;
}

TEST(PopupTest, AShortMessageGetsAtLeast250By80AndALongOneItsTextWidth) {
    TestWindow owner({500, 360});
    const std::string longMessage =
        "Are you sure you want to cancel Quivera for AE installation? It is nearly done.";
    for (const std::string& message : {std::string("OK"), longMessage}) {
        SCOPED_TRACE(message);
        const OvSize text = MeasureMessage(message);
        OvPopupDialog popup(&owner, "Question", message, false, false);
        const OvSize size = popup.GetSize();
        // Width is the text width plus 40, but never below 250; height is the text height plus 80.
        EXPECT_EQ(size.width, std::max(250, text.width + 40));
        EXPECT_EQ(size.height, text.height + 80);
        EXPECT_GE(size.height, 80);
        EXPECT_FALSE(IsWindowVisible(popup.window)) << "hidden until RunModal";
        // The button row sits 35 pixels below the text, 10 pixels above the bottom.
        const OvPoint button = popup.FirstButton()->GetPosition();
        // The button top at text height + 35 and its bottom at height − 10 imply a button 35 high:
        // (text + 35) + 35 = text + 80 − 10.
        EXPECT_EQ(button.y, text.height + 35);
        EXPECT_EQ(button.y + popup.FirstButton()->GetSize().height, size.height - 10);
        // An 80-wide first button is centred: at width 250 it starts at (250 − 80) / 2 = 85.
        EXPECT_EQ(button.x, (size.width - 80) / 2);
    }
}

TEST(PopupTest, EnterAnswersTheFirstButtonAndEscapeTheSecond) {
    struct Case {
        bool yesNo;
        WORD key;
        std::int32_t result;
    };
    // Enter gives 0 and Escape gives 1, both with the yes/no pair and with the single-button
    // popup.
    for (const Case& c : {Case{false, VK_RETURN, 0}, Case{false, VK_ESCAPE, 1},
                          Case{true, VK_RETURN, 0}, Case{true, VK_ESCAPE, 1}}) {
        SCOPED_TRACE(std::to_string(c.yesNo) + " key " + std::to_string(c.key));
        TestWindow owner({500, 360});
        ShowAndSettle(&owner);
        OvPopupDialog popup(&owner, "Unable to continue",
                            "Please select at least one After Effects\ninstallation to continue.",
                            c.yesNo, false);
        EXPECT_EQ(RunAnswered(popup, owner, [&] { PressKey(c.key); }), c.result);
    }
}

TEST(PopupTest, ButtonsAnswerWithTheirCommandAndLookAsDrawn) {
    struct Case {
        bool cancelLabel;
        bool second;
        std::int32_t result;
    };
    // A click on the first button gives 0 and on the second gives 1; the cancel label widens the
    // first button from 80 to 120.
    for (const Case& c : {Case{true, false, 0}, Case{true, true, 1}, Case{false, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.cancelLabel) + " " + std::to_string(c.second));
        TestWindow owner({500, 360});
        ShowAndSettle(&owner);
        OvPopupDialog popup(&owner, "Exit Installer",
                            "Are you sure you want to cancel Quivera for AE installation?\n\n",
                            true, c.cancelLabel);
        EXPECT_EQ(popup.FirstButton()->Label(), c.cancelLabel ? "YES (CANCEL)" : "YES");
        EXPECT_EQ(popup.SecondButton()->Label(), "NO");
        EXPECT_EQ(popup.FirstButton()->GetSize().width, c.cancelLabel ? 120 : 80);
        OvSystemButton* target = c.second ? popup.SecondButton() : popup.FirstButton();
        std::uint32_t background = 0, face = 0;
        const std::int32_t result = RunAnswered(popup, owner, [&] {
            // Read from the screen while the popup is up, before it is answered.
            WaitUntil([&] {
                background = ScreenPixel(ScreenPoint(&popup, 2, 2));
                face = ScreenPixel(ScreenPoint(target, 2, 2));
                // The result of WaitUntil is ignored; the colours are checked after RunModal
                // returns, so a timeout shows up there.
                return background == 0x111214 && face == 0x2C2D31;
            });
            MoveMouse(CenterOf(target));
            WaitUntil([&] { return target->IsHovered(); });
            LeftDown();
            LeftUp();
        });
        // The captured colours are checked against the popup background and the button face.
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(background, 0x111214u);
        EXPECT_EQ(face, 0x2C2D31u);
    }
}

// The close box gives 1, the second button's answer, even when the popup has only one button.
TEST(PopupTest, TheCloseBoxAnswersTheSecondButtonAlsoWithOnlyOk) {
    for (const bool yesNo : {false, true}) {
        SCOPED_TRACE(yesNo);
        TestWindow owner({500, 360});
        ShowAndSettle(&owner);
        OvPopupDialog popup(&owner, "Unable to continue", "Nothing selected.", yesNo, false);
        const std::int32_t result = RunAnswered(popup, owner, [&] {
            // The close box: the rightmost caption button.
            RECT frame = {};
            GetWindowRect(popup.window, &frame);
            // The client origin's offset from the frame gives the caption height above the client
            // area and the border width beside it.
            const POINT client = ScreenPoint(&popup, 0, 0);
            const int caption = client.y - frame.top;
            const int border = client.x - frame.left;
            // Half a caption button in from the right border, vertically in the middle of the band
            // between the top border and the client area.
            const POINT box{frame.right - border - GetSystemMetrics(SM_CXSIZE) / 2,
                            frame.top + border + (caption - border) / 2};
            MoveMouse(box);
            LeftDown();
            // Released once the close box tracks the press, as a user's release comes later.
            const DWORD thread = GetWindowThreadProcessId(popup.window, nullptr);
            // Waits until the popup window holds the mouse capture, meaning the close box is
            // tracking the press.
            WaitUntil([&] {
                GUITHREADINFO info = {};
                info.cbSize = sizeof info;
                return GetGUIThreadInfo(thread, &info) && info.hwndCapture == popup.window;
            });
            LeftUp();
        });
        EXPECT_EQ(result, 1);
    }
}

TEST(PopupTest, APopupOverAPanelDisablesTheWindowAroundThatPanel) {
    TestWindow owner({500, 360});
    auto* panel = new OvPanel(&owner, {20, 20}, {200, 200});
    ShowAndSettle(&owner);
    // The popup is owned by a panel, yet the window that gets disabled is the top-level owner
    // holding that panel.
    OvPopupDialog popup(panel, "Question", "Inside a panel", false, false);
    EXPECT_EQ(RunAnswered(popup, owner, [] { PressKey(VK_RETURN); }), 0);
    EXPECT_EQ(popup.DisabledOwner(), &owner);
}

TEST(CenterTest, AWindowStaysInsideTheWorkArea) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT work = monitor.rcWork;
    struct Case {
        const char* name;
        std::int32_t parentX;
        std::int32_t childWidth;
    };
    // Cases for a centred child, a parent near the work area's right edge and a parent beyond its
    // left edge.
    for (const Case& c :
         {Case{"centred", 300, 200}, Case{"near the right edge", work.right - 150, 400},
          Case{"beyond the left edge", work.left - 400, 300}}) {
        SCOPED_TRACE(c.name);
        TestWindow parent({200, 200}, {c.parentX, 200});
        TestWindow child({c.childWidth, 100}, {0, 0}, &parent);
        child.CenterOnParent();
        RECT parentFrame = {}, childFrame = {};
        GetWindowRect(parent.window, &parentFrame);
        GetWindowRect(child.window, &childFrame);
        // Centring uses the child's requested client width, not its frame width.
        const int centred =
            parentFrame.left + (parentFrame.right - parentFrame.left - c.childWidth) / 2;
        // The overflow check uses the outer frame width: a child that would cross the work area's
        // right edge ends flush with it.
        if (centred + (childFrame.right - childFrame.left) > work.right) {
            EXPECT_EQ(childFrame.right, work.right);
        } else if (centred < work.left) {
            EXPECT_EQ(childFrame.left, work.left + 1);
        } else {
            // Vertical centring on the parent's frame is expected in every case, using the client
            // height of 100.
            EXPECT_EQ(childFrame.left, centred)
                << "the client size, not the outer size, is centred";
        }
        EXPECT_EQ(childFrame.top,
                  parentFrame.top + (parentFrame.bottom - parentFrame.top - 100) / 2);
    }
}

}  // namespace

}  // namespace quivera
