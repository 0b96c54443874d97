#include "codec/file_io.h"

#include "codec/diagnostics.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace codec {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

std::vector<char16_t>& wide_name_buffer()
{
    static std::vector<char16_t> buffer;
    return buffer;
}

// The name the file system gets: the bytes as given. Its names are bytes and need not be UTF-8
// (a Latin-1 name from an older system); a round trip through UTF-16 would turn such a name into
// another one, with U+FFFD for each bad sequence.
std::string platform_name(const char* utf8_name) { return utf8_name; }

// Read without changing it where the system tells it (Linux 4.7 on): setting it for a moment would
// give a file another thread creates meanwhile the wrong permissions.
mode_t current_umask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The file a symbolic link names (the link itself when it names nothing that exists), so that a
// write replaces that file and keeps the link.
std::string followed_link(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

// Every byte of every piece to the descriptor, gathered into as few writes as the system takes: 0,
// or the errno of the write that failed.
int write_all(int descriptor, BytePieces pieces)
{
    constexpr std::size_t kGathered = 16;
    std::size_t next = 0;    // the first piece not written whole
    std::size_t offset = 0;  // how much of it is written
    for (;;) {
        while (next < pieces.size() && offset == pieces[next].size()) {
            ++next;
            offset = 0;
        }
        if (next == pieces.size())
            return 0;
        std::array<iovec, kGathered> vectors{};
        int count = 0;
        for (std::size_t piece = next; piece < pieces.size() && count < static_cast<int>(kGathered); ++piece) {
            const std::size_t skip = piece == next ? offset : 0;
            if (pieces[piece].size() == skip)
                continue;
            vectors[static_cast<std::size_t>(count)].iov_base = const_cast<std::uint8_t*>(pieces[piece].data() + skip);
            vectors[static_cast<std::size_t>(count)].iov_len = pieces[piece].size() - skip;
            ++count;
        }
        const ssize_t done = ::writev(descriptor, vectors.data(), count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? errno : EIO;
        for (auto left = static_cast<std::size_t>(done); left > 0;) {
            const std::size_t rest = pieces[next].size() - offset;
            if (left < rest) {
                offset += left;
                break;
            }
            left -= rest;
            ++next;
            offset = 0;
        }
    }
}

// A path's folder ("." when it names none, "/" for the root) and the name in it.
struct PathParts {
    std::string folder;
    std::string name;
};

PathParts parts_of(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {".", path};
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// Makes the rename durable. Some file systems cannot sync a folder; the file itself is on disk
// by then, so that is no failure.
void sync_folder_of(const std::string& path)
{
    const Descriptor folder(::open(parts_of(path).folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen())
        ::fsync(folder.get());
}

// A temporary file is the target's name + ".tmp-" + six letters or digits (as mkstemp makes them).
constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kSuffixLength = 6;
constexpr std::string_view kSuffixLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string random_suffix()
{
    thread_local std::minstd_rand generator(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<std::size_t> letter(0, kSuffixLetters.size() - 1);
    std::string suffix(kSuffixLength, '\0');
    for (char& c : suffix)
        c = kSuffixLetters[letter(generator)];
    return suffix;
}

bool is_temporary_name(std::string_view name)
{
    if (name.size() <= kTemporaryInfix.size() + kSuffixLength)
        return false;
    const std::size_t infix = name.size() - kSuffixLength - kTemporaryInfix.size();
    if (name.substr(infix, kTemporaryInfix.size()) != kTemporaryInfix)
        return false;
    for (const char c : name.substr(name.size() - kSuffixLength))
        if (kSuffixLetters.find(c) == std::string_view::npos)
            return false;
    return true;
}

// The stale temporaries beside one target.
void remove_stale_temporaries_of(const std::string& target)
{
    const PathParts parts = parts_of(target);
    const Descriptor folder(::open(parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen())
        remove_stale_temporaries(folder.get(), [&parts](std::string_view base) { return base == parts.name; });
}

// Gives the file `from` the name `to` in one folder unless something stands there: 0, or errno
// (EEXIST: the name is taken).
int name_without_replacing(int folder, const char* from, const char* to)
{
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that kind of rename: a second name, then the first one dropped; and
    // where files have one name only, a look before a plain rename.
    if (::linkat(folder, from, folder, to, 0) == 0) {
        ::unlinkat(folder, from, 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    struct stat status {};
    if (::fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}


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

std::uint32_t utf8_next_code_point(const std::uint8_t* source, std::size_t count, std::size_t& index)
{
    const std::uint8_t lead = source[index];
    int continuation = 0;
    std::uint32_t value = 0;
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0) {
        continuation = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        continuation = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        continuation = 3;
        value = lead & 0x07;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < continuation; ++i) {
        const std::size_t next = index + 1;
        if (next >= count || (source[next] & 0xC0) != 0x80)
            return kReplacement;  // the offending byte is decoded again as a lead byte
        index = next;
        value = (value << 6) | (source[next] & 0x3F);
    }
    if (utf8_code_point_length(value) != continuation + 1 || (value >= 0xD800 && value <= 0xDFFF) || value >= 0x110000)
        return kReplacement;
    return value;
}

std::uint32_t utf16_next_code_point(const char16_t* source, std::size_t count, std::size_t& index)
{
    const std::uint32_t unit = source[index];
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    if (unit >= 0xDC00 || index + 1 >= count)
        return kReplacement;
    const std::uint32_t low = source[index + 1];
    if (low < 0xDC00 || low > 0xDFFF)
        return kReplacement;
    ++index;
    return 0x10000 + (((unit & 0x3FF) << 10) | (low & 0x3FF));
}

std::int32_t utf16_code_point_length(std::uint32_t code_point) { return code_point <= 0xFFFF ? 1 : 2; }

std::int32_t utf8_code_point_length(std::uint32_t code_point)
{
    if (code_point < 0x80)
        return 1;
    if (code_point < 0x800)
        return 2;
    if (code_point <= 0xFFFF)
        return 3;
    return 4;
}

std::int32_t utf16_put_code_point(std::uint32_t code_point, char16_t* destination, std::size_t index,
                                  std::size_t capacity)
{
    if (index >= capacity)
        return 0;
    if (code_point <= 0xFFFF) {
        destination[index] = static_cast<char16_t>(code_point);
        return 1;
    }
    if (index + 1 >= capacity)
        return 0;
    const std::uint32_t offset = code_point - 0x10000;
    destination[index] = static_cast<char16_t>(0xD800 + ((offset >> 10) & 0x3FF));
    destination[index + 1] = static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
    return 2;
}

std::int32_t utf8_put_code_point(std::uint32_t code_point, std::uint8_t* destination, std::size_t index,
                                 std::size_t capacity)
{
    const std::int32_t length = utf8_code_point_length(code_point);
    if (index + length > capacity)
        return 0;
    static constexpr std::uint8_t lead_pattern[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
    for (std::int32_t i = length - 1; i > 0; --i) {
        destination[index + i] = static_cast<std::uint8_t>(0x80 + (code_point & 0x3F));
        code_point >>= 6;
    }
    destination[index] = static_cast<std::uint8_t>(lead_pattern[length] | code_point);
    return length;
}

std::size_t utf8_to_utf16(const std::uint8_t* source, std::size_t count, char16_t* destination, std::size_t capacity)
{
    std::size_t total = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint32_t code_point = utf8_next_code_point(source, count, index);
        if (destination)
            total += utf16_put_code_point(code_point, destination, total, capacity);
        else
            total += utf16_code_point_length(code_point);
    }
    return total;
}

std::size_t utf16_to_utf8(const char16_t* source, std::size_t count, std::uint8_t* destination, std::size_t capacity)
{
    std::size_t total = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint32_t code_point = utf16_next_code_point(source, count, index);
        if (destination)
            total += utf8_put_code_point(code_point, destination, total, capacity);
        else
            total += utf8_code_point_length(code_point);
    }
    return total;
}

const char16_t* utf8_path_to_wide(const char* utf8_name)
{
    auto& buffer = wide_name_buffer();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8_name);
    const std::size_t count = std::strlen(utf8_name) + 1;  // the terminator converts too
    const std::size_t units = utf8_to_utf16(bytes, count, nullptr, 0);
    std::vector<char16_t> fresh(units);
    utf8_to_utf16(bytes, count, fresh.data(), units);
    buffer.swap(fresh);
    return buffer.data();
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
    if (!result.created) {
        report("ERROR: write_raw_from_memsize : fopen : %s\n", utf8_name);
        return -2;
    }
    if (!result.written) {
        report("ERROR: write_raw_from_memsize : fwrite : %d bytes could not be written to file %s\n",
               length, utf8_name);
        return -3;
    }
    return 0;
}

AtomicWriteResult write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes, FileSync sync)
{
    const std::span<const std::uint8_t> whole[] = {bytes};
    return write_file_atomically(path, BytePieces(whole), sync);
}

AtomicWriteResult write_new_file_in(int folder, const char* name, BytePieces pieces, NewFileWay way)
{
    // A write cut short (the process killed) must never leave a short file under the final name:
    // the bytes go to a file without a name, which is given its name when whole; where the file
    // system has no such files, to a temporary name, renamed when whole.
    AtomicWriteResult result;
    const int unnamed =
        way == NewFileWay::Unnamed ? ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (unnamed >= 0) {
        const Descriptor file(unnamed);
        if (const int error = write_all(unnamed, pieces); error != 0) {
            result.created = true;
            result.error = error;
            return result;  // the file goes with its descriptor
        }
        // By the descriptor itself where the system lets the opener do that (Linux 6.10 on), else
        // through its entry in /proc.
        bool linked = ::linkat(unnamed, "", folder, name, AT_EMPTY_PATH) == 0;
        if (!linked && errno == ENOENT) {
            char self[32];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", unnamed);
            linked = ::linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0;
        }
        if (linked) {
            result.created = true;
            result.written = true;
            return result;
        }
        if (const int error = errno; error != ENOENT) {
            // EEXIST: the caller replaces what stands there the atomic way.
            result.created = error != EEXIST;
            result.error = error;
            return result;
        }
        // No /proc to name the file through: the temporary name below.
    } else if (way == NewFileWay::Unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        result.error = errno;
        return result;
    }

    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = std::string(name).append(kTemporaryInfix).append(random_suffix());
        descriptor = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0) {
        result.error = errno;
        return result;
    }
    const int error = write_all(descriptor, pieces);
    const int closed = ::close(descriptor) == 0 ? 0 : errno;
    if (error != 0 || closed != 0) {
        result.created = true;
        result.error = error != 0 ? error : closed;
        ::unlinkat(folder, temporary.c_str(), 0);
        return result;
    }
    if (const int named = name_without_replacing(folder, temporary.c_str(), name); named != 0) {
        result.created = named != EEXIST;
        result.error = named;
        ::unlinkat(folder, temporary.c_str(), 0);
        return result;
    }
    result.created = true;
    result.written = true;
    return result;
}

void remove_stale_temporaries(int folder, const std::function<bool(std::string_view)>& is_target)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    const uid_t user = ::geteuid();
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view entry_name(entry->d_name);
        if (!is_temporary_name(entry_name))
            continue;
        if (!is_target(entry_name.substr(0, entry_name.size() - kTemporaryInfix.size() - kSuffixLength)))
            continue;
        struct stat status {};
        if (::fstatat(listing, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == user)
            stale.emplace_back(entry_name);
    }
    for (const std::string& entry_name : stale)
        ::unlinkat(listing, entry_name.c_str(), 0);
    ::closedir(entries);
}

AtomicWriteResult write_file_atomically(const std::string& path, BytePieces pieces, FileSync sync,
                                        unsigned withheld_permissions)
{
    AtomicWriteResult result;
    if (path.empty()) {
        result.error = ENOENT;
        return result;
    }
    const std::string target = followed_link(path);
    struct stat old_file {};
    const bool exists = ::stat(target.c_str(), &old_file) == 0;
    if (exists && S_ISDIR(old_file.st_mode)) {
        result.error = EISDIR;
        return result;
    }
    const bool replaces = exists && S_ISREG(old_file.st_mode);

    // What a save killed part-way left beside this target goes now (a save's own temporaries only:
    // the many files of an export are new as a rule, and their folder is swept once).
    if (sync == FileSync::Synced)
        remove_stale_temporaries_of(target);
    std::string temporary = target + std::string(kTemporaryInfix) + "XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        result.error = errno;
        return result;
    }
    result.created = true;
    auto fail = [&](int error) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        result.error = error;
        return result;
    };
    // mkstemp makes the file 0600; the new file looks as the old one did, or as a fresh one would.
    const mode_t mode = replaces ? (old_file.st_mode & 07777) : (0666 & ~current_umask());
    if (::fchmod(descriptor, mode & ~static_cast<mode_t>(withheld_permissions)) != 0)
        return fail(errno);
    if (const int error = write_all(descriptor, pieces); error != 0)
        return fail(error);
    if (sync == FileSync::Synced && ::fsync(descriptor) != 0)
        return fail(errno);
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        result.error = error;
        return result;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        result.error = error;
        return result;
    }
    if (sync == FileSync::Synced)
        sync_folder_of(target);
    result.written = true;
    return result;
}

}  // namespace codec
