#pragma once
// The one whole-file reader. The name is given to the system as it stands. The file is opened
// without waiting (a pipe that nobody writes to, a device) and examined with one fstat before
// anything is read: only a regular file is read, and only when it holds at most `limit` bytes. The
// bytes go into the room the caller gives (so that a caller can read into a block of its own).
// Prints nothing: the callers report in their own words.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace codec {

enum class ReadFailure {
    None,
    NotFound,       // nothing of that name
    Folder,         // the name is a folder
    DanglingLink,   // a symbolic link to nothing that exists
    LinkLoop,       // symbolic links that lead back to themselves
    NotAccessible,  // there, but cannot be opened or examined
    NotRegular,     // a pipe, socket or device: refused unread
    TooLarge,       // more than the limit
    NoMemory,       // no room for the bytes
    ShortRead,      // fewer bytes arrived than the file held
};
struct WholeFileRead {
    ReadFailure failure = ReadFailure::None;
    int error = 0;          // errno of the failed step, where there is one
    std::int64_t size = 0;  // the file's size when it was examined
    std::int64_t read = 0;  // the bytes that arrived
    bool ok() const { return failure == ReadFailure::None; }
};
// `room` gives a place for `size` bytes (null, or std::bad_alloc, when it cannot).
WholeFileRead read_whole_file(const char* name, std::int64_t limit,
                              const std::function<std::uint8_t*(std::size_t size)>& room);
// Into a byte container (std::vector, QByteArray, ...), resized to the file's size; on failure its
// content is unspecified.
template <typename Bytes>
WholeFileRead read_whole_file(const char* name, Bytes& bytes, std::int64_t limit)
{
    return read_whole_file(name, limit, [&bytes](std::size_t size) {
        bytes.resize(static_cast<decltype(bytes.size())>(size));
        return reinterpret_cast<std::uint8_t*>(bytes.data());
    });
}

// Reads into `data` until `size` bytes are there, the file ends or a read fails, from the
// descriptor's position or, given `offset`, from there (the position untouched). Interrupted reads
// are taken again.
struct FilledRead {
    std::size_t read = 0;  // the bytes that arrived
    int error = 0;         // errno of the read that failed; 0 when the file ended or all arrived
};
FilledRead read_fully(int descriptor, void* data, std::size_t size, std::int64_t offset = -1);

// What read_whole_file finds at the name, without reading anything: failure None and the size for a
// regular file, else the reason (never TooLarge, NoMemory or ShortRead).
WholeFileRead examine_file(const char* name);

}  // namespace codec
