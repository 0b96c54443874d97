#pragma once
// What operator new hands out while a test watches, in a test program that links allocation_watch.cpp:
// a bound test reads a hostile file and looks at what the reading took (that file replaces the
// allocation functions once for all of them).

#include <atomic>
#include <cstddef>

namespace allocation_watch {

extern std::atomic<bool> watching;
extern std::atomic<std::size_t> largest;  // the largest single allocation
extern std::atomic<std::size_t> count;    // allocations
extern std::atomic<std::size_t> bytes;    // in all of them

// Watches from its making to its end, the figures set to zero first.
class Watch {
public:
    Watch()
    {
        largest = 0;
        count = 0;
        bytes = 0;
        watching = true;
    }
    ~Watch() { watching = false; }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
};

// Blocks allocated by the toolkit's own allocator (a QImage's, a QByteArray's) are not seen.
template <typename Watched>
std::size_t largestDuring(Watched&& watched)
{
    const Watch watch;
    watched();
    return largest.load();
}

}  // namespace allocation_watch
