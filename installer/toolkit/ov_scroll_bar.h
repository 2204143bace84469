// The toolkit's vertical scroll bar. It moves another object, its content, inside the
// panel that clips it: by moving the content's window, or for content with
// scrolledContent by scrolling the pixels inside that window. Wheel, arrow buttons and
// track scroll smoothly: every 10 ms tick moves a tenth of the remaining distance, at
// least 10 pixels.
#pragma once

#include "installer/toolkit/ov_panel.h"
#include "installer/toolkit/ov_timer.h"

namespace quivera {

class OvScrollBar : public OvPanel {
public:
    // 17 pixels wide and as high as the parent's client area. With scrollContent the
    // content's scrolledContent flag is set.
    OvScrollBar(OvObject* parent, OvObject* content, OvPoint position, bool scrollContent);
    ~OvScrollBar() override;

    // Adds a wheel movement: the value of a wheel OvEvent (840 per notch = 70 pixels).
    void WheelScroll(std::int32_t value);
    // Scrolls smoothly by this many pixels more (positive: towards the start).
    void ScrollBy(std::int32_t pixels);

    void Paint() override;
    void OnMouse(std::int32_t code) override;
    void OnTimer(std::int32_t event) override;

    // Thumb geometry as of the last paint.
    std::int32_t TrackLength() const { return trackLength_; }
    std::int32_t ThumbPosition() const { return thumbPosition_; }
    std::int32_t ThumbLength() const { return thumbLength_; }
    bool IsDragging() const { return dragging_; }
    bool IsThumbHovered() const { return thumbHover_; }
    OvObject* Content() const { return content_; }

    std::int32_t buttonSize = 0;     // height of each arrow button; 0 = no buttons
    std::int32_t pendingScroll = 0;  // pixels still to move; positive = towards the start

private:
    enum TimerEvent : std::int32_t { kRepeatTimer = 1, kSmoothTimer = 2 };

    void SmoothStep();
    void StartSmoothScrolling();
    void Drag(std::int32_t grip);
    void UpdateHover(std::int32_t y);
    std::int32_t CursorY() const;

    std::int32_t trackLength_ = 0;
    std::int32_t thumbPosition_ = 0;
    std::int32_t thumbLength_ = 0;
    std::int32_t dragOffset_ = 0;
    bool dragging_ = false;
    bool upHover_ = false;
    bool downHover_ = false;
    bool thumbHover_ = false;
    std::int32_t repeatDirection_ = 0;  // 1 up, 2 down
    OvTimer repeatTimer_{this, kRepeatTimer};
    OvTimer smoothTimer_{this, kSmoothTimer};
    OvObject* content_;  // not owned
};

}  // namespace quivera
