// The object and window base driven by real mouse input: click tracking, hover, event
// filters, objects destroyed by their own handlers, box layout and window sizing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "installer/toolkit/ov_layout.h"
#include "installer/toolkit/ov_panel.h"
#include "installer/toolkit/ov_window.h"
#include "tests/installer/toolkit_test_support.h"

namespace quivera {

namespace {

// Panel that stores every mouse code handed to OnMouse, in arrival order, and does not call
// OvPanel::OnMouse, so the tests see exactly what reached the panel.
class RecordingPanel : public OvPanel {
public:
    RecordingPanel(OvObject* parent, OvPoint position, OvSize size)
        : OvPanel(parent, position, size) {
        background = OvArgb(0xFF3A3A3A);
    }
    void OnMouse(std::int32_t code) override { codes.push_back(code); }
    // Linear search over the recorded codes: true if the code arrived at least once, whatever its
    // position or count.
    bool Got(std::int32_t code) const {
        for (std::int32_t c : codes)
            if (c == code) return true;
        return false;
    }
    std::vector<std::int32_t> codes;
};

// Two panels side by side with a gap between them: a spans x 20 to 140 and b spans x 220 to 340 in
// the window. Only a gets a target, handler and command id, so every click the window records must
// come from a.
class ClickTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<TestWindow>();
        // Registering the window as an event filter is what fills its seen list, which CountSeen,
        // Saw and the waits below read.
        OvObject::AddEventFilter(window.get());
        a = new RecordingPanel(window.get(), {20, 20}, {120, 80});
        b = new RecordingPanel(window.get(), {220, 20}, {120, 80});
        // a reports clicks to TestWindow::OnClick with command id 7; the first test expects
        // exactly these as lastSender and lastCommandId.
        a->eventTarget = window.get();
        a->eventHandler = OvHandler(&TestWindow::OnClick);
        a->commandId = 7;
        ShowAndSettle(window.get());
    }

    // Moves the pointer into an object and waits until the object has seen it.
    void Enter(RecordingPanel* panel) {
        MoveMouse(CenterOf(panel));
        // Input arrives asynchronously, so the helper waits on the hover state instead of
        // sleeping; a timeout fails the test here rather than later.
        ASSERT_TRUE(PumpUntil([&] { return panel->IsHovering(); }));
    }
    // Waits until both hover flags have flipped, so the leave on panel and the enter on into are
    // processed before the next step.
    void Leave(RecordingPanel* panel, RecordingPanel* into) {
        MoveMouse(CenterOf(into));
        ASSERT_TRUE(PumpUntil([&] { return !panel->IsHovering() && into->IsHovering(); }));
    }
    // Sends a button transition and waits until the filters have seen it on `over`.
    void Button(bool down, OvObject* over) {
        const std::int32_t code = down ? kOvLeftDown : kOvLeftUp;
        // The count is taken before the input is sent, so an earlier transition with the same code
        // on the same object cannot satisfy the wait: a second press waits for the count to go
        // from 1 to 2.
        const std::size_t before = window->CountSeen(over, code);
        down ? LeftDown() : LeftUp();
        ASSERT_TRUE(PumpUntil([&] { return window->CountSeen(over, code) > before; }));
    }

    std::unique_ptr<TestWindow> window;
    RecordingPanel* a = nullptr;
    RecordingPanel* b = nullptr;
};

// Every recorded click is checked, not just the last one, so a stray click from b or with another
// id would also fail.
TEST_F(ClickTest, PressAndReleaseOnTheSameObjectCompleteAClick) {
    Enter(a);
    Button(true, a);
    Button(false, a);
    EXPECT_TRUE(a->Got(kOvLeftDown));
    EXPECT_TRUE(a->Got(kOvLeftUp));
    ASSERT_TRUE(window->ClickedWith(kOvLeftUp));
    EXPECT_EQ(window->lastSender, a);
    EXPECT_EQ(window->lastCommandId, 7);
    for (const auto& click : window->clicks) {
        EXPECT_EQ(click.sender, a);
        EXPECT_EQ(click.commandId, 7);
    }
}

// Press on b, release on a: a's OnMouse never receives the release, and no click is reported.
TEST_F(ClickTest, ReleaseWithoutAPressOnTheObjectIsNotAClick) {
    Enter(b);
    Button(true, b);
    Leave(b, a);
    Button(false, a);
    EXPECT_FALSE(a->Got(kOvLeftUp));
    EXPECT_FALSE(window->ClickedWith(kOvLeftUp));
}

// Leaving a and coming back before the release still loses the click; the leave reaches both
// OnMouse and the filters.
TEST_F(ClickTest, ReleaseAfterLeavingTheObjectIsNotAClick) {
    Enter(a);
    Button(true, a);
    Leave(a, b);
    EXPECT_TRUE(a->Got(kOvMouseLeave));
    EXPECT_TRUE(window->Saw(a, kOvMouseLeave));
    Leave(b, a);
    Button(false, a);
    EXPECT_FALSE(a->Got(kOvLeftUp));
    EXPECT_FALSE(window->ClickedWith(kOvLeftUp));
}

// With the capture set directly on a's window, a release made while the pointer is over b is still
// delivered to a and completes a click, without any press on a.
TEST_F(ClickTest, EveryMouseEventPassesWhileAWindowHoldsTheCapture) {
    Enter(b);
    SetCapture(a->window);
    // No press on a, and the pointer is not even over it.
    Button(false, a);
    ReleaseCapture();
    EXPECT_TRUE(a->Got(kOvLeftUp));
    EXPECT_TRUE(window->ClickedWith(kOvLeftUp));
}

// On the first move into a, OnMouse receives an enter followed by a move, while the filters see
// two moves with a as source and never the enter.
TEST_F(ClickTest, FirstMoveEntersThenMovesAndFiltersSeeThatMoveTwice) {
    Enter(a);
    ASSERT_GE(a->codes.size(), 2u);
    EXPECT_EQ(a->codes[0], kOvMouseEnter);
    EXPECT_EQ(a->codes[1], kOvMouseMove);
    std::vector<std::int32_t> filtered;
    for (const auto& s : window->seen)
        if (s.source == a) filtered.push_back(s.code);
    ASSERT_GE(filtered.size(), 2u);
    EXPECT_EQ(filtered[0], kOvMouseMove);
    EXPECT_EQ(filtered[1], kOvMouseMove);
    EXPECT_FALSE(window->Saw(a, kOvMouseEnter)) << "entering is never offered to filters";

    Leave(a, b);
    EXPECT_EQ(a->codes.back(), kOvMouseLeave);
    EXPECT_TRUE(window->Saw(a, kOvMouseLeave));
}

// Freed memory is overwritten and kept, so a handler that touched its destroyed object
// afterwards would read garbage and crash instead of passing by luck.
std::vector<void*>& Graveyard() {
    // A function-local static, so the list exists before the first delete; only the
    // destroyed-object test empties it.
    static std::vector<void*> graveyard;
    return graveyard;
}

// destroyed must point at a live bool before the object is deleted, because the destructor writes
// through it without checking.
class DoomedPanel : public RecordingPanel {
public:
    using RecordingPanel::RecordingPanel;
    ~DoomedPanel() override { *destroyed = true; }
    void OnMouse(std::int32_t code) override {
        RecordingPanel::OnMouse(code);
        // The code is recorded before the delete, and nothing touches a member after delete this.
        if (code == kOvLeftUp && deleteSelf) delete this;
    }
    // Class-specific sized deallocation: size covers the whole object, and the block is poisoned
    // and kept instead of being returned to the allocator.
    static void operator delete(void* memory, std::size_t size) {
        std::memset(memory, 0xDD, size);
        Graveyard().push_back(memory);
    }
    bool* destroyed = nullptr;
    bool deleteSelf = false;
};

class DestroyingTarget : public TestWindow {
public:
    // Records the click, then on a release deletes the sender from inside the handler that this
    // sender's own event invoked.
    void DeleteSender(std::int32_t code) {
        clicks.push_back({lastSender, lastCommandId, code});
        if (code == kOvLeftUp) delete lastSender;
    }
};

// Two cases: the object deletes itself in OnMouse, or the click handler deletes it. Each case
// builds a fresh window and panel.
TEST(DestroyedObjectTest, HandlersThatDestroyTheirOwnObjectReturnSafely) {
    struct Case {
        const char* name;
        bool inOnMouse;  // else the click handler deletes the sender
    };
    for (const Case& c : {Case{"OnMouse deletes the object", true},
                          Case{"the click handler deletes the sender", false}}) {
        SCOPED_TRACE(c.name);
        DestroyingTarget window;
        OvObject::AddEventFilter(&window);
        bool destroyed = false;
        auto* doomed = new DoomedPanel(&window, {40, 40}, {120, 80});
        doomed->destroyed = &destroyed;
        doomed->deleteSelf = c.inOnMouse;
        doomed->eventTarget = &window;
        doomed->eventHandler = OvHandler(&DestroyingTarget::DeleteSender);
        ShowAndSettle(&window);

        MoveMouse(CenterOf(doomed));
        ASSERT_TRUE(PumpUntil([&] { return doomed->IsHovering(); }));
        LeftDown();
        ASSERT_TRUE(PumpUntil([&] { return doomed->Got(kOvLeftDown); }));
        LeftUp();
        // The wait is on the destructor's flag, not on the panel, because the panel no longer
        // exists.
        ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
        // The deleted address is reported as destroyed, and the panel is gone from the window's
        // children.
        EXPECT_TRUE(OvObject::WasDestroyed(doomed));
        EXPECT_TRUE(window.Children().empty());
        // The handler never saw the release when OnMouse had already destroyed the object.
        EXPECT_EQ(window.ClickedWith(kOvLeftUp), !c.inOnMouse);

        // The window goes on working.
        const std::size_t before = window.seen.size();
        // Window coordinates (300, 200) lie outside the panel's former area of 40 to 160 by 40 to
        // 120, so the event's source is the window itself.
        MoveMouseTo(&window, 300, 200);
        EXPECT_TRUE(PumpUntil([&] { return window.seen.size() > before; }));
    }
    // The kept blocks came from operator new for DoomedPanel and are released with the global
    // operator delete once both cases are done.
    for (void* memory : Graveyard()) ::operator delete(memory);
    Graveyard().clear();
}

TEST(DestroyedObjectTest, ANewObjectAtTheAddressOfADestroyedOneIsNotDestroyed) {
    TestWindow window;
    auto* first = new RecordingPanel(&window, {0, 0}, {10, 10});
    // Only the address is kept: the destroyed-object list compares, never dereferences.
    volatile std::uintptr_t address =
        reinterpret_cast<std::uintptr_t>(static_cast<OvObject*>(first));
    // After the delete, the address is only converted back to a pointer for comparison and is
    // never dereferenced.
    delete first;
    ASSERT_TRUE(OvObject::WasDestroyed(reinterpret_cast<const OvObject*>(address)));
    // Allocate until the allocator hands the same block out again.
    std::vector<RecordingPanel*> panels;
    RecordingPanel* reused = nullptr;
    // At most 64 allocations of the same type, and so the same size, to make the allocator likely
    // to hand the freed block out again.
    for (int i = 0; i < 64 && !reused; ++i) {
        panels.push_back(new RecordingPanel(&window, {0, 0}, {10, 10}));
        if (reinterpret_cast<std::uintptr_t>(static_cast<OvObject*>(panels.back())) == address) {
            reused = panels.back();
        }
    }
    // Whether the address is reused depends on the allocator, so the test is skipped instead of
    // failing.
    if (!reused) GTEST_SKIP() << "the allocator did not reuse the address";
    EXPECT_FALSE(OvObject::WasDestroyed(reused));
}

// Parameters are (filter window enabled, filter stops the wheel); three of the four combinations
// are instantiated.
class WheelFilterTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(WheelFilterTest, FiltersSeeTheWheelFirstAndCanStopIt) {
    const bool filterEnabled = std::get<0>(GetParam());
    const bool filterStops = std::get<1>(GetParam());
    TestWindow window;
    // A newer filter is asked first; a disabled one is skipped.
    TestWindow filter({50, 50}, {600, 100});
    OvObject::AddEventFilter(&window);
    OvObject::AddEventFilter(&filter);
    if (filterStops) filter.stopCode = kOvWheel;
    // Disabling the filter's window through Win32 is expected to keep that filter from seeing the
    // wheel at all.
    EnableWindow(filter.window, filterEnabled ? TRUE : FALSE);
    auto* panel = new RecordingPanel(&window, {20, 20}, {200, 150});
    ShowAndSettle(&window);

    MoveMouse(CenterOf(panel));
    ASSERT_TRUE(PumpUntil([&] { return panel->IsHovering(); }));
    Wheel(1);
    ASSERT_TRUE(
        PumpUntil([&] { return filter.Saw(panel, kOvWheel) || window.Saw(panel, kOvWheel); }));

    // Expected outcomes: enabled and stopping means only the filter sees the wheel; disabled means
    // the stop code does not matter and the window and panel see it; enabled and passing means all
    // three see it.
    const bool stopped = filterEnabled && filterStops;
    EXPECT_EQ(filter.Saw(panel, kOvWheel), filterEnabled);
    EXPECT_EQ(window.Saw(panel, kOvWheel), !stopped);
    EXPECT_EQ(panel->Got(kOvWheel), !stopped);
    // The panel never passes the wheel on to its parent window.
    EXPECT_FALSE(window.Saw(&window, kOvWheel));
    EXPECT_FALSE(filter.Saw(&window, kOvWheel));
    // The value is checked on the filter's records if it saw anything, otherwise on the window's;
    // one notch from Wheel(1) is expected to arrive as 840.
    for (const auto& s : filter.seen.empty() ? window.seen : filter.seen) {
        if (s.code == kOvWheel) {
            EXPECT_EQ(s.value, 840);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EnabledAndStopping, WheelFilterTest,
                         ::testing::Values(std::make_tuple(true, true),
                                           std::make_tuple(false, true),
                                           std::make_tuple(true, false)),
                         [](const auto& info) {
                             // Builds the test name from the two flags, so (true, false) becomes
                             // "EnabledPassing".
                             return std::string(std::get<0>(info.param) ? "Enabled" : "Disabled") +
                                    (std::get<1>(info.param) ? "Stopping" : "Passing");
                         });

// Horizontal row. The preferred size is 80 + 120 = 200 wide and max(20, 30) = 30 high, with the
// stretches adding nothing.
TEST(LayoutTest, StretchItemsShareTheFreeSpaceAndTheLastTakesTheRemainder) {
    TestWindow window;
    auto* a = new RecordingPanel(&window, {0, 0}, {80, 20});
    auto* b = new RecordingPanel(&window, {0, 0}, {120, 30});
    OvLayout row(false);
    row.AddStretch();
    row.AddObject(a);
    row.AddStretch();
    row.AddObject(b);
    row.AddStretch();
    EXPECT_EQ(row.PreferredSize(), (OvSize{200, 30}));
    // A width of 300 leaves 100 free for three stretches: 100 / 3 = 33 for the first two and the
    // remaining 34 for the last. So a sits at 33, b at 146 and ends at 266.
    row.Apply({300, 40});
    // Stretches of 33, 33 and 34.
    EXPECT_EQ(a->GetPosition(), (OvPoint{33, 0}));
    EXPECT_EQ(b->GetPosition(), (OvPoint{33 + 80 + 33, 0}));
    EXPECT_EQ(300 - (b->GetPosition().x + b->GetSize().width), 34);
    EXPECT_EQ(a->GetSize(), (OvSize{80, 40})) << "across a row every item takes the full height";
    EXPECT_EQ(b->GetSize(), (OvSize{120, 40}));
}

// The free width is c.width: 210 of preferred width minus the fixed 10. At 149 the deficit is 51
// and each share is 51 / 2 = 25, so a gets 75 and b the remaining 74. At 260 the surplus of 60
// gives 30 each.
TEST(LayoutTest, ASizeBelowThePreferredOneShrinksTheExpandingItems) {
    struct Case {
        std::int32_t width;
        std::int32_t first;
        std::int32_t second;
    };
    // Shares truncate toward zero; the last expanding item takes the remainder.
    for (const Case& c : {Case{150, 75, 75}, Case{149, 75, 74}, Case{260, 130, 130}}) {
        SCOPED_TRACE(c.width);
        TestWindow window;
        auto* a = new RecordingPanel(&window, {0, 0}, {100, 20});
        auto* fixed = new RecordingPanel(&window, {0, 0}, {10, 20});
        auto* b = new RecordingPanel(&window, {0, 0}, {100, 20});
        auto* column = new OvLayout(true);
        auto* row = new OvLayout(false);
        row->AddObject(a, true);
        row->AddObject(fixed);
        row->AddObject(b, true);
        column->AddSpace(7);
        column->AddLayout(row);
        window.SetLayout(column);
        // The column starts with a 7-pixel space, so the nested row and a begin at y 7.
        column->Apply({c.width + 10, 60});
        EXPECT_EQ(a->GetPosition(), (OvPoint{0, 7})) << "the nested row starts below the space";
        EXPECT_EQ(a->GetSize().width, c.first);
        EXPECT_EQ(fixed->GetSize().width, 10);
        EXPECT_EQ(b->GetSize().width, c.second);
        EXPECT_EQ(b->GetPosition().x, c.first + 10);
    }
}

// Flags 0 give no sizing frame or maximize box. SetSize below the created 250 by 70 is ignored,
// while a larger size is accepted.
TEST(WindowTest, AWindowWithoutFlagsCannotBeMadeSmallerThanCreated) {
    OvWindow window(nullptr, {100, 100}, {250, 70}, "Fixed", 0);
    const LONG style = GetWindowLongW(window.window, GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(GetWindowLongW(window.window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    window.SetSize({100, 40});
    EXPECT_EQ(window.GetSize(), (OvSize{250, 70}));
    window.SetSize({300, 90});
    EXPECT_EQ(window.GetSize(), (OvSize{300, 90}));
}

// Counts the close requests and refuses them until allow is set.
class StubbornWindow : public TestWindow {
public:
    bool OnClose() override {
        ++asked;
        return allow;
    }
    int asked = 0;
    bool allow = false;
};

TEST(WindowTest, ClosingAsksOnCloseAndARefusalKeepsTheWindowOpen) {
    StubbornWindow window;
    ShowAndSettle(&window);
    // Alt+F4 asks OnClose; the refusal leaves the window existing and visible, and after allow is
    // set a second Alt+F4 destroys it with modalResult 1.
    PressKeyWith(VK_MENU, VK_F4);
    ASSERT_TRUE(PumpUntil([&] { return window.asked == 1; }));
    EXPECT_TRUE(IsWindow(window.window));
    EXPECT_TRUE(IsWindowVisible(window.window));

    window.allow = true;
    PressKeyWith(VK_MENU, VK_F4);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window.window); }));
    EXPECT_EQ(window.modalResult, 1);
}

// Pixels compare as 0xRRGGBB against the low 24 bits of the ARGB colours.
TEST(PaintTest, AMagentaBackgroundPaintsNothing) {
    TestWindow window;
    auto* panel = new RecordingPanel(&window, {20, 20}, {60, 60});
    panel->background = OvArgb(0xFFC04020);
    ShowAndSettle(&window);
    ASSERT_EQ(WindowPixel(panel, 30, 30), 0xC04020u);
    // A magenta background with 0x80 alpha is expected to paint nothing, so after the redraw the
    // earlier opaque colour is still on screen.
    panel->background = OvArgb(0x80FF00FF);
    panel->Redraw();
    UpdateWindow(panel->window);
    PumpUntil([] { return true; });
    EXPECT_EQ(WindowPixel(panel, 30, 30), 0xC04020u) << "the old pixels stay";
    // An opaque colour paints again, which shows the panel was still being repainted.
    panel->background = OvArgb(0xFF204080);
    panel->Redraw();
    UpdateWindow(panel->window);
    EXPECT_EQ(WindowPixel(panel, 30, 30), 0x204080u);
}

}  // namespace

}  // namespace quivera
