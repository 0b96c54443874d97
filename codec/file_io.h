#pragma once
// Whole-file reads and writes by UTF-8 name, the one atomic writer every file of the program goes
// through, and the UTF-8 / UTF-16 conversions that file names go through. Codes as the codec
// library's inner functions: 0 on success, negative on failure with one "ERROR ..." line on stderr.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace codec {

// One code point from UTF-8 at `index` (left on the last byte consumed); U+FFFD for a bad sequence.
std::uint32_t utf8_next_code_point(const std::uint8_t* source, std::size_t count, std::size_t& index);
std::uint32_t utf16_next_code_point(const char16_t* source, std::size_t count, std::size_t& index);
std::int32_t utf16_code_point_length(std::uint32_t code_point);
std::int32_t utf8_code_point_length(std::uint32_t code_point);
// Write one code point at `index`; 0 (nothing written) when it does not fit in `capacity` units.
std::int32_t utf16_put_code_point(std::uint32_t code_point, char16_t* destination, std::size_t index,
                                  std::size_t capacity);
std::int32_t utf8_put_code_point(std::uint32_t code_point, std::uint8_t* destination, std::size_t index,
                                 std::size_t capacity);
// Without a destination: the number of units the conversion needs.
std::size_t utf8_to_utf16(const std::uint8_t* source, std::size_t count, char16_t* destination, std::size_t capacity);
std::size_t utf16_to_utf8(const char16_t* source, std::size_t count, std::uint8_t* destination, std::size_t capacity);

// The name with its terminator in UTF-16, in a module-wide buffer valid until the next conversion.
const char16_t* utf8_path_to_wide(const char* utf8_name);

// An open descriptor, closed when it goes; -1 holds none.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

// The one whole-file reader. The name is given to the system as it stands. The file is opened
// without waiting (a pipe that nobody writes to, a device) and examined with one fstat before
// anything is read: only a regular file is read, and only when it holds at most `limit` bytes. The
// bytes go into the room the caller gives (so that a caller can read into a block of its own).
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

// What read_whole_file finds at the name, without reading anything: failure None and the size for a
// regular file, else the reason (never TooLarge, NoMemory or ShortRead).
WholeFileRead examine_file(const char* name);

// File size in bytes: -2 cannot open (or not a regular file), -4 size does not fit 32 bits.
std::int32_t filesize(const char* utf8_name);
// Whole file into `out_data` (replaced) and `out_length`; outputs untouched on failure: -2 cannot
// open, -3 no memory, -4 too large or read short, -5 not a regular file (refused unread).
std::int32_t read_raw_from_filesize(const char* utf8_name, std::vector<std::uint8_t>& out_data,
                                    std::int32_t& out_length);
// Writes `length` bytes through write_file_atomically: 0; -2 the file cannot be created, -3 the
// bytes cannot be written, -5 the target is no regular file (a pipe, socket or device: refused).
std::int32_t write_raw_from_memsize(const char* utf8_name, const std::uint8_t* data, std::int32_t length);

// The one way the program writes a file. Only a regular file is replaced: a target that is (or a
// link that names) a pipe, socket or device is refused before anything is made (not_regular), a
// folder with EISDIR. The bytes go to a new file in the target's folder (a file without a name where
// the file system has such files, else one under a temporary name: the target's name +
// kTemporaryMark + twelve letters or digits), are flushed and fsync'ed, and the file is renamed over
// the target; then the folder is fsync'ed where it can be opened, so the new name survives a crash
// too. A symbolic link is followed: the file it names is replaced, the link stays. On any failure
// the new file goes and the target is as it was.
// The new file's permissions: the permission bits of the user's own file that it replaces (0777 of
// them: never set-user-ID, set-group-ID or sticky), or those of a new file (0666 less the umask) in
// place of another user's file or of none. It keeps the replaced file's group where the system lets
// the user give it (a member of that group, or root); where it does not, the new file has no group
// permission bits, so that they never go to a group that did not have them.
// The writer holds a lock (flock) on its new file from before the file has any name until it has
// the target's, and a synced write first removes the temporary files of the same target that no
// writer holds (what a write killed part-way left: regular files of this user, named exactly so),
// so that writes of one target at the same moment all succeed. Prints nothing: the callers report
// in their own words.
// Unsynced leaves out both fsyncs (the target is still the old file or the whole new one, but a
// crash may lose the new name): for the many small files of an export, which would otherwise wait
// on the disk once each. Once the call returns, the target is whole or as it was.
struct AtomicWriteResult {
    bool written = false;
    bool created = false;      // the new file could be made (false: the folder or the target refused it)
    int error = 0;             // errno of the step that failed
    bool not_regular = false;  // the target is a pipe, socket or device: refused, nothing made
    bool same_file = false;    // a write of several: this file would be another of them; refused, nothing made
};
// Marks the program's temporary files, which hold new bytes only: no user names a file so.
inline constexpr std::string_view kTemporaryMark = "~quorstel-part-";
// Marks an old file (or a copy of it) set aside while a write of several names its new files, and
// kept for the user where it cannot be put back: no sweep takes it.
inline constexpr std::string_view kKeptMark = "~quorstel-kept-";
enum class FileSync { Synced, Unsynced };
AtomicWriteResult write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                        FileSync sync = FileSync::Synced);
// The file's bytes in pieces, one after the other (written with gathered writes, not joined).
// `withheld_permissions` are permission bits the written file never gets, whatever the old file's
// mode or the umask (a settings file: group and others' write).
using BytePieces = std::span<const std::span<const std::uint8_t>>;
AtomicWriteResult write_file_atomically(const std::string& path, BytePieces pieces,
                                        FileSync sync = FileSync::Synced, unsigned withheld_permissions = 0);

// The file `name` (a plain name, no folder part) in the folder open as `folder` (which may be an
// O_PATH descriptor), unsynced: for the many files written into one output folder, whose path is
// not walked again for each, and which nothing already in the folder may send elsewhere. The bytes
// go to a file without a name in that folder (under a temporary name, locked as above, where the
// file system has no such files), which is given its name when whole, so that a write cut short
// never leaves a short file under the name. What stands at the name already is replaced only by a
// rename inside the folder: a regular file, or a symbolic link whatever it names (a file outside,
// nothing, a folder): the link itself goes, the file it names is never opened. The new file's
// permissions and group follow write_file_atomically's rule. A folder there is refused with EISDIR,
// a pipe, socket or device with not_regular; both with created false and nothing touched, for the
// caller to name in its message. Other failures: created true when the write or the naming failed,
// false when the folder refused the new file.
// TemporaryName takes the second way even where files without a name exist (for its tests).
enum class NewFileWay { Unnamed, TemporaryName };
AtomicWriteResult write_new_file_in(int folder, const char* name, BytePieces pieces,
                                    NewFileWay way = NewFileWay::Unnamed);

// Several files written as one (a data file and its side file): each target is looked at first, and
// one the writer would refuse refuses the whole write before anything is made, as do two files
// that would be one; then every file is written whole to a new file beside its target, and only
// then are they given their names one after the other. Each is swapped in one step with the file
// (or link) it replaces, which then stands under the name the new file had: its name + kKeptMark +
// twelve letters or digits, given to the new file before the swap, so that nothing that can fail
// later (a folder turned read-only) leaves an old file under a name a sweep takes. Where the file
// system cannot swap two names, the old file is first given a second, kept name and the new one
// renamed over its name, so that the name never stands empty; where it gives the file no second
// name (another user's file, a file system without them), a copy of its bytes takes the kept name
// instead; and where even they cannot be read, the old file is moved aside under a kept name and the
// new one named after it. When a file cannot be written or named, what was named before it is put
// back: every target is as it was. An old file that cannot be put back is never removed: it stays
// under its kept name, given in `kept_aside`. Once every file has its name, the old ones go.
// `failed` is the file the failure concerns (its index), `failed_path` the file really written for
// it, `failure` what the single writer would give for it.
// A crash between the namings may leave new files beside old ones, an old file under its kept name
// (or a new one that was about to be swapped in), which no write removes: it may be the one copy of
// what the pair held. Where an old file can be neither given a second name nor read, a crash right
// after its move aside leaves that name empty, the old file under its kept name.
// The file a symbolic link at `path` names (`path` itself when it is no link, or names nothing that
// exists): what a write to `path` replaces, and where a pair written there puts its side file.
std::string followed_link(const std::string& path);

struct FileToWrite {
    std::string path;  // write_files_atomically: a path; write_new_files_in: a plain name
    BytePieces pieces;
};
struct KeptAside {
    std::size_t file = 0;  // which file's old one
    std::string path;      // where it stood (the path written; in a folder, the name)
    std::string kept_as;   // where it is now (a path; in a folder, the name)
};
struct FilesWriteResult {
    bool written = false;
    std::size_t failed = 0;
    std::string failed_path;
    AtomicWriteResult failure;
    std::vector<KeptAside> kept_aside;
};
// By path, each target as write_file_atomically takes it (a link is followed; synced). The files
// after the first that are named as the first with another extension (its side files) are put
// beside the file the first is written to, under that file's name with their own extension, so
// that a link at the first one's name takes them along instead of splitting the pair.
FilesWriteResult write_files_atomically(std::span<const FileToWrite> files, FileSync sync = FileSync::Synced);
// In the folder open as `folder`, each name as write_new_file_in takes it (a link at the name is
// replaced itself; unsynced).
FilesWriteResult write_new_files_in(int folder, std::span<const FileToWrite> files);

// What stat gives a file: the device and the inode, which tell one file from another.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
enum class GuardedWrite {
    Written,
    NameChanged,  // the name no longer holds `expected`: nothing was replaced
    Failed,       // the new file could not be made, written or named: the name is as it was
    NotPutBack,   // the name held another file, which could not be swapped back: the new file is at
                  // the name, the other kept beside it under a kKeptMark name
};
// The file `name` (a plain name) in the folder open as `folder`, replaced only while the name holds
// the regular file `expected` (nothing at all, when it has no value): for a file read and judged
// through that folder descriptor (a settings file), so that neither another folder put in the
// judged one's place nor another entry put at the name is written to. A link at the name is never
// followed and never `expected`. Synced as write_file_atomically; first removes what killed writes
// of that name left. The new file is swapped with the entry at the name in one step and swapped
// back when that entry was not `expected`; where the file system cannot swap, the entry is looked
// at just before a rename in the folder. The new file takes a kKeptMark name before the swap, so
// that what the swap brings out is never left to a sweep. Permissions as write_file_atomically gives them, never
// the `withheld_permissions`. The rename hook for tests is asked before the swap (Exchange).
GuardedWrite write_file_in_if_unchanged(int folder, const char* name, BytePieces pieces,
                                        std::optional<FileIdentity> expected, unsigned withheld_permissions);

// For tests: emulates, without a mount of its own, a file system that cannot swap two names (EINVAL
// for Exchange) or give a file a second name (EPERM for LinkAside), an old file that cannot be read
// (EACCES for CopyAside), or a step of the writers of several files that fails: a renaming, the
// kept name a new file takes before its swap (KeepName), the removal of a new file, a second name
// or a copy (Remove). Before each step the hook is asked with the step and the target's name (as in
// its folder); what it returns other than 0 is taken as the step's errno and the step is not taken.
// Empty: none (the default).
enum class RenameStep { KeepName, Exchange, LinkAside, CopyAside, MoveAside, Name, PutBack, SwapBack, Remove };
void set_rename_hook_for_tests(std::function<int(RenameStep step, std::string_view name)> hook);

// Removes from the folder open as `folder` the temporary files that writes killed part-way left:
// regular files of this user named base + kTemporaryMark + twelve letters or digits, for every base
// that `is_target` takes, that no running writer holds locked. Links, folders, pipes and devices,
// and files named otherwise, are never touched.
void remove_stale_temporaries(int folder, const std::function<bool(std::string_view base)>& is_target);

}  // namespace codec
