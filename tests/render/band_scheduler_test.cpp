// The band scheduler through its public operations: splitting, results, records, faults
// in work items, shutdown. Runs natively (also under ThreadSanitizer) and under Wine.
#include "effect/render/schedule/band_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#endif

namespace quivera {

namespace {

struct Band {
    std::int32_t begin, end, index;
    bool operator==(const Band& o) const {
        return begin == o.begin && end == o.end && index == o.index;
    }
};

std::ostream& operator<<(std::ostream& out, const Band& b) {
    return out << "[" << b.begin << ", " << b.end << ") #" << b.index;
}

#ifdef _WIN32
using OsThreadId = DWORD;
OsThreadId CurrentThreadId() {
    return GetCurrentThreadId();
}
bool ThreadAlive(OsThreadId id) {
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
    if (thread == nullptr) return false;
    const bool alive = WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
    CloseHandle(thread);
    return alive;
}
// A joined thread's handle is already signalled, so there is nothing to wait for.
bool ThreadEnded(OsThreadId id) {
    return !ThreadAlive(id);
}
#else
using OsThreadId = long;
OsThreadId CurrentThreadId() {
    return syscall(SYS_gettid);
}
bool ThreadAlive(OsThreadId id) {
    return access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) == 0;
}
// The kernel wakes a joining thread as the exiting one releases its memory, a moment before
// it removes the task from /proc: a thread that has been joined may still be listed there
// briefly. Gives it time to go; a worker that was never stopped stays listed.
bool ThreadEnded(OsThreadId id) {
    return WaitUntil([id] { return !ThreadAlive(id); });
}
#endif

// The operating system's ids of the `workers` threads behind `run`: one band per worker,
// each waiting until all have started, so that no worker takes two bands.
std::vector<OsThreadId> WorkerIds(const std::function<bool(const WorkItem&, std::int32_t)>& run,
                                  std::int32_t workers) {
    std::mutex mutex;
    std::condition_variable allStarted;
    std::vector<OsThreadId> ids;
    EXPECT_TRUE(run(
        [&](ThreadWorkData&) {
            std::unique_lock<std::mutex> lock(mutex);
            ids.push_back(CurrentThreadId());
            allStarted.notify_all();
            allStarted.wait(lock, [&] { return ids.size() == static_cast<std::size_t>(workers); });
            return true;
        },
        workers));
    return ids;
}

// Runs `rows` rows on a pool of `workers` and returns the bands in index order.
std::vector<Band> BandsOf(std::int32_t rows, std::int32_t workers) {
    WorkerPool pool(workers);
    std::vector<Band> bands(static_cast<std::size_t>(workers), Band{-1, -1, -1});
    std::atomic<int> calls{0};
    EXPECT_TRUE(pool.RunBands(
        [&](ThreadWorkData& band) {
            bands[static_cast<std::size_t>(band.index)] = Band{band.begin, band.end, band.index};
            ++calls;
            return true;
        },
        rows));
    bands.resize(static_cast<std::size_t>(calls.load()));
    return bands;
}

struct SplitCase {
    std::int32_t rows, workers;
    std::vector<Band> bands;
};

TEST(BandSchedulerTest, SplitsRowsIntoEqualBandsLargerOnesLast) {
    std::vector<Band> eightOf135;
    for (std::int32_t k = 0; k < 8; ++k) eightOf135.push_back(Band{k * 135, (k + 1) * 135, k});
    const SplitCase cases[] = {
        {10, 4, {{0, 2, 0}, {2, 4, 1}, {4, 7, 2}, {7, 10, 3}}},
        {3, 8, {{0, 1, 0}, {1, 2, 1}, {2, 3, 2}}},
        {1080, 8, eightOf135},
        {7, 2, {{0, 3, 0}, {3, 7, 1}}},
        {1, 1, {{0, 1, 0}}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(BandsOf(c.rows, c.workers), c.bands) << c.rows << " rows on " << c.workers;
}

TEST(BandSchedulerTest, NoRowsReturnFalseAtOnceWithoutRunningAnything) {
    WorkerPool pool(2);
    std::atomic<int> calls{0};
    const WorkItem count = [&](ThreadWorkData&) { return ++calls, true; };
    EXPECT_FALSE(pool.RunBands(count, 0));
    EXPECT_FALSE(pool.RunBands(count, -5));
    EXPECT_FALSE(RunBands(count, 0));
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(pool.RunBands(count, 2)) << "the pool still serves runs";
    EXPECT_EQ(calls.load(), 2);
}

// RunBands answers whether any band succeeded, RunEveryBand whether all of them did.
TEST(BandSchedulerTest, ResultIsTrueWhenAnyBandReturnsTrueAndEveryBandWhenAllDo) {
    struct Case {
        const char* name;
        bool (*result)(std::int32_t index);
        bool any, every;
    };
    const Case cases[] = {
        {"all true", [](std::int32_t) { return true; }, true, true},
        {"all false", [](std::int32_t) { return false; }, false, false},
        {"only the last true", [](std::int32_t i) { return i == 3; }, true, false},
        {"only the first false", [](std::int32_t i) { return i != 0; }, true, false},
    };
    WorkerPool pool(4);
    for (const Case& c : cases) {
        for (const bool every : {false, true}) {
            std::atomic<int> calls{0};
            const WorkItem item = [&](ThreadWorkData& band) {
                ++calls;
                return c.result(band.index);
            };
            const bool result = every ? pool.RunEveryBand(item, 40) : pool.RunBands(item, 40);
            EXPECT_EQ(result, every ? c.every : c.any) << c.name << (every ? ", every" : ", any");
            EXPECT_EQ(calls.load(), 4) << c.name << ": every band runs whatever the others return";
        }
    }
    EXPECT_TRUE(pool.RunEveryBand([](ThreadWorkData&) { return false; }, 0))
        << "no rows: nothing failed";
}

struct ScaledRows : ThreadWorkData {
    double scale = 0;
    std::vector<double>* out = nullptr;
};

bool ScaleBand(ScaledRows& band) {
    for (std::int32_t r = band.begin; r < band.end; ++r)
        (*band.out)[static_cast<std::size_t>(r)] = r * band.scale;
    band.scale = -1;  // the band's own copy: the template and the other bands never see it
    return true;
}

TEST(BandSchedulerTest, EachBandGetsItsOwnCopyOfTheRecord) {
    std::vector<double> out(13, 0.0);
    ScaledRows record;
    record.scale = 0.5;
    record.out = &out;
    record.begin = 99;
    WorkerPool pool(3);
    EXPECT_TRUE(pool.RunBandsWithData(&ScaleBand, record, 13));
    for (std::size_t r = 0; r < out.size(); ++r) EXPECT_EQ(out[r], r * 0.5) << r;
    EXPECT_EQ(record.scale, 0.5);
    EXPECT_EQ(record.begin, 99);

    // The process-wide pool does the same.
    std::fill(out.begin(), out.end(), 0.0);
    EXPECT_TRUE(RunBandsWithData(&ScaleBand, record, 13));
    for (std::size_t r = 0; r < out.size(); ++r) EXPECT_EQ(out[r], r * 0.5) << r;
}

#ifndef _WIN32
// On Windows an escaping exception also shows the crash message box; the Windows fault
// tests (band_scheduler_fault_test.cpp) cover it there.
TEST(BandSchedulerTest, ExceptionInABandCountsAsFalseAndTheOthersComplete) {
    WorkerPool pool(4);
    std::atomic<int> completed{0};
    auto item = [&](bool othersResult) {
        return [&completed, othersResult](ThreadWorkData& band) -> bool {
            if (band.index == 1) throw std::runtime_error("band 1 fails");
            ++completed;
            return othersResult;
        };
    };
    EXPECT_TRUE(pool.RunBands(item(true), 4));
    EXPECT_EQ(completed.exchange(0), 3);
    EXPECT_FALSE(pool.RunBands(item(false), 4));
    EXPECT_EQ(completed.exchange(0), 3);
    EXPECT_FALSE(
        pool.RunBands([](ThreadWorkData&) -> bool { throw std::runtime_error("fails"); }, 1))
        << "an item that throws counts as false";
    EXPECT_FALSE(pool.RunEveryBand(item(true), 4)) << "one band threw: not every band succeeded";
    EXPECT_EQ(completed.exchange(0), 3);
}

// The test seam: a hook that throws in one band fails that band as a fault in its item
// would, and the others still run.
TEST(BandSchedulerTest, BandHookRunsBeforeEveryBandUnderTheGuard) {
    SetBandHook([](const ThreadWorkData& band) {
        if (band.index == 2) throw std::runtime_error("hook fails band 2");
    });
    WorkerPool pool(4);
    std::atomic<int> completed{0};
    const bool every = pool.RunEveryBand(
        [&](ThreadWorkData&) {
            ++completed;
            return true;
        },
        8);
    SetBandHook(nullptr);
    EXPECT_FALSE(every);
    EXPECT_EQ(completed.load(), 3);
    EXPECT_TRUE(pool.RunEveryBand([](ThreadWorkData&) { return true; }, 8));
}

// How a run's bands ended, the worst first: a band that ran out of memory makes the run
// out of memory, unless another band failed otherwise.
TEST(BandSchedulerTest, OutcomeSaysWhetherABandRanOutOfMemoryOrFailed) {
    enum Ending { kTrue, kFalse, kBadAlloc, kThrows };
    struct Case {
        const char* name;
        Ending band1, band3;
        BandsOutcome outcome;
    };
    const Case cases[] = {
        {"every band true", kTrue, kTrue, BandsOutcome::kSucceeded},
        {"one band out of memory", kBadAlloc, kTrue, BandsOutcome::kOutOfMemory},
        {"two bands out of memory", kBadAlloc, kBadAlloc, BandsOutcome::kOutOfMemory},
        {"out of memory and a fault", kBadAlloc, kThrows, BandsOutcome::kFailed},
        {"out of memory and a false", kFalse, kBadAlloc, BandsOutcome::kFailed},
        {"a fault", kTrue, kThrows, BandsOutcome::kFailed},
    };
    WorkerPool pool(4);
    SetProcessWorkerCount(4);
    for (const Case& c : cases) {
        const WorkItem item = [&c](ThreadWorkData& band) {
            const Ending ending = band.index == 1 ? c.band1 : band.index == 3 ? c.band3 : kTrue;
            if (ending == kBadAlloc) throw std::bad_alloc();
            if (ending == kThrows) throw std::runtime_error("band fails");
            return ending == kTrue;
        };
        EXPECT_EQ(pool.RunBandsForOutcome(item, 4), c.outcome) << c.name;
        EXPECT_EQ(RunBandsForOutcome(item, 4), c.outcome) << c.name << ", process-wide";
    }
    SetProcessWorkerCount(0);
    EXPECT_EQ(pool.RunBandsForOutcome([](ThreadWorkData&) { return false; }, 0),
              BandsOutcome::kSucceeded)
        << "no rows: nothing failed";
}
#endif

// Several threads run bands on one pool at once: each run counts its own bands only, so
// each gets the answer its own bands give, whatever the others' return.
TEST(BandSchedulerTest, ConcurrentRunsOnOnePoolEachCountTheirOwnBands) {
    WorkerPool pool(3);
    constexpr int kThreads = 4;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Thread t's bands: all true, all false, only band 0 false, or only band 0 true.
            const WorkItem item = [t](ThreadWorkData& band) {
                switch (t) {
                    case 0:
                        return true;
                    case 1:
                        return false;
                    case 2:
                        return band.index != 0;
                    default:
                        return band.index == 0;
                }
            };
            const bool any[] = {true, false, true, true};
            const bool every[] = {true, false, false, false};
            for (int round = 0; round < 200; ++round) {
                const std::int32_t rows = 1 + (round + t) % 7;
                // With one row there is one band, which decides both answers alone.
                const bool expectAny = rows == 1 ? (t == 0 || t == 3) : any[t];
                const bool expectEvery = rows == 1 ? (t == 0 || t == 3) : every[t];
                if (pool.RunBands(item, rows) != expectAny) ++wrong;
                if (pool.RunEveryBand(item, rows) != expectEvery) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A run waits for its own bands only: while one thread's band is held up on the
// process-wide pool, another thread's runs come and go on the other worker.
TEST(BandSchedulerTest, ARunDoesNotWaitForAnotherRunsBands) {
    SetProcessWorkerCount(2);
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    std::thread holder([&] {
        RunBands(
            [&](ThreadWorkData&) {
                std::unique_lock<std::mutex> lock(mutex);
                started = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
                return true;
            },
            1);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    std::atomic<int> passes{0};
    std::thread other([&] {
        for (int k = 0; k < 20; ++k)
            if (RunEveryBand([](ThreadWorkData&) { return true; }, 8)) ++passes;
    });
    const bool done = WaitUntil([&] { return passes.load() == 20; });
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    holder.join();
    other.join();
    EXPECT_TRUE(done) << "the other runs waited for the held band";
    SetProcessWorkerCount(0);
}

TEST(BandSchedulerTest, ShutdownDestroysQueuedTasksWithoutRunningThem) {
    WorkerPool pool(1);
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;

    // The only worker blocks in the first run's band; the second band waits in the queue.
    pool.SubmitBands(
        [&](ThreadWorkData&) {
            std::unique_lock<std::mutex> lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            return true;
        },
        1);
    auto tracker = std::make_shared<int>(0);
    std::atomic<int> queuedRuns{0};
    pool.SubmitBands(
        [&queuedRuns, tracker](ThreadWorkData&) {
            ++queuedRuns;
            return true;
        },
        1);
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return started; });
    }

    std::thread shutdown([&] { pool.Shutdown(); });
    while (!pool.StopRequested()) std::this_thread::yield();
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    shutdown.join();

    EXPECT_EQ(queuedRuns.load(), 0);
    EXPECT_EQ(tracker.use_count(), 1) << "every copy of the queued item is destroyed";
    EXPECT_TRUE(pool.WaitForBands()) << "the run ends: the first band returned true";
    EXPECT_FALSE(pool.RunBands([](ThreadWorkData&) { return true; }, 4))
        << "a stopped pool runs nothing";
}

TEST(BandSchedulerTest, ShutdownLeavesNoWorkerThread) {
    WorkerPool pool(3);
    const std::vector<OsThreadId> ids = WorkerIds(
        [&](const WorkItem& item, std::int32_t rows) { return pool.RunBands(item, rows); }, 3);
    ASSERT_EQ(ids.size(), 3u);
    for (OsThreadId id : ids) EXPECT_TRUE(ThreadAlive(id));
    pool.Shutdown();
    for (OsThreadId id : ids) EXPECT_TRUE(ThreadEnded(id));

    // The process-wide pool: one worker per processor, and a fresh pool after a shutdown.
    for (int round = 0; round < 2; ++round) {
        const std::vector<OsThreadId> processIds = WorkerIds(&RunBands, ProcessorCount());
        ASSERT_EQ(processIds.size(), static_cast<std::size_t>(ProcessorCount()));
        for (OsThreadId id : processIds) EXPECT_TRUE(ThreadAlive(id));
        ShutdownWorkerPool();
        for (OsThreadId id : processIds) EXPECT_TRUE(ThreadEnded(id)) << "round " << round;
    }
    ShutdownWorkerPool();  // a second shutdown does nothing
}

TEST(BandSchedulerTest, ProcessorCountIsWhatThePlatformReports) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(ProcessorCount(), static_cast<std::int32_t>(info.dwNumberOfProcessors));
#else
    EXPECT_EQ(ProcessorCount(),
              static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency())));
#endif
}

}  // namespace

}  // namespace quivera
