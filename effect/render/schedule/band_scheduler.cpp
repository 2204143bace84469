#include "effect/render/schedule/band_scheduler.h"

#include <system_error>
#include <utility>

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

struct ProcessPool {
    std::mutex lock;  // held for a whole run, so runs and shutdown never overlap
    std::unique_ptr<WorkerPool> pool;
    std::int32_t workers = 0;  // 0: one per processor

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

bool WorkerPool::RunBands(const WorkItem& item, std::int32_t rowCount) {
    if (rowCount <= 0) return false;
    SubmitBands(item, rowCount);
    return WaitForBands();
}

bool WorkerPool::RunEveryBand(const WorkItem& item, std::int32_t rowCount) {
    if (rowCount <= 0) return true;
    SubmitBands(item, rowCount);
    WaitForBands();
    return EveryBandSucceeded();
}

void WorkerPool::SubmitBands(const WorkItem& item, std::int32_t rowCount) {
    Submit(SplitIntoTasks(item, rowCount, [] { return std::make_unique<ThreadWorkData>(); }));
}

void WorkerPool::Submit(std::list<Task> tasks) {
    if (tasks.empty()) return;
    if (submitted_ == 0) {
        doneCount_.exchange(0);
        resultFlag_.exchange(false);
        failedFlag_.exchange(false);
    }
    submitted_ += static_cast<std::int32_t>(tasks.size());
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
        failedFlag_.store(true);
        std::lock_guard<std::mutex> lock(doneLock_);
        doneCount_.fetch_add(dropped);
    }
}

bool WorkerPool::WaitForBands() {
    if (submitted_ == 0) return false;
    std::unique_lock<std::mutex> lock(doneLock_);
    doneSignal_.wait(lock, [&] { return doneCount_.load() >= submitted_; });
    submitted_ = 0;
    return resultFlag_.load();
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
        // thread and leaves the result false; the other bands go on.
        bool result = false;
        const GuardEndingScope origin(task.origin);
        RunGuarded([&] {
            if (const BandHook hook = gBandHook.load()) hook(*task.record);
            result = task.item(*task.record);
        });
        if (result)
            resultFlag_.store(true);
        else
            failedFlag_.store(true);
        // The task goes before the run is told it is done, so that no copy of a work item
        // outlives the call that made it.
        taken.clear();
        std::lock_guard<std::mutex> lock(doneLock_);
        doneCount_.fetch_add(1);
        doneSignal_.notify_one();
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
    const std::int32_t dropped = static_cast<std::int32_t>(left.size());
    left.clear();  // destroyed without being run
    if (dropped > 0) {
        failedFlag_.store(true);
        std::lock_guard<std::mutex> lock(doneLock_);
        doneCount_.fetch_add(dropped);
        doneSignal_.notify_all();
    }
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
    std::lock_guard<std::mutex> lock(gProcessPool.lock);
    if (!gProcessPool.pool)
        gProcessPool.pool = std::make_unique<WorkerPool>(
            gProcessPool.workers > 0 ? gProcessPool.workers : ProcessorCount());
    return run(*gProcessPool.pool);
}

}  // namespace band_scheduler_detail

bool RunBands(const WorkItem& item, std::int32_t rowCount) {
    if (rowCount <= 0) return false;
    return band_scheduler_detail::WithProcessPool(
        [&](WorkerPool& pool) { return pool.RunBands(item, rowCount); });
}

bool RunEveryBand(const WorkItem& item, std::int32_t rowCount) {
    if (rowCount <= 0) return true;
    return band_scheduler_detail::WithProcessPool(
        [&](WorkerPool& pool) { return pool.RunEveryBand(item, rowCount); });
}

void SetBandHook(BandHook hook) {
    gBandHook.store(hook);
}

void ShutdownWorkerPool() {
    std::lock_guard<std::mutex> lock(gProcessPool.lock);
    gProcessPool.pool.reset();
}

std::int32_t ProcessWorkerCount() {
    std::lock_guard<std::mutex> lock(gProcessPool.lock);
    if (gProcessPool.pool) return gProcessPool.pool->WorkerCount();
    return gProcessPool.workers > 0 ? gProcessPool.workers : ProcessorCount();
}

void SetProcessWorkerCount(std::int32_t workers) {
    std::lock_guard<std::mutex> lock(gProcessPool.lock);
    gProcessPool.pool.reset();
    gProcessPool.workers = workers;
}

}  // namespace quivera
