#include "record_library/images/picture_threads.h"

#include "codec/confined/confined_decode.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
    // The cores this process may run on, not all the machine's: asked once.
    static const int cores = confined::usable_cores();
    return cores;
}

void setPictureThreadCount(int count) { requested_threads.store(std::max(0, count)); }

namespace {

// One call's jobs, shared with the helpers it posts. A helper may start only after the call has
// returned (its threads were busy): it then finds no job left and touches nothing but this. So a
// job may itself run jobs on the pool: no call ever waits for a helper that has not started.
struct Batch {
    Batch(std::size_t jobs, const std::function<void(std::size_t)>& work) : count(jobs), job(&work), failures(jobs) {}

    // Runs job `first`, claimed by the caller, and every job still unclaimed after it.
    void work(std::size_t first)
    {
        for (std::size_t i = first; i < count; i = next++) {
            try {
                (*job)(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            if (++done == count)
                finished.notify_all();
        }
    }

    const std::size_t count;
    // Called only for a claimed job, and the call returns only when every job has run.
    const std::function<void(std::size_t)>* const job;
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures;
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
};

}  // namespace

void runOnPictureThreads(std::size_t count, const std::function<void(std::size_t)>& job)
{
    const auto threads = static_cast<std::size_t>(pictureThreadCount());
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    const auto batch = std::make_shared<Batch>(count, job);
    // The first job is this thread's before any helper starts: callers put the largest first, and
    // the calling thread's heap keeps what that job frees for the next call (worker threads' heaps
    // give whole freed blocks back to the system, so their next large block faults in anew).
    const std::size_t first = batch->next++;
    const std::size_t helpers = std::min(threads, count) - 1;
    for (std::size_t h = 0; h < helpers; ++h)
        workerPool().post([batch] { batch->work(batch->next++); }, helpers);
    batch->work(first);
    {
        std::unique_lock lock(batch->mutex);
        batch->finished.wait(lock, [&] { return batch->done == count; });
    }
    for (const auto& failure : batch->failures)
        if (failure)
            std::rethrow_exception(failure);
}

void runInRowBands(std::int64_t width, std::int64_t height,
                   const std::function<void(std::int64_t first, std::int64_t end)>& rows)
{
    // Fewer pixels than this in a band cost more to hand over than to convert.
    constexpr std::int64_t kBandPixels = std::int64_t{1} << 20;
    const std::int64_t threads = pictureThreadCount();
    std::int64_t bands = 1;
    if (threads > 1 && width > 0 && height > 1)
        bands = std::clamp<std::int64_t>(width * height / kBandPixels, 1, std::min(threads * 4, height));
    if (bands == 1) {
        rows(0, height);
        return;
    }
    runOnPictureThreads(static_cast<std::size_t>(bands), [&](std::size_t band) {
        const auto index = static_cast<std::int64_t>(band);
        rows(height * index / bands, height * (index + 1) / bands);
    });
}

void keepPictureMemory()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // Blocks below 32 MiB (glibc's most; a 2750 x 2750 plane of 32-bit samples is 30 MB) come
        // from the heap rather than from pages mapped for each and unmapped on release, and up to
        // 256 MiB of free heap stay in the process.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    });
#endif
}

}  // namespace record_library
