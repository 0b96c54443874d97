// Whole-file reads by name.
#include "codec/files/whole_file_read.h"

#include "codec/files/descriptor.h"

#include <cerrno>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace codec {

namespace {

// Opens the file for reading and examines it: the descriptor of a regular file (its size in
// `examined`), else -1 with the reason there. The open does not wait: opening a pipe nobody writes
// to would never return, and a device may wait for its medium. Reads of a regular file do not heed
// the flag, so it stays set.
int open_regular_file(const char* name, WholeFileRead& examined)
{
    const int descriptor = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        examined.error = errno;
        // Not found unless the name stands for something: a link to nothing, a link loop, or what
        // cannot be opened (a socket never can).
        struct stat status {};
        if (::stat(name, &status) == 0)
            examined.failure = S_ISDIR(status.st_mode)    ? ReadFailure::Folder
                               : !S_ISREG(status.st_mode) ? ReadFailure::NotRegular
                                                          : ReadFailure::NotAccessible;
        else if (errno == ELOOP)
            examined.failure = ReadFailure::LinkLoop;
        else if (::lstat(name, &status) == 0 && S_ISLNK(status.st_mode))
            examined.failure = ReadFailure::DanglingLink;
        else
            examined.failure = ReadFailure::NotFound;
        return -1;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        examined.error = errno;
        examined.failure = ReadFailure::NotAccessible;
    } else if (S_ISDIR(status.st_mode)) {
        examined.failure = ReadFailure::Folder;
    } else if (!S_ISREG(status.st_mode)) {
        examined.failure = ReadFailure::NotRegular;
    } else {
        examined.size = status.st_size;
        return descriptor;
    }
    ::close(descriptor);
    return -1;
}

}  // namespace

WholeFileRead examine_file(const char* name)
{
    WholeFileRead result;
    const Descriptor file(open_regular_file(name, result));
    return result;
}

WholeFileRead read_whole_file(const char* name, std::int64_t limit,
                              const std::function<std::uint8_t*(std::size_t size)>& room)
{
    WholeFileRead result;
    const int descriptor = open_regular_file(name, result);
    if (descriptor < 0)
        return result;
    const Descriptor file(descriptor);
    if (result.size > limit) {
        result.failure = ReadFailure::TooLarge;
        return result;
    }
    const auto size = static_cast<std::size_t>(result.size);
    std::uint8_t* data = nullptr;
    try {
        data = room(size);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (!data && size > 0) {
        result.failure = ReadFailure::NoMemory;
        return result;
    }
    const FilledRead filled = read_fully(descriptor, data, size);
    result.read = static_cast<std::int64_t>(filled.read);
    result.error = filled.error;
    if (filled.read != size)
        result.failure = ReadFailure::ShortRead;
    return result;
}

FilledRead read_fully(int descriptor, void* data, std::size_t size, std::int64_t offset)
{
    FilledRead result;
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (result.read < size) {
        const std::size_t wanted = size - result.read;
        const ssize_t got = offset < 0 ? ::read(descriptor, bytes + result.read, wanted)
                                       : ::pread(descriptor, bytes + result.read, wanted,
                                                 static_cast<off_t>(offset + static_cast<std::int64_t>(result.read)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            result.error = got < 0 ? errno : 0;
            break;
        }
        result.read += static_cast<std::size_t>(got);
    }
    return result;
}

}  // namespace codec
