/*
 * Owns a mapping of picture rows, moving it between owners and unmapping it once; release hands it
 * out unmapped. Move assignment unmaps the target's old rows before taking the other's.
 * sized_rows_file seals a memory file's size once set, while take_written_rows checks a file the
 * child sized itself and frees its pages past the picture.
 */
#include "codec/confined/shared_rows.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace confined {

SharedRows& SharedRows::operator=(SharedRows&& other) noexcept
{
    if (this != &other) {
        // Unmaps the rows held now, which would otherwise leak when overwritten.
        reset();
        base_ = other.base_;
        size_ = other.size_;
        stride_ = other.stride_;
        // Emptying the source keeps its destructor from unmapping the same rows twice.
        other.base_ = nullptr;
        other.size_ = 0;
        other.stride_ = 0;
    }
    return *this;
}

SharedRows SharedRows::anonymous(std::size_t size, std::size_t stride)
{
    // mmap refuses a zero length, so zero size gives empty rows.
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

int sized_rows_file(std::size_t size)
{
    const int file = memfd_create("quorstel-rows", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // F_SEAL_SEAL keeps anyone from changing the seals later.
    if (file >= 0 && (ftruncate(file, static_cast<off_t>(size)) != 0 ||
                      fcntl(file, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)) {
        close(file);
        return -1;
    }
    return file;
}

bool take_written_rows(int file, std::size_t size)
{
    struct stat facts {};
    if (fstat(file, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < 0 ||
        static_cast<std::uint64_t>(facts.st_size) < size)
        return false;
    const int seals = fcntl(file, F_GET_SEALS);
    const int mode = fcntl(file, F_GETFL);
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0 || (seals & (F_SEAL_WRITE | F_SEAL_FUTURE_WRITE)) != 0 ||
        mode < 0 || (mode & O_ACCMODE) != O_RDWR)
        return false;
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes keeps 8192, and the rest is
    // punched out while the file's length stays.
    const std::uint64_t kept = (size + page - 1) / page * page;
    if (kept < static_cast<std::uint64_t>(facts.st_size))
        fallocate(file, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(kept),
                  facts.st_size - static_cast<off_t>(kept));
    return true;
}

}  // namespace confined
