// The threads that render frames in flight: a fixed crew that runs jobs in the order they
// were posted, each job's end a future the poster waits on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace quivera {

class FrameThreads {
public:
    // `threads` 0 runs every job on the posting thread, at once.
    explicit FrameThreads(int threads);
    // Runs the jobs still queued, then ends the threads.
    ~FrameThreads();
    FrameThreads(const FrameThreads&) = delete;
    FrameThreads& operator=(const FrameThreads&) = delete;

    // Queues `job`; the future is ready once it has run. A job must not throw: it reports
    // its own failures.
    std::future<void> Post(std::function<void()> job);

private:
    void Work();

    std::mutex lock_;
    std::condition_variable queued_;
    std::deque<std::packaged_task<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quivera
