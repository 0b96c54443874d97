// The whole-file calls with the codec's codes and message lines, over the readers and the writer
// of codec/files.
#include "codec/raw_file_io.h"

#include "codec/diagnostics.h"
#include "codec/files/atomic_write.h"
#include "codec/files/whole_file_read.h"

#include <span>
#include <string>

namespace codec {

namespace {

// The name the file system gets: the bytes as given. Its names are bytes and need not be UTF-8
// (a Latin-1 name from an older system); a round trip through UTF-16 would turn such a name into
// another one, with U+FFFD for each bad sequence.
std::string platform_name(const char* utf8_name) { return utf8_name; }

}  // namespace

std::int32_t filesize(const char* utf8_name)
{
    const std::string name = utf8_name ? platform_name(utf8_name) : std::string{};
    WholeFileRead examined;
    if (name.empty())
        examined.failure = ReadFailure::NotFound;
    else
        examined = examine_file(name.c_str());
    if (!examined.ok()) {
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
