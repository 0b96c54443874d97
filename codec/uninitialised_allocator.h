#pragma once
// std::allocator, except that a value made without arguments is left uninitialised: for buffers
// that are written whole before they are read (a work plane, a file read over its bytes), which
// zeroing first would only cost a pass over their memory.

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace codec {

template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };

    UninitialisedAllocator() noexcept = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept  // NOLINT: converting, as std::allocator's
    {
    }

    template <typename U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

// Such a buffer compares with a plain vector by its values.
template <typename T>
bool operator==(const std::vector<T, UninitialisedAllocator<T>>& buffer, const std::vector<T>& values)
{
    return std::equal(buffer.begin(), buffer.end(), values.begin(), values.end());
}

}  // namespace codec
