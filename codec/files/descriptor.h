/*
 * Owns one file descriptor and closes it when destroyed; a move leaves -1 behind, and a move
 * assignment swaps, so the descriptor held before is closed by the moved-from object.
 */
#pragma once
// An open descriptor, closed when it goes.

#include <utility>

#include <unistd.h>

namespace codec {

// -1 holds none.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

}  // namespace codec
