#pragma once
// The largest single allocation through operator new while a piece of code runs: a test of a limit
// sees whether a reader set a picture (or a copy of one) aside. The header replaces the program's
// operator new and delete, so exactly one file of a test program includes it.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace test_support {
namespace allocation_watch {
inline std::atomic<bool> watching{false};
inline std::atomic<std::size_t> largest{0};
}  // namespace allocation_watch

// Blocks allocated by the toolkit's own allocator (a QImage's, a QByteArray's) are not seen.
inline std::size_t largestAllocationDuring(const std::function<void()>& watched)
{
    allocation_watch::largest = 0;
    allocation_watch::watching = true;
    watched();
    allocation_watch::watching = false;
    return allocation_watch::largest.load();
}
}  // namespace test_support

void* operator new(std::size_t size)
{
    using namespace test_support::allocation_watch;
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
// Every form that pairs with the plain deletes, so that blocks never cross allocators (the
// sanitizer build checks that they do not).
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
