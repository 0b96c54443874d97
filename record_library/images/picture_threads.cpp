#include "record_library/images/picture_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace record_library {

namespace {

std::atomic<int> requested_threads{0};

// Threads started on first need and kept, so that their codec work planes outlive one call.
// Standard threads and locks rather than Qt's, so that the thread sanitizer sees every hand-over.
class WorkerPool {
public:
    ~WorkerPool()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_)
            thread.join();
    }

    void post(std::function<void()> task, std::size_t threads)
    {
        {
            const std::lock_guard lock(mutex_);
            while (threads_.size() < threads)
                threads_.emplace_back([this] { serve(); });
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    void serve()
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

WorkerPool& workerPool()
{
    static WorkerPool pool;
    return pool;
}

}  // namespace

int pictureThreadCount()
{
    const int requested = requested_threads.load();
    if (requested > 0)
        return requested;
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void setPictureThreadCount(int count) { requested_threads.store(std::max(0, count)); }

void runOnPictureThreads(std::size_t count, const std::function<void(std::size_t)>& job)
{
    const auto threads = static_cast<std::size_t>(pictureThreadCount());
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                job(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    const std::size_t helpers = std::min(threads, count) - 1;
    std::latch done(static_cast<std::ptrdiff_t>(helpers));
    for (std::size_t h = 0; h < helpers; ++h) {
        workerPool().post(
            [&] {
                work();
                done.count_down();
            },
            helpers);
    }
    work();
    done.wait();
    for (const auto& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

}  // namespace record_library
