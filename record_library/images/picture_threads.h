#pragma once
// The threads that decode a transaction's pictures side by side: a pool of one thread per core,
// or the calling thread alone when the count is 1.

#include <cstddef>
#include <functional>

namespace record_library {

// How many threads decode pictures at once (the caller counts as one); 1 or more.
int pictureThreadCount();
// 0 (the default) means one per core; 1 decodes on the calling thread alone.
void setPictureThreadCount(int count);

// Runs job(i) for every i below count on the pool and the calling thread, and returns when all
// are done. The exception of the lowest job that threw, if any, is rethrown here.
void runOnPictureThreads(std::size_t count, const std::function<void(std::size_t)>& job);

}  // namespace record_library
