#include "effect/render/schedule/band_scheduler.h"

#include <system_error>
#include <utility>
#include <vector>

#include "common/crashreport/guard.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quivera {

// How the pool ends.
//
// Waiting for threads inside a module's unload path deadlocks on Windows: DllMain and the
// static destructors of a DLL run under the loader lock, and a thread that exits needs
// that lock for its DLL_THREAD_DETACH notifications. So on Windows the process-wide pool
// is shut down by ShutdownWorkerPool at global setdown, the host's last command before it
// unloads the module, outside the loader. As a safety net each Windows worker holds its own
// reference on the module it runs in (GetModuleHandleExW with
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) and leaves through FreeLibraryAndExitThread:
// a FreeLibrary without setdown then leaves the module mapped while a worker lives, so no
// worker can run unmapped code, and nothing waits. That is why Windows workers are
// CreateThread threads rather than std::thread, whose exit path returns into our code.
//
// Natively the module is unloaded with dlclose, which may wait for threads; there the
// static destructor below shuts the pool down as well.

namespace {

// The process-wide pool and who uses it. A run holds the pool up: ShutdownWorkerPool and
// SetProcessWorkerCount wait until the runs in flight are done, and keep new runs waiting
// until the old pool is gone, so no run ever loses its pool half-way and two pools never
// run side by side.
struct ProcessPool {
    std::mutex lock;
    std::condition_variable changed;  // a run ended, or a replacement finished
    std::unique_ptr<WorkerPool> pool;
    std::int32_t workers = 0;  // 0: one per processor
    std::int32_t runs = 0;     // runs on `pool` in flight
    bool replacing = false;    // a shutdown waits for the runs, or joins the old workers

    ~ProcessPool() {
#ifdef _WIN32
        // Only reached under the loader lock: at process exit (the workers are gone
        // already) or when the last reference on the module goes, which the workers' own
        // references allow only after ShutdownWorkerPool. Waiting here could deadlock.
        static_cast<void>(pool.release());
#else
        pool.reset();
#endif
    }
};

ProcessPool gProcessPool;

// Ends the process-wide pool after the runs in flight; the next one has `workers` (when
// `setWorkers`) or the count it had.
void ReplaceProcessPool(bool setWorkers, std::int32_t workers) {
    std::unique_ptr<WorkerPool> old;
    {
        std::unique_lock<std::mutex> lock(gProcessPool.lock);
        gProcessPool.changed.wait(lock, [] { return !gProcessPool.replacing; });
        gProcessPool.replacing = true;
        gProcessPool.changed.wait(lock, [] { return gProcessPool.runs == 0; });
        old = std::move(gProcessPool.pool);
        if (setWorkers) gProcessPool.workers = workers;
    }
    old.reset();  // joins the workers, with no lock held
    {
        std::lock_guard<std::mutex> lock(gProcessPool.lock);
        gProcessPool.replacing = false;
    }
    gProcessPool.changed.notify_all();
}

std::atomic<BandHook> gBandHook{nullptr};

}  // namespace

std::int32_t ProcessorCount() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const std::int64_t count = info.dwNumberOfProcessors;
#else
    const std::int64_t count = std::thread::hardware_concurrency();
#endif
    return count < 1 ? 1 : static_cast<std::int32_t>(count);
}

WorkerPool::WorkerPool(std::int32_t workerCount) : workerCount_(workerCount < 1 ? 1 : workerCount) {
    try {
        StartWorkers();
    } catch (...) {
        Shutdown();
        throw;
    }
}

WorkerPool::~WorkerPool() {
    Shutdown();
}

bool WorkerPool::StopRequested() const {
    std::lock_guard<std::mutex> lock(queueLock_);
    return stop_;
}

BandsOutcome WorkerPool::Run::Outcome() const {
    if (anyFailed) return BandsOutcome::kFailed;
    if (anyOutOfMemory) return BandsOutcome::kOutOfMemory;
    return BandsOutcome::kSucceeded;
}

bool WorkerPool::RunBands(const WorkItem& item, std::int32_t rowCount) {
    if (rowCount <= 0) return false;
    Run run;
    RunTasks(SplitIntoTasks(item, rowCount, run, [] { return std::make_unique<ThreadWorkData>(); }),
             run);
    return run.anySucceeded;
}

bool WorkerPool::RunEveryBand(const WorkItem& item, std::int32_t rowCount) {
    return RunBandsForOutcome(item, rowCount) == BandsOutcome::kSucceeded;
}

BandsOutcome WorkerPool::RunBandsForOutcome(const WorkItem& item, std::int32_t rowCount) {
    if (rowCount <= 0) return BandsOutcome::kSucceeded;
    Run run;
    return RunTasks(
        SplitIntoTasks(item, rowCount, run, [] { return std::make_unique<ThreadWorkData>(); }),
        run);
}

BandsOutcome WorkerPool::RunTasks(std::list<Task> tasks, Run& run) {
    Submit(std::move(tasks), run);
    Wait(run);
    return run.Outcome();
}

void WorkerPool::SubmitBands(const WorkItem& item, std::int32_t rowCount) {
    Submit(
        SplitIntoTasks(item, rowCount, driven_, [] { return std::make_unique<ThreadWorkData>(); }),
        driven_);
}

bool WorkerPool::WaitForBands() {
    Wait(driven_);
    std::lock_guard<std::mutex> lock(doneLock_);
    const bool any = driven_.submitted > 0 && driven_.anySucceeded;
    // The next SubmitBands starts a new run; the flags stay for EveryBandSucceeded.
    driven_.submitted = 0;
    driven_.finished = 0;
    return any;
}

bool WorkerPool::EveryBandSucceeded() const {
    std::lock_guard<std::mutex> lock(doneLock_);
    return !driven_.anyFailed && !driven_.anyOutOfMemory;
}

void WorkerPool::Submit(std::list<Task> tasks, Run& run) {
    if (tasks.empty()) return;
    {
        std::lock_guard<std::mutex> lock(doneLock_);
        if (run.submitted == 0) {
            run.anySucceeded = false;
            run.anyOutOfMemory = false;
            run.anyFailed = false;
        }
        run.submitted += static_cast<std::int32_t>(tasks.size());
    }
    for (Task& task : tasks) task.origin = CurrentGuardEndingTally();

    // The tasks are built before the first is queued, and queuing only relinks list
    // nodes: nothing can throw half-way and leave queued bands behind a caller that has
    // gone.
    std::int32_t dropped = 0;
    while (!tasks.empty()) {
        std::lock_guard<std::mutex> lock(queueLock_);
        if (stop_) {
            dropped = static_cast<std::int32_t>(tasks.size());
            break;
        }
        queue_.splice(queue_.end(), tasks, tasks.begin());
        workSignal_.notify_one();
    }
    if (dropped > 0) {
        tasks.clear();  // bands a stopped pool never runs
        Finished(run, BandsOutcome::kFailed, dropped);
    }
}

void WorkerPool::Wait(Run& run) {
    std::unique_lock<std::mutex> lock(doneLock_);
    run.allFinished.wait(lock, [&] { return run.finished >= run.submitted; });
}

void WorkerPool::Finished(Run& run, BandsOutcome ending, std::int32_t count) {
    std::lock_guard<std::mutex> lock(doneLock_);
    switch (ending) {
        case BandsOutcome::kSucceeded:
            run.anySucceeded = true;
            break;
        case BandsOutcome::kOutOfMemory:
            run.anyOutOfMemory = true;
            break;
        case BandsOutcome::kFailed:
            run.anyFailed = true;
            break;
    }
    run.finished += count;
    // Signalled under the lock: the waiter cannot see its run finished, return and take
    // the run (and this condition variable) with it before this call lets go.
    if (run.finished >= run.submitted) run.allFinished.notify_all();
}

void WorkerPool::WorkerLoop() {
    for (;;) {
        std::list<Task> taken;
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            workSignal_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            taken.splice(taken.end(), queue_, queue_.begin());
        }
        Task& task = taken.front();
        // A fault or an exception escaping the item writes the crash report on this
        // thread and fails the band; the other bands go on. Running out of memory is no
        // crash: the band fails without a report, and its run can say why.
        bool result = false;
        const GuardEndingScope origin(task.origin);
        const GuardOutcome outcome = RunGuardedWithOutcome([&] {
            if (const BandHook hook = gBandHook.load()) hook(*task.record);
            result = task.item(*task.record);
        });
        BandsOutcome ending = BandsOutcome::kFailed;
        if (outcome == GuardOutcome::kCompleted && result) ending = BandsOutcome::kSucceeded;
        if (outcome == GuardOutcome::kOutOfMemory) ending = BandsOutcome::kOutOfMemory;
        Run& run = *task.run;
        // The task goes before the run is told it is done, so that no copy of a work item
        // outlives the call that made it.
        taken.clear();
        Finished(run, ending);
    }
}

void WorkerPool::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        stop_ = true;
    }
    workSignal_.notify_all();
    JoinWorkers();

    std::list<Task> left;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        left.swap(queue_);
    }
    // Destroyed without being run, and only then counted: a run's waiter may return as
    // soon as its last band is.
    std::vector<std::pair<Run*, std::int32_t>> dropped;
    for (const Task& task : left) {
        if (dropped.empty() || dropped.back().first != task.run) dropped.emplace_back(task.run, 0);
        ++dropped.back().second;
    }
    left.clear();
    for (const auto& [run, count] : dropped) Finished(*run, BandsOutcome::kFailed, count);
}

#ifdef _WIN32

namespace {
struct WorkerStart {
    WorkerPool* pool;
    HMODULE module;  // this worker's own reference on the module holding our code
};
}  // namespace

unsigned long __stdcall WorkerPool::WorkerThreadMain(void* parameter) {
    WorkerPool* pool;
    HMODULE module;
    {
        std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
        pool = start->pool;
        module = start->module;
    }
    pool->WorkerLoop();
    // Drops the reference and ends the thread without returning into the module.
    FreeLibraryAndExitThread(module, 0);
}

void WorkerPool::StartWorkers() {
    workers_.reserve(static_cast<std::size_t>(workerCount_));
    for (std::int32_t i = 0; i < workerCount_; ++i) {
        HMODULE module = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                reinterpret_cast<LPCWSTR>(&WorkerPool::WorkerThreadMain), &module))
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "GetModuleHandleExW");
        auto start = std::make_unique<WorkerStart>(WorkerStart{this, module});
        HANDLE thread =
            CreateThread(nullptr, 0, &WorkerPool::WorkerThreadMain, start.get(), 0, nullptr);
        if (thread == nullptr) {
            const DWORD error = GetLastError();
            FreeLibrary(module);
            throw std::system_error(static_cast<int>(error), std::system_category(),
                                    "CreateThread");
        }
        static_cast<void>(start.release());  // the thread owns it now
        workers_.push_back(thread);
    }
}

void WorkerPool::JoinWorkers() {
    for (void* thread : workers_) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    workers_.clear();
}

#else

void WorkerPool::StartWorkers() {
    workers_.reserve(static_cast<std::size_t>(workerCount_));
    for (std::int32_t i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

void WorkerPool::JoinWorkers() {
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

#endif

namespace band_scheduler_detail {

bool WithProcessPool(const std::function<bool(WorkerPool&)>& run) {
    WorkerPool* pool = nullptr;
    {
        std::unique_lock<std::mutex> lock(gProcessPool.lock);
        gProcessPool.changed.wait(lock, [] { return !gProcessPool.replacing; });
        if (!gProcessPool.pool)
            gProcessPool.pool = std::make_unique<WorkerPool>(
                gProcessPool.workers > 0 ? gProcessPool.workers : ProcessorCount());
        pool = gProcessPool.pool.get();
        ++gProcessPool.runs;
    }
    // The pool stays up until this run is done, also when it leaves by an exception.
    struct Leave {
        ~Leave() {
            bool last;
            {
                std::lock_guard<std::mutex> lock(gProcessPool.lock);
                last = --gProcessPool.runs == 0;
            }
            if (last) gProcessPool.changed.notify_all();
        }
    } leave;
    return run(*pool);
}

}  // namespace band_scheduler_detail

bool RunBands(const WorkItem& item, std::int32_t rowCount) {
    if (rowCount <= 0) return false;
    return band_scheduler_detail::WithProcessPool(
        [&](WorkerPool& pool) { return pool.RunBands(item, rowCount); });
}

bool RunEveryBand(const WorkItem& item, std::int32_t rowCount) {
    return RunBandsForOutcome(item, rowCount) == BandsOutcome::kSucceeded;
}

BandsOutcome RunBandsForOutcome(const WorkItem& item, std::int32_t rowCount) {
    if (rowCount <= 0) return BandsOutcome::kSucceeded;
    BandsOutcome outcome = BandsOutcome::kFailed;
    band_scheduler_detail::WithProcessPool([&](WorkerPool& pool) {
        outcome = pool.RunBandsForOutcome(item, rowCount);
        return true;
    });
    return outcome;
}

void SetBandHook(BandHook hook) {
    gBandHook.store(hook);
}

void ShutdownWorkerPool() {
    ReplaceProcessPool(false, 0);
}

std::int32_t ProcessWorkerCount() {
    std::lock_guard<std::mutex> lock(gProcessPool.lock);
    if (gProcessPool.pool) return gProcessPool.pool->WorkerCount();
    return gProcessPool.workers > 0 ? gProcessPool.workers : ProcessorCount();
}

void SetProcessWorkerCount(std::int32_t workers) {
    ReplaceProcessPool(true, workers);
}

}  // namespace quivera
