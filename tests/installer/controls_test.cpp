// Buttons, check boxes, combo boxes and text panels: their looks read back from the
// screen and their notifications under real mouse input.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "installer/toolkit/ov_check_box.h"
#include "installer/toolkit/ov_combo_box.h"
#include "installer/toolkit/ov_painter.h"
#include "installer/toolkit/ov_system_button.h"
#include "installer/toolkit/ov_text_panel.h"
#include "tests/installer/toolkit_test_support.h"

namespace quivera {

namespace {

// Colours of our own pictures (installer/resources/make_toolkit_pictures.py).
constexpr std::uint32_t kUncheckedFace = 0x4A4C50;
// Tests the toolkit controls inside a real TestWindow using synthetic mouse and keyboard input.
// State is checked through accessors such as IsHovered and IsPressed, and looks through pixels
// read back from the screen. Tests that call OvObject::AddEventFilter with the window then use its
// Saw method to confirm that an event reached a given control before checking the effect. Every
// input is followed by PumpUntil, because hover, press and change notifications arrive through the
// message loop. ChangeRecorder logs each change notification together with the bound value read at
// that moment, which is how the before-then-after order is verified.
constexpr std::uint32_t kCheckedFace = 0x2F80D8;
constexpr std::uint32_t kComboField = 0xCAC8C8;

// Exact match only, so a colour is found only where it is reached fully, not at blended edges.
bool Contains(const std::vector<std::uint32_t>& pixels, std::uint32_t rgb) {
    for (std::uint32_t p : pixels)
        if (p == rgb) return true;
    return false;
}

TEST(ButtonTest, FaceFollowsHoverAndTheDisabledLookIsGreyOnBlack) {
    TestWindow window;
    // Both buttons have the same size and label, so any difference the pixel checks see comes from
    // the disabled state.
    auto* button = new OvSystemButton(&window, {40, 40}, {120, 40}, "Next >");
    auto* disabled = new OvSystemButton(&window, {200, 40}, {120, 40}, "Next >");
    EnableWindow(disabled->window, FALSE);
    ShowAndSettle(&window);

    // Pixel (2,2) lies inside the button face, clear of the label.
    EXPECT_EQ(WaitForScreenPixel(button, 2, 2, 0x2C2D31), 0x2C2D31u);
    EXPECT_EQ(WaitForScreenPixel(disabled, 2, 2, 0x1E1E1F), 0x1E1E1Fu);

    MoveMouse(CenterOf(button));
    ASSERT_TRUE(PumpUntil([&] { return button->IsHovered(); }));
    EXPECT_EQ(WaitForScreenPixel(button, 2, 2, 0x3D3F43), 0x3D3F43u);
    LeftDown();
    ASSERT_TRUE(PumpUntil([&] { return button->IsPressed(); }));
    EXPECT_EQ(WaitForScreenPixel(button, 2, 2, 0x3D3F43), 0x3D3F43u) << "pressed looks hovered";
    LeftUp();
    ASSERT_TRUE(PumpUntil([&] { return !button->IsPressed(); }));

    // The labels are drawn: the enabled one in its label colour, the disabled one grey.
    const RECT label{10, 5, 110, 35};
    std::vector<std::uint32_t> pixels;
    // The disabled label must show grey 0x868686 and must contain no pixel of the enabled label
    // colour 0xD1D3D4.
    EXPECT_TRUE(PumpUntil([&] {
        pixels = ScreenPixels(disabled, label);
        return Contains(pixels, 0x868686);
    }));
    EXPECT_FALSE(Contains(pixels, 0xD1D3D4));
    EXPECT_TRUE(PumpUntil([&] { return Contains(ScreenPixels(button, label), 0xD1D3D4); }));

    // Moving to the window corner, outside the button, must clear the hover and bring back the
    // normal face.
    MoveMouseTo(&window, 5, 5);
    ASSERT_TRUE(PumpUntil([&] { return !button->IsHovered(); }));
    EXPECT_EQ(WaitForScreenPixel(button, 2, 2, 0x2C2D31), 0x2C2D31u);
}

TEST(ButtonTest, ADisabledButtonReceivesNoMouseEvents) {
    TestWindow window;
    OvObject::AddEventFilter(&window);
    auto* button = new OvSystemButton(&window, {40, 40}, {120, 40}, "Browse");
    button->eventTarget = &window;
    button->eventHandler = OvHandler(&TestWindow::OnClick);
    // The button is disabled after its handler is set, so a click reaching it would show up in
    // window.clicks.
    EnableWindow(button->window, FALSE);
    ShowAndSettle(&window);

    MoveMouse(CenterOf(button));
    LeftDown();
    LeftUp();
    // The release reaches the window below instead.
    ASSERT_TRUE(PumpUntil([&] { return window.Saw(&window, kOvLeftUp); }));
    // The disabled button neither hovers nor sees the release, and its handler never runs.
    EXPECT_FALSE(button->IsHovered());
    EXPECT_FALSE(window.Saw(button, kOvLeftUp));
    EXPECT_TRUE(window.clicks.empty());
}

// Records change notifications from check boxes and combo boxes. Point boundBool or boundInt at
// the control's value before any change arrives.
class ChangeRecorder : public TestWindow {
public:
    struct Change {
        std::int32_t id;
        OvControl* sender;
        std::int32_t phase;
        std::int32_t value;
    };
    void OnChanged(std::int32_t id, OvControl* sender, std::int32_t phase) {
        // The value is read when the notification arrives, so the before-change entry holds the
        // old value and the after-change entry the new one. boundBool is used whenever it is set.
        changes.push_back({id, sender, phase, boundBool ? (*boundBool ? 1 : 0) : *boundInt});
    }
    std::vector<Change> changes;
    const bool* boundBool = nullptr;
    const std::int32_t* boundInt = nullptr;
};

// A null label gives only the 14 by 14 cell, while any label, even an empty one, widens the box to
// 200.
TEST(CheckBoxTest, SizeFollowsTheLabelPointer) {
    TestWindow window;
    bool value = false;
    EXPECT_EQ(OvCheckBox(&window, {0, 0}, &value, nullptr).GetSize(), (OvSize{14, 14}));
    EXPECT_EQ(OvCheckBox(&window, {0, 0}, &value, "").GetSize(), (OvSize{200, 14}));
    EXPECT_EQ(OvCheckBox(&window, {0, 0}, &value, "CC 2015").GetSize(), (OvSize{200, 14}));
}

TEST(CheckBoxTest, TogglesOnReleaseAndNotifiesOldThenNewValue) {
    ChangeRecorder window;
    OvObject::AddEventFilter(&window);
    bool value = false;
    window.boundBool = &value;
    auto* box = new OvCheckBox(&window, {40, 40}, &value, "Custom");
    box->changeTarget = &window;
    box->changeHandler = OvHandler(&ChangeRecorder::OnChanged);
    box->changeId = 1;
    ShowAndSettle(&window);
    // (11,11) lies inside the cell, on its face.
    EXPECT_EQ(WaitForScreenPixel(box, 11, 11, kUncheckedFace), kUncheckedFace);

    MoveMouseTo(box, 7, 7);
    ASSERT_TRUE(PumpUntil([&] { return box->IsHovered(); }));
    // (0,0) and (13,13) are opposite corners of the 14-pixel cell, where the hover outline is
    // drawn.
    EXPECT_EQ(WaitForScreenPixel(box, 0, 0, 0xFFFFFF), 0xFFFFFFu) << "white hover outline";
    EXPECT_EQ(WaitForScreenPixel(box, 13, 13, 0xFFFFFF), 0xFFFFFFu);
    LeftDown();
    ASSERT_TRUE(PumpUntil([&] { return window.Saw(box, kOvLeftDown); }));
    EXPECT_FALSE(value) << "a press alone does not toggle";
    EXPECT_TRUE(window.changes.empty());
    LeftUp();
    // The value changes on release, and both notifications have been sent by the time it does.
    ASSERT_TRUE(PumpUntil([&] { return value; }));
    ASSERT_EQ(window.changes.size(), 2u);
    EXPECT_EQ(window.changes[0].phase, kOvBeforeChange);
    EXPECT_EQ(window.changes[0].value, 0);
    EXPECT_EQ(window.changes[1].phase, kOvAfterChange);
    EXPECT_EQ(window.changes[1].value, 1);
    for (const auto& change : window.changes) {
        EXPECT_EQ(change.id, 1);
        EXPECT_EQ(change.sender, static_cast<OvControl*>(box));
    }
    EXPECT_EQ(WaitForScreenPixel(box, 11, 11, kCheckedFace), kCheckedFace);
    // The label is drawn right of the cell on the box's background.
    EXPECT_EQ(WaitForScreenPixel(box, 199, 13, 0x2D2D2D), 0x2D2D2Du);
    EXPECT_TRUE(PumpUntil([&] {
        for (std::uint32_t p : ScreenPixels(box, RECT{20, 0, 100, 14}))
            if ((p & 0xFF) > 0x80) return true;
        return false;
    })) << "label text";

    // Away from the first click, so the second press is not a double-click.
    MoveMouseTo(box, 2, 2);
    LeftDown();
    LeftUp();
    ASSERT_TRUE(PumpUntil([&] { return !value; }));
    // The second toggle adds another before-and-after pair, making four entries.
    EXPECT_EQ(window.changes.size(), 4u);
    EXPECT_EQ(WaitForScreenPixel(box, 11, 11, kUncheckedFace), kUncheckedFace);
}

TEST(CheckBoxTest, PressAndReleaseMustBothHappenOnTheBox) {
    TestWindow window;
    OvObject::AddEventFilter(&window);
    bool value = false;
    auto* box = new OvCheckBox(&window, {40, 40}, &value, nullptr);
    // The second control gives the mouse somewhere else to press and release, and Saw confirms it
    // received those events.
    auto* other = new OvSystemButton(&window, {200, 40}, {100, 40}, "Other");
    ShowAndSettle(&window);

    // Press on the box, leave it, release outside.
    MoveMouse(CenterOf(box));
    ASSERT_TRUE(PumpUntil([&] { return box->IsHovered(); }));
    LeftDown();
    ASSERT_TRUE(PumpUntil([&] { return window.Saw(box, kOvLeftDown); }));
    MoveMouse(CenterOf(other));
    ASSERT_TRUE(PumpUntil([&] { return !box->IsHovered() && other->IsHovered(); }));
    LeftUp();
    ASSERT_TRUE(PumpUntil([&] { return window.Saw(other, kOvLeftUp); }));
    EXPECT_FALSE(value);

    // Press outside, release over the box.
    LeftDown();
    ASSERT_TRUE(PumpUntil([&] { return window.Saw(other, kOvLeftDown); }));
    MoveMouse(CenterOf(box));
    ASSERT_TRUE(PumpUntil([&] { return box->IsHovered(); }));
    LeftUp();
    ASSERT_TRUE(PumpUntil([&] { return window.Saw(box, kOvLeftUp); }));
    EXPECT_FALSE(value);
}

TEST(CheckBoxTest, ANullValueMakesTheBoxInert) {
    ChangeRecorder window;
    OvObject::AddEventFilter(&window);
    // With a null value pointer the box shows no hover, sends no notification on a click and stays
    // drawn unchecked.
    auto* box = new OvCheckBox(&window, {40, 40}, nullptr, "Inert");
    box->changeTarget = &window;
    box->changeHandler = OvHandler(&ChangeRecorder::OnChanged);
    ShowAndSettle(&window);
    MoveMouseTo(box, 7, 7);
    LeftDown();
    LeftUp();
    ASSERT_TRUE(PumpUntil([&] { return window.Saw(box, kOvLeftUp); }));
    EXPECT_FALSE(box->IsHovered());
    EXPECT_TRUE(window.changes.empty());
    EXPECT_EQ(WaitForScreenPixel(box, 11, 11, kUncheckedFace), kUncheckedFace);
}

TEST(ComboBoxTest, ItemListsParseAsLabelsOrValueSlashLabel) {
    struct Case {
        const char* list;
        std::vector<std::pair<std::int32_t, std::string>> items;
    };
    // An item that starts with a number and a slash takes that number as its value; otherwise its
    // value is its position. Only the first slash splits, so "minus/seven" stays whole. Leading
    // spaces and signs are accepted. A non-numeric prefix such as "a" falls back to the position,
    // and a number beyond int32 clamps to 2147483647. An empty list still yields one empty item.
    const Case cases[] = {
        {"5/five|nine", {{5, "five"}, {1, "nine"}}},
        {"a/b|c", {{0, "b"}, {1, "c"}}},
        {"32-bit|64-bit", {{0, "32-bit"}, {1, "64-bit"}}},
        {"", {{0, ""}}},
        {" -7/minus/seven|+3/three", {{-7, "minus/seven"}, {3, "three"}}},
        {"99999999999/big", {{2147483647, "big"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const auto items = OvComboBox::ParseItems(c.list);
        ASSERT_EQ(items.size(), c.items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].value, c.items[i].first);
            EXPECT_EQ(items[i].label, c.items[i].second);
        }
    }
}

TEST(ComboBoxTest, ABoundIntOutOfRangeResetsToZeroButANegativeOneStays) {
    struct Case {
        std::int32_t initial;
        std::int32_t after;
        const char* shown;
    };
    TestWindow window;
    // The item values are 0 and 1. A bound 2 is reset to 0 and shows "32-bit", 1 is kept, and -1
    // is kept and shows no label.
    for (const Case& c : {Case{2, 0, "32-bit"}, Case{1, 1, "64-bit"}, Case{-1, -1, ""}}) {
        SCOPED_TRACE(c.initial);
        std::int32_t value = c.initial;
        OvComboBox combo(&window, {0, 0}, "32-bit|64-bit", &value);
        EXPECT_EQ(value, c.after);
        EXPECT_EQ(combo.ShownLabel(), c.shown);
        // The size stays 110 by 17 whatever label is shown.
        EXPECT_EQ(combo.GetSize(), (OvSize{110, 17}));
    }
}

HWND VisibleMenu() {
    // "#32768" is the window class of a system popup menu. Such a window may exist while hidden,
    // so it counts only when visible.
    HWND menu = FindWindowW(L"#32768", nullptr);
    return (menu && IsWindowVisible(menu)) ? menu : nullptr;
}

class ComboMenuTest : public ::testing::TestWithParam<int> {};

// Parameter: the entry to choose (0 or 1), or -1 to dismiss the menu with Escape.
TEST_P(ComboMenuTest, APressOpensTheMenuAndAChoiceNotifiesAroundTheChange) {
    const int entry = GetParam();
    ChangeRecorder window;
    std::int32_t value = 0;
    window.boundInt = &value;
    auto* combo = new OvComboBox(&window, {40, 40}, "10/ten|20/twenty", &value);
    // Set after construction, because the constructor resets a bound value that matches no item to
    // 0, and 0 matches neither 10 nor 20.
    value = 10;
    combo->changeTarget = &window;
    combo->changeHandler = OvHandler(&ChangeRecorder::OnChanged);
    combo->changeId = 4;
    ShowAndSettle(&window);
    // (30,3) lies in the field part of the combo box.
    EXPECT_EQ(WaitForScreenPixel(combo, 30, 3, kComboField), kComboField);

    MoveMouse(CenterOf(combo));
    ASSERT_TRUE(PumpUntil([&] { return combo->IsHovered(); }));
    // The menu runs its own loop inside the press; a helper plays the user meanwhile.
    std::atomic<bool> menuSeen{false};
    // The helper waits for the menu, checks where it opened, then releases the mouse and drives
    // the menu with the keyboard.
    std::thread user([&] {
        HWND menu = nullptr;
        if (!WaitUntil([&] { return (menu = VisibleMenu()) != nullptr; })) return;
        menuSeen = true;
        RECT box = {};
        GetWindowRect(combo->window, &box);
        RECT menuRect = {};
        GetWindowRect(menu, &menuRect);
        EXPECT_EQ(menuRect.left, box.left) << "the menu opens at the box's top-left corner";
        EXPECT_EQ(menuRect.top, box.top);
        // The press that opened the menu is released first, while the menu's own loop is running.
        LeftUp();
        if (entry < 0) {
            PressKey(VK_ESCAPE);
            return;
        }
        // Down is pressed entry + 1 times, so one press picks the first entry and two the second.
        for (int i = 0; i <= entry; ++i) PressKey(VK_DOWN);
        PressKey(VK_RETURN);
    });
    LeftDown();
    // Pumping dispatches the press, which opens the menu; this returns once the helper has seen
    // the menu and it has closed again.
    const bool closed = PumpUntil([&] { return menuSeen && !VisibleMenu(); });
    user.join();
    ASSERT_TRUE(menuSeen);
    ASSERT_TRUE(closed);
    // One more pump lets any pending messages be handled before the checks.
    PumpUntil([] { return true; });

    // Escape leaves the value at 10 and sends no notification.
    if (entry < 0) {
        EXPECT_EQ(value, 10);
        EXPECT_TRUE(window.changes.empty());
        return;
    }
    // Entry 0 is 10/ten and entry 1 is 20/twenty.
    const std::int32_t chosen = entry == 0 ? 10 : 20;
    EXPECT_EQ(value, chosen);
    // Choosing the entry that is already selected still notifies.
    ASSERT_EQ(window.changes.size(), 2u);
    EXPECT_EQ(window.changes[0].phase, kOvBeforeChange);
    EXPECT_EQ(window.changes[0].value, 10);
    EXPECT_EQ(window.changes[1].phase, kOvAfterChange);
    EXPECT_EQ(window.changes[1].value, chosen);
    EXPECT_EQ(window.changes[1].id, 4);
    EXPECT_EQ(window.changes[1].sender, static_cast<OvControl*>(combo));
}

// The name generator gives the test instances the names Entry1, Entry0 and Dismissed.
INSTANTIATE_TEST_SUITE_P(Entries, ComboMenuTest, ::testing::Values(1, 0, -1), [](const auto& info) {
    return info.param < 0 ? std::string("Dismissed") : "Entry" + std::to_string(info.param);
});

TEST(ComboBoxTest, ANullValueMakesTheBoxInert) {
    TestWindow window;
    OvObject::AddEventFilter(&window);
    auto* combo = new OvComboBox(&window, {40, 40}, "32-bit|64-bit", nullptr);
    ShowAndSettle(&window);
    MoveMouse(CenterOf(combo));
    LeftDown();
    LeftUp();
    ASSERT_TRUE(PumpUntil([&] { return window.Saw(combo, kOvLeftUp); }));
    EXPECT_EQ(VisibleMenu(), nullptr) << "no menu opened";
    EXPECT_FALSE(combo->IsHovered());
    // With no bound value the box still shows its first item.
    EXPECT_EQ(combo->ShownLabel(), "32-bit");
}

TEST(TextPanelTest, SetTextMeasures20PixelsNarrowerAndChangesOnlyTheHeight) {
    TestWindow window;
    auto* panel = new OvTextPanel(&window, {30, 40}, {230, 20});
    // Find a text whose height differs between the widths 210 and 230.
    std::string text;
    OvSize at210, at230;
    {
        // A painter with a null window is used only to measure, with the font set to 11-point
        // Tahoma.
        OvPainter measure(nullptr);
        measure.SetFont(11.0f, "Tahoma", kOvFontRegular);
        // The text grows by "ab " each time until its height wrapped at 210 pixels differs from
        // its height at 230; the cap of 200 keeps the search finite.
        for (int words = 1; words < 200; ++words) {
            text += "ab ";
            at210 = measure.MeasureText(text, {210, 1000});
            at230 = measure.MeasureText(text, {230, 1000});
            if (at210.height != at230.height) break;
        }
    }
    ASSERT_NE(at210.height, at230.height);
    panel->SetText(text);
    // The panel keeps its width of 230 and its position, but takes the height measured at 210, 20
    // pixels narrower.
    EXPECT_EQ(panel->GetSize(), (OvSize{230, at210.height}));
    EXPECT_EQ(panel->GetPosition(), (OvPoint{30, 40}));
    EXPECT_EQ(panel->Text(), text);
}

}  // namespace

}  // namespace quivera
