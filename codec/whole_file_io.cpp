// Whole-file reads by name, and the legacy whole-file write that goes through the atomic writer.
#include "codec/file_io.h"

#include "codec/diagnostics.h"

#include <cerrno>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace codec {

namespace {

// The name the file system gets: the bytes as given. Its names are bytes and need not be UTF-8
// (a Latin-1 name from an older system); a round trip through UTF-16 would turn such a name into
// another one, with U+FFFD for each bad sequence.
std::string platform_name(const char* utf8_name) { return utf8_name; }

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

Descriptor::~Descriptor()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::int32_t filesize(const char* utf8_name)
{
    const std::string name = utf8_name ? platform_name(utf8_name) : std::string{};
    WholeFileRead examined;
    const Descriptor file(name.empty() ? -1 : open_regular_file(name.c_str(), examined));
    if (!file.isOpen()) {
        report(examined.failure == ReadFailure::NotRegular ? "ERROR : filesize : file %s is not a regular file\n"
                                                           : "ERROR : filesize : file %s could not be opened\n",
               utf8_name ? utf8_name : "");
        return -2;
    }
    if (examined.size > 0x7FFFFFFF) {
        report("ERROR : filesize : ftell at EOF of file %s failed\n", utf8_name);
        return -4;
    }
    return static_cast<std::int32_t>(examined.size);
}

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
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(descriptor, data + total, size - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            result.error = got < 0 ? errno : 0;
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    result.read = static_cast<std::int64_t>(total);
    if (total != size)
        result.failure = ReadFailure::ShortRead;
    return result;
}

std::int32_t read_raw_from_filesize(const char* utf8_name, std::vector<std::uint8_t>& out_data,
                                    std::int32_t& out_length)
{
    const std::string name = utf8_name ? platform_name(utf8_name) : std::string{};
    std::vector<std::uint8_t> data;
    WholeFileRead read;
    if (name.empty())
        read.failure = ReadFailure::NotFound;
    else
        read = read_whole_file(name.c_str(), data, 0x7FFFFFFF);
    const char* shown = utf8_name ? utf8_name : "";
    switch (read.failure) {
    case ReadFailure::None:
        break;
    case ReadFailure::NotRegular:
        report("ERROR : read_raw_from_filesize : file %s is not a regular file\n", shown);
        return -5;
    case ReadFailure::NotFound:
    case ReadFailure::Folder:
    case ReadFailure::DanglingLink:
    case ReadFailure::LinkLoop:
    case ReadFailure::NotAccessible:
        report("ERROR : filesize : file %s could not be opened\n", shown);
        return -2;
    case ReadFailure::TooLarge:
        report("ERROR : filesize : ftell at EOF of file %s failed\n", shown);
        return -4;
    case ReadFailure::NoMemory:
        report("ERORR : read_raw_from_filesize : malloc : idata\n");
        return -3;
    case ReadFailure::ShortRead:
        report("ERORR : main : read_raw_from_filesize : %d of %d bytes read from %s\n", static_cast<int>(read.read),
               static_cast<int>(read.size), shown);
        return -4;
    }
    out_data.swap(data);
    out_length = static_cast<std::int32_t>(read.size);
    return 0;
}

std::int32_t write_raw_from_memsize(const char* utf8_name, const std::uint8_t* data, std::int32_t length)
{
    const std::string name = utf8_name ? platform_name(utf8_name) : std::string{};
    if (name.empty() || length < 0 || (length > 0 && !data)) {
        report("ERROR: write_raw_from_memsize : fopen : %s\n", utf8_name ? utf8_name : "");
        return -2;
    }
    const AtomicWriteResult result =
        write_file_atomically(name, std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)));
    if (result.not_regular) {
        report("ERROR: write_raw_from_memsize : file %s is not a regular file\n", utf8_name);
        return -5;
    }
    if (!result.created) {
        report("ERROR: write_raw_from_memsize : fopen : %s\n", utf8_name);
        return -2;
    }
    if (!result.written) {
        // All or nothing: the file holds none of the new bytes.
        report("ERROR: write_raw_from_memsize : fwrite : only %d of %d bytes written from file %s\n", 0, length,
               utf8_name);
        return -3;
    }
    return 0;
}

}  // namespace codec
