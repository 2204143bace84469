// Toolkit timers and their process-wide registry, and the worker-thread base under the
// crash guard.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <atomic>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>

#include "installer/toolkit/ov_system_button.h"
#include "installer/toolkit/ov_thread.h"
#include "installer/toolkit/ov_timer.h"
#include "tests/installer/toolkit_test_support.h"
#include "tests/support/crash_dumps.h"
#include "tests/support/message_box_watcher.h"

namespace quivera {

namespace {

// The timers share one registry that hands out the smallest free identifier. The first two Starts
// take 1 and 2, and Stop frees 1. The third timer then reuses 1, so the first timer's restart gets
// 3, the next free one.
TEST(TimerTest, IdentifiersAreTheSmallestFreeOnes) {
    TestWindow window;
    OvTimer first(&window, 5), second(&window, 6), third(&window, 7);
    first.Start(1000);
    second.Start(1000);
    EXPECT_EQ(first.Identifier(), 1u);
    EXPECT_EQ(second.Identifier(), 2u);
    first.Stop();
    third.Start(1000);
    EXPECT_EQ(third.Identifier(), 1u) << "the freed identifier is taken again";
    first.Start(1000);
    EXPECT_EQ(first.Identifier(), 3u);
}

TEST(TimerTest, StartingARunningTimerOrStoppingAStoppedOneChangesNothing) {
    TestWindow window;
    OvTimer timer(&window, 3);
    // This is a Stop on a timer that was never started.
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    timer.Start(40);
    // The identifier is kept so the checks below show that the second Start neither registered the
    // timer again nor changed it.
    const std::uint32_t identifier = timer.Identifier();
    timer.Start(5000);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.Interval(), 40u) << "the interval stays the old one";
    EXPECT_EQ(timer.Identifier(), identifier);
    // It still ticks at the old interval, with its event number, again and again.
    ASSERT_TRUE(PumpUntil([&] { return window.ticks.size() >= 3; }));
    // Each tick carries the event number 3 given at construction, not the registry identifier.
    for (std::int32_t event : window.ticks) EXPECT_EQ(event, 3);
    timer.Stop();
    // The repeated Stop must leave the registry as a single Stop did, so `other` receives exactly
    // the identifier freed here.
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    OvTimer other(&window, 4);
    other.Start(1000);
    EXPECT_EQ(other.Identifier(), identifier) << "stopping released the identifier once";
}

TEST(TimerTest, ATickForARemovedIdentifierIsIgnored) {
    TestWindow window;
    OvTimer timer(&window, 9);
    timer.Start(1);
    // Take ticks from the queue the way the message loop does, then dispatch them.
    auto takeTick = [&](MSG& message) {
        return WaitUntil([&] {
            return PeekMessageW(&message, window.window, WM_TIMER, WM_TIMER, PM_REMOVE) &&
                   message.wParam == timer.Identifier();
        });
    };
    MSG queued;
    ASSERT_TRUE(takeTick(queued));
    // Clearing after taking the message means ticks counts only what the DispatchMessageW below
    // delivers.
    window.ticks.clear();
    DispatchMessageW(&queued);
    EXPECT_EQ(window.ticks.size(), 1u) << "a tick of a registered timer arrives";

    ASSERT_TRUE(takeTick(queued));
    // Stopping between taking the message and dispatching it leaves a tick in hand whose
    // identifier the registry no longer holds.
    timer.Stop();
    window.ticks.clear();
    DispatchMessageW(&queued);
    EXPECT_TRUE(window.ticks.empty()) << "a tick queued before Stop is ignored";
}

// Because the pointer is volatile, it is read at run time, so the write through it in Run stays a
// real store to address zero and raises an access violation.
int* volatile gNowhere = nullptr;

// Run fails in one of two ways. The destructor sets the flag, so the test sees when the thread
// base deletes the object.
class FailingThread : public OvThread {
public:
    FailingThread(bool fault, std::atomic<bool>* deleted) : fault_(fault), deleted_(deleted) {}
    ~FailingThread() override { *deleted_ = true; }

protected:
    // With fault_ set the store faults first, so the throw is reached only in the exception case.
    void Run() override {
        if (fault_) *gNowhere = 1;
        throw std::runtime_error("the worker failed");
    }

private:
    bool fault_;
    std::atomic<bool>* deleted_;
};

// Run adds 1 and the destructor adds 100, so progress reaches 101 only when both have run once
// each.
class FinishingThread : public OvThread {
public:
    explicit FinishingThread(std::atomic<int>* progress) : progress_(progress) {}
    ~FinishingThread() override { *progress_ += 100; }

protected:
    void Run() override { *progress_ += 1; }

private:
    std::atomic<int>* progress_;
};

TEST(ThreadTest, AFinishedThreadDeletesItself) {
    std::atomic<int> progress{0};
    (new FinishingThread(&progress))->Start();
    EXPECT_TRUE(WaitUntil([&] { return progress == 101; }));
}

TEST(ThreadTest, ACrashInRunWritesTheInstallersReportAndTheWindowStaysResponsive) {
    const std::wregex dumpName(L"Nimbrel_v2\\.2\\.2100-\\d{8}-\\d{6}-\\d+-\\d+\\.dmp");
    // The whole sequence runs twice: once for an escaping exception and once for a hardware fault.
    for (const bool fault : {false, true}) {
        SCOPED_TRACE(fault ? "hardware fault" : "escaping exception");
        TestWindow window;
        auto* button = new OvSystemButton(&window, {20, 20}, {120, 40}, "Still here");
        button->eventTarget = &window;
        button->eventHandler = OvHandler(&TestWindow::OnClick);
        ShowAndSettle(&window);
        // These are the dump names before the crash; the new dump is found as the one name missing
        // from this set.
        const auto before = CrashDumpsIn(CrashLogFolder());

        std::atomic<bool> deleted{false};
        (new FailingThread(fault, &deleted))->Start();
        // The crash message is up: the user-interface thread still takes a click.
        HWND box = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            // The crash message is found by its window title, "Debug".
            box = FindWindowW(nullptr, L"Debug");
            return box && IsWindowVisible(box);
        }));
        const std::wstring text = MessageBoxWatcher::StaticText(box);
        MoveMouse(CenterOf(button));
        ASSERT_TRUE(PumpUntil([&] { return button->IsHovered(); }));
        LeftDown();
        LeftUp();
        EXPECT_TRUE(PumpUntil([&] { return window.ClickedWith(kOvLeftUp); }));
        EXPECT_FALSE(deleted) << "the thread waits for the user to read the message";

        // Posting IDOK dismisses the box as the user's OK would. Only then may the worker finish
        // and delete its object.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(PumpUntil([&] { return deleted.load(); })) << "the thread object is deleted";

        std::wstring created;
        // If several new files appear, created keeps the last one listed.
        for (const std::wstring& name : CrashDumpsIn(CrashLogFolder()))
            if (!before.count(name)) created = name;
        EXPECT_TRUE(std::regex_match(created, dumpName)) << "new dump: " << created.size();
        EXPECT_NE(text.find(L"Nimbrel has encountered an unrecoverable error."),
                  std::wstring::npos);
        EXPECT_NE(text.find(CrashLogFolder() + L"\\" + created), std::wstring::npos);
    }
}

}  // namespace

}  // namespace quivera
