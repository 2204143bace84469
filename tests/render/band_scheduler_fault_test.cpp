// A work item that faults under Windows: the crash guard on the worker writes one crash
// report, the item counts as false, and the other bands of the run complete.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>

#include "effect/render/render_haze.h"
#include "effect/render/schedule/band_scheduler.h"
#include "tests/render/test_image.h"
#include "tests/support/crash_dumps.h"
#include "tests/support/message_box_watcher.h"

namespace quivera {

namespace {

using namespace std::chrono_literals;

// Because the pointer is volatile, the store through it cannot be optimised away, so the fault
// really happens.
int* volatile gNull = nullptr;

enum class Fault { AccessViolation, Exception };

__attribute__((noinline)) void Fail(Fault fault) {
    // An access violation never reaches the throw; in the Exception case the runtime_error escapes
    // the work item.
    if (fault == Fault::AccessViolation) *gNull = 1;
    throw std::runtime_error("escapes the work item");
}

class BandFaultTest : public testing::TestWithParam<Fault> {};

TEST_P(BandFaultTest, FaultingBandIsReportedOnceAndTheOthersComplete) {
    // Takes a snapshot of the existing dumps so that only the one made by this test is counted.
    const std::set<std::wstring> before = CrashDumpsIn(CrashLogFolder());
    MessageBoxWatcher watcher(L"Debug");
    WorkerPool pool(4);
    std::atomic<int> completed{0};
    // Every band returns false, so the false result only shows that the fault does not turn the
    // run true; the real checks are that three bands complete and exactly one report appears.
    const bool result = pool.RunBands(
        [&](ThreadWorkData& band) {
            if (band.index == 2) Fail(GetParam());
            ++completed;
            return false;
        },
        4);
    EXPECT_FALSE(result) << "the faulting band counts as false";
    EXPECT_EQ(completed.load(), 3);
    EXPECT_EQ(watcher.WaitFor(1, 10s).size(), 1u);

    std::size_t created = 0;
    for (const std::wstring& name : CrashDumpsIn(CrashLogFolder()))
        if (!before.count(name)) ++created;
    EXPECT_EQ(created, 1u);

    // The pool goes on serving runs.
    EXPECT_TRUE(pool.RunBands([](ThreadWorkData&) { return true; }, 4));
}

TEST_P(BandFaultTest, OtherBandsStillDecideTheResult) {
    MessageBoxWatcher watcher(L"Debug");
    std::atomic<int> completed{0};
    // With 2 * ProcessorCount rows the process-wide pool makes one band per processor. On a single
    // processor, band 0 is the only band and it faults, so the run returns false.
    const bool result = RunBands(
        [&](ThreadWorkData& band) {
            if (band.index == 0) Fail(GetParam());
            ++completed;
            return true;
        },
        2 * ProcessorCount());
    EXPECT_EQ(result, ProcessorCount() > 1);
    EXPECT_EQ(completed.load(), ProcessorCount() - 1);
    EXPECT_EQ(watcher.WaitFor(1, 10s).size(), 1u);
    // Shuts the pool down so that later tests start with a fresh one.
    ShutdownWorkerPool();
}

// An access violation in one band of a frame: one crash report, the frame fails and its
// output holds no row that no pass wrote.
std::atomic<int> gPassesStarted{0};

void FaultBandZeroOfThePassFive(const ThreadWorkData& band) {
    if (band.index == 0 && gPassesStarted.fetch_add(1) + 1 == 5) Fail(Fault::AccessViolation);
}

TEST(RenderFaultTest, AccessViolationInABandFailsTheFrameWithOneReport) {
    const std::set<std::wstring> before = CrashDumpsIn(CrashLogFolder());
    MessageBoxWatcher watcher(L"Debug");
    TestImage<Depth8> input(40, 30), output(40, 30);
    input.Fill(255, 200, 100, 50);
    // Fills the output with non-zero bytes so that a cleared result can be told apart from
    // untouched output.
    output.Fill(1, 2, 3, 4);
    FrameContext frame;
    frame.input = input.view();
    frame.output = output.view();
    frame.bytes_per_channel = 1;
    // The hook is removed straight after the render so that later band runs do not fault.
    SetBandHook(&FaultBandZeroOfThePassFive);
    const bool rendered = RenderHaze<Depth8>(frame, DefaultSettings(), ImageView{}, 0.5f);
    SetBandHook(nullptr);
    EXPECT_FALSE(rendered);
    TestImage<Depth8> cleared(40, 30);
    // Compares the output with a new, unfilled image of the same size, so neither the fill nor
    // rows from earlier passes may remain.
    EXPECT_EQ(output.PixelBytes(), cleared.PixelBytes());
    EXPECT_EQ(watcher.WaitFor(1, 10s).size(), 1u);
    std::size_t created = 0;
    for (const std::wstring& name : CrashDumpsIn(CrashLogFolder()))
        if (!before.count(name)) ++created;
    EXPECT_EQ(created, 1u);
    ShutdownWorkerPool();
}

// Names each instance after its fault kind.
INSTANTIATE_TEST_SUITE_P(Faults, BandFaultTest,
                         testing::Values(Fault::AccessViolation, Fault::Exception),
                         [](const testing::TestParamInfo<Fault>& info) {
                             return info.param == Fault::AccessViolation ? "AccessViolation"
                                                                         : "Exception";
                         });

}  // namespace

}  // namespace quivera
