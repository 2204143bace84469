// The scroll bar (smooth steps, wheel, thumb geometry, drag) and the rich-text view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "installer/toolkit/ov_panel.h"
#include "installer/toolkit/ov_scroll_bar.h"
#include "installer/toolkit/ov_text_control.h"
#include "installer/toolkit/ov_text_panel.h"
#include "tests/installer/toolkit_test_support.h"

namespace quivera {

namespace {

// Content that records every position the scroll bar gives it.
class Content : public OvPanel {
public:
    // Opaque content panel; the scroll bar moves it by calling SetPosition.
    Content(OvObject* parent, OvSize size) : OvPanel(parent, {0, 0}, size) {
        background = OvArgb(0xFF404850);
    }
    // Records the y of every call before moving, including calls that repeat the current position.
    void SetPosition(OvPoint position) override {
        moves.push_back(position.y);
        OvPanel::SetPosition(position);
    }
    // Differences between successive recorded y values: from start −200, moves to −190 and −180
    // give steps 10 and 10.
    std::vector<std::int32_t> Steps(std::int32_t start) const {
        std::vector<std::int32_t> steps;
        for (std::int32_t y : moves) {
            steps.push_back(y - start);
            start = y;
        }
        return steps;
    }
    std::vector<std::int32_t> moves;
};

// A window whose filter passes wheel turns to its bar, as the installer's window does.
class ScrollWindow : public TestWindow {
public:
    // Records the event first, then passes the wheel value to the bar, if one is attached.
    void FilterEvent(OvEvent* event) override {
        TestWindow::FilterEvent(event);
        if (event->code == kOvWheel && bar) bar->WheelScroll(event->value);
    }
    OvScrollBar* bar = nullptr;
};

class ScrollBarTest : public ::testing::Test {
protected:
    // A clip panel 200 high holding content and a bar without arrow buttons.
    void Build(std::int32_t contentHeight, std::int32_t y) {
        window = std::make_unique<ScrollWindow>();
        OvObject::AddEventFilter(window.get());
        // The clip is 217 wide, 200 for the content plus 17 for the bar at x 200.
        clip = new OvPanel(window.get(), {20, 20}, {217, 200});
        content = new Content(clip, {200, contentHeight});
        bar = new OvScrollBar(clip, content, {200, 0}, false);
        window->bar = bar;
        ShowAndSettle(window.get());
        // The base SetPosition skips recording, so the starting position is not counted as a step;
        // moves is then cleared as well.
        content->OvPanel::SetPosition({0, y});
        content->moves.clear();
        // The bar is repainted at once so that its thumb matches the new starting position before
        // anything is measured.
        bar->Redraw();
        UpdateWindow(bar->window);
    }
    bool Settled() const { return bar->pendingScroll == 0 && !bar->IsDragging(); }
    // pendingScroll drops to zero once all the smooth steps have been applied.
    void WaitForSmoothScrolling() {
        ASSERT_TRUE(PumpUntil([&] { return bar->pendingScroll == 0; }));
    }

    std::unique_ptr<ScrollWindow> window;
    OvPanel* clip = nullptr;
    Content* content = nullptr;
    OvScrollBar* bar = nullptr;
};

// A bar made with false leaves the content out of scrolled-content mode.
TEST_F(ScrollBarTest, TheBarIs17WideAndAsHighAsItsParent) {
    Build(500, 0);
    EXPECT_EQ(bar->GetSize(), (OvSize{17, 200}));
    EXPECT_FALSE(content->scrolledContent);
}

// Thumb length is track × track / content: 200 × 200 / 500 = 80, and 8 for 5000 raised to 20. The
// position is −y × (track − thumb) / (content − track): 2400 × 180 / 4800 = 90.
TEST_F(ScrollBarTest, ThumbGeometryFollowsTheContent) {
    struct Case {
        std::int32_t height;
        std::int32_t y;
        std::int32_t length;
        std::int32_t position;
    };
    const Case cases[] = {
        {500, -150, 80, 60},  // ratio 2.5
        {500, 0, 80, 0},       {500, -300, 80, 120},
        {150, 0, 200, 0},       // shorter than the bar: the thumb fills the track
        {5000, -2400, 20, 90},  // raised to 20 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " at " + std::to_string(c.y));
        Build(c.height, c.y);
        EXPECT_EQ(bar->TrackLength(), 200);
        EXPECT_EQ(bar->ThumbLength(), c.length);
        EXPECT_EQ(bar->ThumbPosition(), c.position);
    }
}

TEST_F(ScrollBarTest, TheThumbIsDrawnWhereItsGeometrySays) {
    Build(500, -150);
    // Thumb from 60 to 139: its edge lines and face over the dark track.
    EXPECT_EQ(WaitForScreenPixel(bar, 8, 59, 0x111214), 0x111214u);
    // The thumb covers 80 pixels from 60 to 139, so rows 59 and 140 show the track colour.
    EXPECT_EQ(WaitForScreenPixel(bar, 8, 60, 0x25262A), 0x25262Au);
    EXPECT_EQ(WaitForScreenPixel(bar, 3, 70, 0x25262A), 0x25262Au);
    EXPECT_EQ(WaitForScreenPixel(bar, 8, 139, 0x25262A), 0x25262Au);
    EXPECT_EQ(WaitForScreenPixel(bar, 8, 140, 0x111214), 0x111214u);
    EXPECT_EQ(WaitForScreenPixel(bar, 0, 100, 0x000000), 0x000000u) << "black left edge";
    // The grip is checked 3 pixels above the thumb's middle at 100.
    EXPECT_EQ(WaitForScreenPixel(bar, 8, 100 - 3, 0x505050), 0x505050u) << "grip";
}

TEST_F(ScrollBarTest, OneWheelNotchMovesSeventyPixelsTenPerStep) {
    struct Case {
        std::int32_t y;
        int notches;
        std::vector<std::int32_t> steps;
    };
    // Content 500 in a 200 clip can scroll from 0 down to 200 − 500 = −300.
    const Case cases[] = {
        {-200, 1, {10, 10, 10, 10, 10, 10, 10}},
        // Stops early at the start: the step beyond it is clamped and ends the scrolling.
        {-30, 1, {10, 10, 10, 0}},
        // Towards the end, stopping at h - C = -300.
        {-270, -1, {-10, -10, -10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Build(500, c.y);
        // Clip coordinates (60, 100) lie over the content, so the content is the source of the
        // wheel event the filter forwards.
        MoveMouseTo(clip, 60, 100);  // over the visible part of the content
        ASSERT_TRUE(PumpUntil([&] { return content->IsHovering(); }));
        Wheel(c.notches);
        ASSERT_TRUE(PumpUntil([&] { return window->Saw(content, kOvWheel); }));
        WaitForSmoothScrolling();
        // The clamped final step shows up as a 0, because SetPosition is called again with the
        // same position.
        EXPECT_EQ(content->Steps(c.y), c.steps);
        std::int32_t end = c.y;
        for (std::int32_t step : c.steps) end += step;
        EXPECT_EQ(content->GetPosition().y, end);
    }
}

TEST_F(ScrollBarTest, LongScrollsDecelerateByATenthPerStep) {
    Build(1000, -600);
    // 3000 is expected to give 250 pixels, which is 12 units per pixel; one notch of 840 gives 70.
    bar->WheelScroll(3000);  // 250 pixels
    WaitForSmoothScrolling();
    // Each step is a tenth of the remaining distance, truncated, but at least 10: 250 gives 25,
    // 225 gives 22, 99 gives 10. The final 9 is what remains. The steps sum to 250.
    const std::vector<std::int32_t> expected{25, 22, 20, 18, 16, 14, 13, 12, 11, 10,
                                             10, 10, 10, 10, 10, 10, 10, 10, 9};
    EXPECT_EQ(content->Steps(-600), expected);
    EXPECT_EQ(content->GetPosition().y, -350);
}

TEST_F(ScrollBarTest, DraggingTheThumbMovesTheContentAndClampsAtBothEnds) {
    Build(500, 0);  // thumb 80 long, ratio 2.5
    // Grab the thumb 10 pixels below its top: the grip point stays under the pointer.
    MoveMouseTo(bar, 8, 10);
    // The thumb starts at 0 and is 80 long, so y 10 grabs it 10 pixels below its top.
    ASSERT_TRUE(PumpUntil([&] { return bar->IsThumbHovered(); }));
    LeftDown();
    ASSERT_TRUE(PumpUntil([&] { return bar->IsDragging(); }));
    EXPECT_EQ(content->GetPosition().y, 0);
    MoveMouseTo(bar, 8, 50);
    // A 40-pixel move of the pointer moves the thumb by 40, and the content by 40 × 2.5.
    ASSERT_TRUE(PumpUntil([&] { return content->GetPosition().y == -100; }));  // 40 x 2.5
    MoveMouseTo(bar, 8, 400);                                                  // far below the bar
    ASSERT_TRUE(PumpUntil([&] { return content->GetPosition().y == -300; }));  // h - C
    MoveMouseTo(bar, 8, -300);                                                 // far above it
    ASSERT_TRUE(PumpUntil([&] { return content->GetPosition().y == 0; }));
    LeftUp();
    ASSERT_TRUE(PumpUntil([&] { return !bar->IsDragging(); }));
    EXPECT_EQ(GetCapture(), nullptr);

    // A press on the track away from the thumb brings the thumb's middle to the pointer.
    MoveMouseTo(bar, 8, 150);
    // The press at 150 is on the track below the thumb, which is back at 0 to 79.
    ASSERT_TRUE(PumpUntil([&] { return bar->IsHovering(); }));
    LeftDown();
    ASSERT_TRUE(PumpUntil([&] { return bar->IsDragging(); }));
    // The thumb's middle, 40 into an 80-long thumb, goes to 150, so its top is at 110 and the
    // content at −110 × 2.5 = −275. The bar then drags from there.
    EXPECT_EQ(content->GetPosition().y, -275);  // (150 - 40) x 2.5
    LeftUp();
    ASSERT_TRUE(PumpUntil([&] { return !bar->IsDragging(); }));
}

TEST_F(ScrollBarTest, ContentThatShrinksIsPulledBackAtTheNextPaint) {
    struct Case {
        std::int32_t newHeight;
        std::int32_t y;
    };
    // After shrinking to 400 the lowest position is 200 − 400 = −200; content of 150, shorter than
    // the clip, returns to 0.
    for (const Case& c : {Case{400, -200}, Case{150, 0}}) {
        SCOPED_TRACE(c.newHeight);
        Build(500, -300);
        content->SetSize({200, c.newHeight});
        content->moves.clear();
        bar->Redraw();
        ASSERT_TRUE(PumpUntil([&] { return content->GetPosition().y == c.y; }));
        // The pull-back is a single SetPosition call to the clamped position, with no smooth
        // steps.
        EXPECT_EQ(content->moves, std::vector<std::int32_t>{c.y});
    }
}

TEST(ScrolledContentTest, TheContentScrollsInsideItsWindowWhichStaysInPlace) {
    ScrollWindow window;
    OvObject::AddEventFilter(&window);
    auto* clip = new OvPanel(&window, {20, 20}, {217, 200});
    // Sixty lines of text make the panel grow to more than 400 high, past its requested 50.
    auto* text = new OvTextPanel(clip, {0, 0}, {200, 50});
    text->background = OvArgb(0xFF1E1E1E);
    std::string lines;
    for (int i = 1; i <= 60; ++i) lines += "Summary line " + std::to_string(i) + "\n";
    text->SetText(lines);
    ASSERT_GT(text->GetSize().height, 400);
    // true puts the text panel in scrolled-content mode, which the test checks through
    // scrolledContent.
    auto* bar = new OvScrollBar(clip, text, {200, 0}, true);
    window.bar = bar;
    EXPECT_TRUE(text->scrolledContent);
    ShowAndSettle(&window);
    RECT before = {};
    GetWindowRect(text->window, &before);

    MoveMouse(CenterOf(clip));
    ASSERT_TRUE(PumpUntil([&] { return text->IsHovering(); }));
    // Two notches down is expected to move the text by 2 × 70 = 140, while its window keeps its
    // screen position.
    Wheel(-2);
    ASSERT_TRUE(PumpUntil([&] { return text->scrollOffset == -140 && bar->pendingScroll == 0; }));
    EXPECT_EQ(text->GetPosition(), (OvPoint{0, -140}));
    RECT after = {};
    GetWindowRect(text->window, &after);
    EXPECT_EQ(after.top, before.top) << "the window itself does not move";
}

constexpr char kDocument[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
    "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}"
    "\\f0\\fs24{\\b\\ul LICENCE AGREEMENT}\\par\\fs20 "
    "Please read this agreement. Click the accept button to agree.\\par "
    "1. Grant. You may install the software on the computers you own.\\par "
    "2. Restrictions. You may not sell, rent or lend it.\\par "
    "3. Warranty. The software is provided as it is, without any warranty.\\par "
    "4. Liability. In no event is the maker liable for any damage.\\par "
    "5. Termination. This licence ends when you break any of its terms.\\par "
    "6. Law. This agreement is governed by the law of the maker's seat.\\par }";

TEST(TextControlTest, ShowsTheDocumentAndGrowsToTheHeightOfItsText) {
    TestWindow window;
    auto* area = new OvPanel(&window, {20, 20}, {320, 260});
    area->background = OvArgb(0xFFFFFFFF);
    auto* view = new OvTextControl(area, {0, 0}, {300, 50}, kDocument);
    ASSERT_NE(view->window, nullptr) << "RICHEDIT50W is available";
    // The control grows to the height of its text, beyond the 50 requested, and keeps its width of
    // 300.
    EXPECT_GT(view->GetSize().height, 100) << "as tall as its text, not 50";
    EXPECT_EQ(view->GetSize().width, 300);
    ShowAndSettle(&window);

    // Dark text on the control's white background.
    EXPECT_TRUE(PumpUntil([&] {
        // Looks for any pixel in the top 40 rows whose low two bytes are both below 0x40, which
        // counts as dark text against the white area.
        for (std::uint32_t p : ScreenPixels(view, RECT{0, 0, 300, 40}))
            if ((p & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40) return true;
        return false;
    }));
    // SetBackgroundColor also updates the background field, and after a redraw the new colour
    // shows 3 pixels in from the bottom-left corner.
    view->SetBackgroundColor(OvArgb(0xFFE0F0E0));
    EXPECT_EQ(view->background, OvArgb(0xFFE0F0E0));
    view->Redraw();
    EXPECT_EQ(WaitForScreenPixel(view, 3, view->GetSize().height - 3, 0xE0F0E0), 0xE0F0E0u);
}

}  // namespace

}  // namespace quivera
