#pragma once
// The loaded file's bytes: a byte vector that grows without zeroing what it grows by. A file is
// read over the new bytes, or an edit copies the new file into them, at once; zeroing them first
// would cost as much again (a batch reads hundreds of files one after the other into one block).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace record_library {

// std::allocator, except that a value made without arguments is left uninitialised.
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

using ByteBlock = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

inline bool operator==(const ByteBlock& block, const std::vector<std::uint8_t>& bytes)
{
    return std::equal(block.begin(), block.end(), bytes.begin(), bytes.end());
}

}  // namespace record_library
