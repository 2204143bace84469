/*
 * A fixed set of workers takes jobs from one FIFO queue guarded by lock_ and wakes on queued_. The
 * destructor sets stopping_, and each worker keeps running queued jobs until the queue is empty
 * before it returns, so every posted job runs.
 */
#include "cli/frame_threads.h"

#include <utility>

namespace quivera {

FrameThreads::FrameThreads(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

FrameThreads::~FrameThreads() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

std::future<void> FrameThreads::Post(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    if (threads_.empty()) {
        // With no worker threads, the job runs here, before Post returns its ready future.
        task();
        return done;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_.push_back(std::move(task));
    }
    queued_.notify_one();
    return done;
}

void FrameThreads::Work() {
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock<std::mutex> hold(lock_);
            queued_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and nothing left to run
            task = std::move(jobs_.front());
            jobs_.pop_front();
        }
        task();
    }
}

}  // namespace quivera
