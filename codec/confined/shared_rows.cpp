#include "codec/confined/shared_rows.h"

#include <sys/mman.h>

namespace confined {

SharedRows& SharedRows::operator=(SharedRows&& other) noexcept
{
    if (this != &other) {
        reset();
        base_ = other.base_;
        size_ = other.size_;
        stride_ = other.stride_;
        other.base_ = nullptr;
        other.size_ = 0;
        other.stride_ = 0;
    }
    return *this;
}

SharedRows SharedRows::anonymous(std::size_t size, std::size_t stride)
{
    if (size == 0)
        return {};
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return {};
    return {base, size, stride};
}

void SharedRows::reset()
{
    release_mapping(base_, size_);
    base_ = nullptr;
    size_ = 0;
    stride_ = 0;
}

void* SharedRows::release()
{
    void* base = base_;
    base_ = nullptr;
    size_ = 0;
    stride_ = 0;
    return base;
}

void SharedRows::release_mapping(void* base, std::size_t size)
{
    if (base != nullptr && size > 0)
        munmap(base, size);
}

}  // namespace confined
