// Runs every pixel pass in bands of whole rows on one worker thread per processor.
//
// A pass hands RunBands a work item and a row count; the rows are split into at most one
// band per worker, each band runs once under the crash guard, and the call returns when
// every band is done. The calling thread does no band work itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#ifndef _WIN32
#include <thread>
#endif

namespace quivera {

class GuardEndingTally;

// The band handed to a work item: rows begin to end - 1, band number index (0-based, in
// queue order). Work records that need more data derive from it.
class ThreadWorkData {
public:
    virtual ~ThreadWorkData() = default;

    std::int32_t begin = 0;
    std::int32_t end = 0;
    std::int32_t index = 0;
};

// A work item processes the rows of its band and says whether it succeeded.
using WorkItem = std::function<bool(ThreadWorkData&)>;

// A fixed set of worker threads serving one run at a time. The process-wide pool behind
// RunBands is one of these; tests make their own with a chosen worker count.
class WorkerPool {
public:
    explicit WorkerPool(std::int32_t workerCount);
    ~WorkerPool();  // shuts the pool down
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::int32_t WorkerCount() const { return workerCount_; }

    // Splits rows 0 to rowCount - 1 into bands, runs `item` once per band and waits for
    // all of them. Returns true when at least one band returned true; false at once when
    // there are no rows or the pool has been shut down. Same as SubmitBands followed by
    // WaitForBands.
    bool RunBands(const WorkItem& item, std::int32_t rowCount);

    // The same, but true only when every band ran to its end and returned true (and at
    // once for no rows): what a pass whose every row matters needs. A band that faulted,
    // threw or was never run (a stopped pool) makes it false.
    bool RunEveryBand(const WorkItem& item, std::int32_t rowCount);

    // The same, giving each band its own copy of `record` (a ThreadWorkData extended with
    // further fields) with begin, end and index filled in. `item` takes a Record&.
    template <class Record, class Item>
    bool RunBandsWithData(const Item& item, const Record& record, std::int32_t rowCount);

    // The two halves of RunBands. SubmitBands queues the bands of `item` and returns; the
    // bands of several calls form one run, whose WaitForBands waits for all of them and
    // returns true when at least one returned true. Only one thread may drive runs, and
    // what the items refer to must outlive WaitForBands.
    void SubmitBands(const WorkItem& item, std::int32_t rowCount);
    bool WaitForBands();

    // After WaitForBands: true when every band of that run returned true.
    bool EveryBandSucceeded() const { return !failedFlag_.load(); }

    // Stops the workers and waits for them to end. Tasks still queued are destroyed
    // without being run (and count as finished, so that no run waits for them forever).
    // Runs once; later calls do nothing.
    void Shutdown();

    // True once Shutdown has begun.
    bool StopRequested() const;

private:
    struct Task {
        WorkItem item;
        std::unique_ptr<ThreadWorkData> record;
        // The crash guard's tally of the thread that queued the band (GuardEndingTally),
        // so that the band's ending counts for the command it works for.
        GuardEndingTally* origin = nullptr;
    };

    // One task per band, in band order; makeRecord() returns a fresh record.
    template <class MakeRecord>
    std::list<Task> SplitIntoTasks(const WorkItem& item, std::int32_t rowCount,
                                   MakeRecord makeRecord) const;
    void Submit(std::list<Task> tasks);
    void WorkerLoop();
    void StartWorkers();
    void JoinWorkers();

#ifdef _WIN32
    static unsigned long __stdcall WorkerThreadMain(void* parameter);
    std::vector<void*> workers_;  // thread handles
#else
    std::vector<std::thread> workers_;
#endif
    const std::int32_t workerCount_;
    std::list<Task> queue_;
    mutable std::mutex queueLock_;  // guards queue_ and stop_
    std::mutex doneLock_;           // guards the wait for completion
    std::condition_variable workSignal_;
    std::condition_variable doneSignal_;
    bool stop_ = false;
    std::atomic<std::int32_t> doneCount_{0};
    std::atomic<bool> resultFlag_{false};
    std::atomic<bool> failedFlag_{false};  // a band of the current run returned false or faulted
    std::int32_t submitted_ = 0;  // tasks of the current run; only the run's caller uses it
};

// The process-wide pool, created on first use with one worker per processor. Runs are
// served one at a time (a second caller waits for the first); a work item must not start
// a run of its own.
bool RunBands(const WorkItem& item, std::int32_t rowCount);
bool RunEveryBand(const WorkItem& item, std::int32_t rowCount);

template <class Record, class Item>
bool RunBandsWithData(const Item& item, const Record& record, std::int32_t rowCount);

// A test seam: when set, every band of every pool calls hook(band) under the crash guard
// just before its work item, so that a test can make one band fault or throw exactly as
// a fault inside the item would. Null (the default) in every shipped module.
using BandHook = void (*)(const ThreadWorkData& band);
void SetBandHook(BandHook hook);

// Ends the process-wide pool; the next run creates a fresh one. The plug-in calls it at
// global setdown (see band_scheduler.cpp for why not at unload on Windows).
void ShutdownWorkerPool();

// The process-wide pool's worker count from its next run on (0: one per processor), for
// benchmarks that compare one worker with all of them. Ends the current pool.
void SetProcessWorkerCount(std::int32_t workers);

// The process-wide pool's worker count (as its next run has it): for a pass that sizes its
// per-band buffers up front.
std::int32_t ProcessWorkerCount();

// Number of processors the platform reports; at least 1.
std::int32_t ProcessorCount();

// ---- templates ----------------------------------------------------------------------

template <class MakeRecord>
std::list<WorkerPool::Task> WorkerPool::SplitIntoTasks(const WorkItem& item, std::int32_t rowCount,
                                                       MakeRecord makeRecord) const {
    std::list<Task> tasks;
    if (rowCount <= 0) return tasks;
    // Equal bands, the larger ones last: 10 rows on 4 workers give 2, 2, 3 and 3 rows.
    const std::int32_t bands = rowCount < workerCount_ ? rowCount : workerCount_;
    std::int32_t start = 0;
    for (std::int32_t k = 0; k < bands; ++k) {
        const std::int32_t rows = (rowCount - start) / (bands - k);
        std::unique_ptr<ThreadWorkData> record = makeRecord();
        record->begin = start;
        record->end = start + rows;
        record->index = k;
        tasks.push_back(Task{item, std::move(record)});
        start += rows;
    }
    return tasks;
}

template <class Record, class Item>
bool WorkerPool::RunBandsWithData(const Item& item, const Record& record, std::int32_t rowCount) {
    static_assert(std::is_base_of<ThreadWorkData, Record>::value,
                  "work records extend ThreadWorkData");
    if (rowCount <= 0) return false;
    const WorkItem typed = [item](ThreadWorkData& data) {
        return item(static_cast<Record&>(data));
    };
    Submit(SplitIntoTasks(typed, rowCount, [&record] { return std::make_unique<Record>(record); }));
    return WaitForBands();
}

namespace band_scheduler_detail {
// Runs `run` on the process-wide pool, creating it first when needed.
bool WithProcessPool(const std::function<bool(WorkerPool&)>& run);
}  // namespace band_scheduler_detail

template <class Record, class Item>
bool RunBandsWithData(const Item& item, const Record& record, std::int32_t rowCount) {
    if (rowCount <= 0) return false;
    return band_scheduler_detail::WithProcessPool(
        [&](WorkerPool& pool) { return pool.RunBandsWithData(item, record, rowCount); });
}

}  // namespace quivera
