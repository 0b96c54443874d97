#pragma once
// The threads that decode a transaction's pictures side by side: a pool of one thread per core,
// or the calling thread alone when the count is 1.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace record_library {

// How many threads decode pictures at once (the caller counts as one); 1 or more.
int pictureThreadCount();
// 0 (the default) means one per core; 1 decodes on the calling thread alone.
void setPictureThreadCount(int count);

// Runs job(i) for every i below count on the pool and the calling thread, and returns when all
// are done. The exception of the lowest job that threw, if any, is rethrown here. A job may call
// this again: the inner jobs run on the threads that are free and on the job's own.
void runOnPictureThreads(std::size_t count, const std::function<void(std::size_t)>& job);

// rows(first, end) over bands of the rows [0, height) of a picture `width` pixels wide: a large
// picture's bands on the picture threads, a small one in one band on the calling thread.
void runInRowBands(std::int64_t width, std::int64_t height,
                   const std::function<void(std::int64_t first, std::int64_t end)>& rows);

// Keeps the memory of decoded pictures in the process for the next ones, once for all. Fresh pages
// cost a fault each on first touch, and faults taken by many threads at once cost several times
// more; a large picture's decode otherwise spends more time on them than on decoding.
void keepPictureMemory();

}  // namespace record_library
