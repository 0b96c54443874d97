#pragma once
// Rows of a picture in memory shared with the decoding process: a mapping this object owns and
// unmaps. Once handed back, the child that wrote them has reported its work done and been stopped
// or ended; nothing the program trusts is read from them, only pixels.

#include <cstddef>
#include <cstdint>
#include <span>

namespace confined {

class SharedRows {
public:
    SharedRows() = default;
    SharedRows(void* base, std::size_t size, std::size_t stride) : base_(base), size_(size), stride_(stride) {}
    SharedRows(const SharedRows&) = delete;
    SharedRows& operator=(const SharedRows&) = delete;
    SharedRows(SharedRows&& other) noexcept { *this = static_cast<SharedRows&&>(other); }
    SharedRows& operator=(SharedRows&& other) noexcept;
    ~SharedRows() { reset(); }

    // Fresh zeroed rows of `size` bytes in this process; empty when there is no memory.
    static SharedRows anonymous(std::size_t size, std::size_t stride);

    std::uint8_t* data() const { return static_cast<std::uint8_t*>(base_); }
    std::size_t size() const { return size_; }
    std::size_t stride() const { return stride_; }
    std::span<std::uint8_t> bytes() const { return {data(), size_}; }
    std::uint8_t* row(std::size_t y) const { return data() + y * stride_; }
    bool empty() const { return base_ == nullptr; }
    void reset();
    // Gives up ownership: the caller unmaps (release_mapping) when done.
    void* release();
    static void release_mapping(void* base, std::size_t size);

private:
    void* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t stride_ = 0;
};

// A memory file for rows of `size` bytes, sealed so that its size never changes: whoever writes
// the rows cannot take a page from under a reader. -1 when the kernel declines.
int sized_rows_file(std::size_t size);

// Whether rows a child made itself can stand as a picture's `size` bytes: a memory file this
// process may write, sealed against shrinking so that no page can go from under a reader, and
// large enough. Its pages past the picture are given back.
bool take_written_rows(int file, std::size_t size);

}  // namespace confined
