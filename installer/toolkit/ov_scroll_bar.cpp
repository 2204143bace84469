/*
 * Draws a vertical scroll bar beside a content object and moves that content through its
 * SetPosition. Wheel turns, arrow presses and the repeat timer add to pendingScroll, which the
 * smooth timer spends in steps, while a thumb drag sets the position directly. Paint computes the
 * track, thumb length and thumb position from the bar and content heights, and OnMouse and Drag
 * use the values of the last paint. Paint also pulls the content back into range when it has
 * shrunk or was scrolled past its end.
 */
#include "installer/toolkit/ov_scroll_bar.h"

#include <algorithm>

#include "installer/toolkit/ov_painter.h"

namespace quivera {

namespace {

constexpr std::int32_t kBarWidth = 17;
constexpr std::int32_t kMinimumThumb = 20;
constexpr std::uint32_t kSmoothIntervalMs = 10;
constexpr std::uint32_t kRepeatIntervalMs = 30;

constexpr OvColor kEdge = OvArgb(0xFF000000);
constexpr OvColor kTrack = OvArgb(0xFF111214);
constexpr OvColor kPart = OvArgb(0xFF25262A);
constexpr OvColor kPartHover = OvArgb(0xFF2E3033);
constexpr OvColor kArrow = OvArgb(0xFFDEDEDE);
constexpr OvColor kGrip = OvArgb(0xFF505050);

std::int32_t ParentHeight(OvObject* parent) {
    return parent ? parent->GetSize().height : 0;
}

}  // namespace

OvScrollBar::OvScrollBar(OvObject* parent, OvObject* content, OvPoint position, bool scrollContent)
    : OvPanel(parent, position, {kBarWidth, ParentHeight(parent)}), content_(content) {
    if (scrollContent && content_) content_->scrolledContent = true;
}

OvScrollBar::~OvScrollBar() {
    smoothTimer_.Stop();
    repeatTimer_.Stop();
}

void OvScrollBar::SmoothStep() {
    // Small amounts go in one step; larger ones move a tenth at a time, but at least 10 pixels. So
    // 35 moves 10, 250 moves 25, and -7 moves -7, always with the sign of pendingScroll.
    std::int32_t step = pendingScroll;
    if (pendingScroll < -10 || pendingScroll > 10) {
        const std::int32_t tenth = pendingScroll / 10;
        step = (tenth >= 10 || tenth <= -10) ? tenth : (pendingScroll > 0 ? 10 : -10);
    }
    pendingScroll -= step;

    const std::int32_t h = GetSize().height;
    const std::int32_t contentHeight = content_->GetSize().height;
    OvPoint position = content_->GetPosition();
    position.y += step;
    // Positions run from 0 down to h - contentHeight: with a 300-pixel bar and 1000-pixel content,
    // y stays within -700..0. Reaching either end drops the rest of the scroll.
    if (position.y < h - contentHeight) {
        position.y = h - contentHeight;  // end of the content reached
        pendingScroll = 0;
    }
    if (position.y > 0) {
        position.y = 0;  // start reached; also pins content shorter than the bar
        pendingScroll = 0;
    }
    content_->SetPosition(position);
    Redraw();
    UpdateWindow(window);
}

void OvScrollBar::StartSmoothScrolling() {
    if (smoothTimer_.IsRunning()) return;
    SmoothStep();
    smoothTimer_.Start(kSmoothIntervalMs);
}

void OvScrollBar::WheelScroll(std::int32_t value) {
    // A value of 120 becomes 10 pixels. Positive amounts move the content down, toward its start.
    ScrollBy(value / 12);
}

void OvScrollBar::ScrollBy(std::int32_t pixels) {
    pendingScroll += pixels;
    StartSmoothScrolling();
}

void OvScrollBar::OnTimer(std::int32_t event) {
    // While an arrow is held, each repeat tick adds 10 pixels in its direction: 1 for the upper
    // arrow, 2 for the lower. The smooth timer then spends them.
    if (event == kRepeatTimer) {
        if (repeatDirection_ == 1) pendingScroll += 10;
        if (repeatDirection_ == 2) pendingScroll -= 10;
        StartSmoothScrolling();
        return;
    }
    SmoothStep();
    if (pendingScroll == 0) smoothTimer_.Stop();
}

void OvScrollBar::Drag(std::int32_t grip) {
    const std::int32_t h = GetSize().height;
    const std::int32_t contentHeight = content_->GetSize().height;
    // The grip y less the upper button gives the thumb top within the track, held between 0 and
    // trackLength_ - thumbLength_.
    std::int32_t t = std::max(grip - buttonSize, 0);
    if (t + thumbLength_ > trackLength_) t = trackLength_ - thumbLength_;
    const std::int32_t room = trackLength_ - thumbLength_;
    // With no free room in the track the content stays at its start.
    const double ratio =
        (contentHeight > h && room > 0) ? double(contentHeight - h) / double(room) : 0.0;
    // Thumb travel maps linearly onto content travel: a room of 200 and content 700 taller than
    // the bar give a ratio of 3.5, so a thumb top of 40 scrolls the content to -140.
    std::int32_t offset = static_cast<std::int32_t>(t * ratio);
    if (h + offset > contentHeight) offset = contentHeight - h;
    if (offset < 0) offset = 0;
    content_->SetPosition({0, -offset});
    if (content_->window) UpdateWindow(content_->window);
    Redraw();
    UpdateWindow(window);
}

std::int32_t OvScrollBar::CursorY() const {
    POINT cursor = {};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    return cursor.y;
}

void OvScrollBar::UpdateHover(std::int32_t y) {
    const std::int32_t h = GetSize().height;
    const std::int32_t top = buttonSize + thumbPosition_;
    const bool thumb = (y >= top && y <= top + thumbLength_) || dragging_;
    const bool up = !thumb && y < buttonSize;
    const bool down = !thumb && !up && y > h - buttonSize;
    if (thumb == thumbHover_ && up == upHover_ && down == downHover_) return;
    thumbHover_ = thumb;
    upHover_ = up;
    downHover_ = down;
    Redraw();
}

void OvScrollBar::OnMouse(std::int32_t code) {
    const std::int32_t y = CursorY();
    const std::int32_t h = GetSize().height;
    switch (code) {
        case kOvLeftDown:
        case kOvLeftDoubleClick:
            if (y < buttonSize) {
                pendingScroll += 8;
                StartSmoothScrolling();
                repeatDirection_ = 1;
                repeatTimer_.Start(kRepeatIntervalMs);
            } else if (y > h - buttonSize) {
                pendingScroll -= 8;
                StartSmoothScrolling();
                repeatDirection_ = 2;
                repeatTimer_.Start(kRepeatIntervalMs);
            } else if (thumbLength_ != 0) {
                SetCapture(window);
                dragging_ = true;
                const std::int32_t top = buttonSize + thumbPosition_;
                // A press on the thumb keeps its grip point; on the track the thumb's
                // middle jumps to the pointer.
                dragOffset_ = (y >= top && y <= top + thumbLength_)
                                  ? y - thumbPosition_ - buttonSize
                                  : thumbLength_ / 2;
                // With buttonSize 17 and the thumb top at track 40 (y = 57), a press at y = 70
                // keeps dragOffset_ 13, so later moves keep that point under the pointer.
                Drag(y - dragOffset_);
            }
            return;
        case kOvMouseMove:
            if (dragging_) Drag(y - dragOffset_);
            UpdateHover(y);
            return;
        case kOvLeftUp:
        case kOvMouseLeave:
            if (code == kOvLeftUp && dragging_) {
                if (GetCapture() == window) ReleaseCapture();
                dragging_ = false;
            }
            repeatTimer_.Stop();
            if (code == kOvMouseLeave) {
                upHover_ = downHover_ = thumbHover_ = false;
                Redraw();
            }
            return;
        default:
            return;
    }
}

void OvScrollBar::Paint() {
    // The content position is read before painting and corrected only after the painter has ended,
    // so a correction never happens inside this paint.
    const OvPoint before = content_->GetPosition();
    OvPoint corrected = before;
    {
        OvPainter painter(this);
        const OvSize size = GetSize();
        const std::int32_t w = size.width;
        const std::int32_t h = size.height;
        const std::int32_t b = buttonSize;

        painter.SetFill(kEdge);
        painter.DrawRect(0, 0, w, h);
        painter.SetFill(kTrack);
        painter.DrawRect(1, 0, w - 1, h);

        // Each rectangle is filled without a pen, each line drawn without a fill.
        auto line = [&](int x1, int y1, int x2, int y2, OvColor color) {
            painter.SetFill(OvColor{});
            painter.SetPen(1.0f, color);
            painter.DrawLine(x1, y1, x2, y2);
        };
        auto fill = [&](int x, int y, int width, int height, OvColor color) {
            painter.SetPen(1.0f, OvColor{});
            painter.SetFill(color);
            painter.DrawRect(x, y, width, height);
        };

        if (b > 0) {
            line(1, 0, w - 1, 0, kPart);
            fill(1, 1, w - 1, b - 2, upHover_ ? kPartHover : kPart);
            if (b > 4) {
                // The arrow is four lines that shrink by two pixels each, from x 5..12 to 8..9,
                // stacked upward from just below the button's middle. The lower arrow mirrors it
                // downward.
                const std::int32_t m = b / 2 + 1;
                for (int i = 0; i < 4; ++i) line(5 + i, m - i, 12 - i, m - i, kArrow);
            }
            line(1, h - b + 1, w - 2, h - b + 1, kPart);
            fill(1, h - b + 2, w - 1, b - 2, downHover_ ? kPartHover : kPart);
            if (b > 4) {
                const std::int32_t m = h - b / 2 - 2;
                for (int i = 0; i < 4; ++i) line(5 + i, m + i, 12 - i, m + i, kArrow);
            }
        }

        const std::int32_t contentHeight = content_->GetSize().height;
        // The track is the bar less both buttons. The thumb takes the visible share of it, at
        // least 20 pixels: a 300-pixel bar with 17-pixel buttons and 1000-pixel content gives a
        // track of 266 and a thumb of 300 * 266 / 1000 = 79.
        trackLength_ = h - 2 * b;
        thumbLength_ = contentHeight > h ? h * trackLength_ / contentHeight : trackLength_;
        thumbLength_ = std::max(thumbLength_, kMinimumThumb);
        const std::int32_t room = trackLength_ - thumbLength_;
        // The ratio turns the content offset into thumb travel: a room of 187 and an overflow of
        // 700 give about 3.74, so content at -375 puts the thumb top at 100.
        const double ratio =
            (contentHeight > h && room != 0) ? double(contentHeight - h) / double(room) : 1.0;
        thumbPosition_ = static_cast<std::int32_t>(-before.y / ratio);
        thumbPosition_ = std::min(std::max(thumbPosition_, 0), room);

        // Content no taller than the bar belongs at 0. Taller content whose end sits above the
        // bar's bottom is pulled back to h - contentHeight.
        if (contentHeight <= h) {
            corrected = {0, 0};
        } else if (contentHeight + before.y < h) {
            corrected = {0, h - contentHeight};  // scrolled past the end
        }

        const std::int32_t top = b + thumbPosition_;
        line(1, top, w - 1, top, kPart);
        fill(1, top + 1, w - 1, thumbLength_ - 2, thumbHover_ ? kPartHover : kPart);
        const std::int32_t middle = top + thumbLength_ / 2;
        for (int dy : {-3, -1, 1, 3}) line(5, middle + dy, w - 6, middle + dy, kGrip);
        line(1, top + thumbLength_ - 1, w - 1, top + thumbLength_ - 1, kPart);
    }
    // Keeps the content in range after the content or the bar changed size.
    if (corrected != before) content_->SetPosition(corrected);
}

}  // namespace quivera
