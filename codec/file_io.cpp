#include "codec/file_io.h"

#include "codec/diagnostics.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

}  // namespace

std::string followed_link(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

namespace {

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

// The program's temporary files are named after the file they become (cut so that the whole stays
// a legal name) + kTemporaryMark + twelve letters or digits: a mark no user would choose. A writer
// holds a lock on its file from before the file has any name until it has its final one, so that a
// sweep, which removes only what it can lock, never takes a running writer's file.
constexpr std::size_t kSuffixLength = 12;
constexpr std::size_t kLongestName = 255;
constexpr std::string_view kSuffixLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string_view temporary_base(std::string_view name)
{
    return name.substr(0, std::min(name.size(), kLongestName - kTemporaryMark.size() - kSuffixLength));
}

// The name cut as temporary_base cuts it + `mark` + twelve random letters or digits.
std::string marked_name(std::string_view name, std::string_view mark)
{
    thread_local std::minstd_rand generator(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<std::size_t> letter(0, kSuffixLetters.size() - 1);
    std::string marked(temporary_base(name));
    marked.append(mark);
    for (std::size_t k = 0; k < kSuffixLength; ++k)
        marked.push_back(kSuffixLetters[letter(generator)]);
    return marked;
}

std::string temporary_name(std::string_view name) { return marked_name(name, kTemporaryMark); }

// The name a temporary file of the program stands for (cut as temporary_base cuts it), or nothing.
std::optional<std::string_view> base_of_temporary(std::string_view name)
{
    if (name.size() < kTemporaryMark.size() + kSuffixLength)
        return std::nullopt;
    const std::size_t mark = name.size() - kSuffixLength - kTemporaryMark.size();
    if (name.substr(mark, kTemporaryMark.size()) != kTemporaryMark)
        return std::nullopt;
    for (const char c : name.substr(name.size() - kSuffixLength))
        if (kSuffixLetters.find(c) == std::string_view::npos)
            return std::nullopt;
    return name.substr(0, mark);
}

// Waits for the lock. A file system without locks gives none to the sweeps either, which then
// remove nothing, so the file is safe there unlocked.
void hold_lock(int descriptor)
{
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Files without a name are given one through /proc where the system does not let the opener link
// the descriptor itself (before Linux 6.10); without /proc they are not used.
bool unnamed_files_can_be_named()
{
    static const bool can = ::access("/proc/self/fd", F_OK) == 0;
    return can;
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

std::function<int(RenameStep, std::string_view)>& rename_hook()
{
    static std::function<int(RenameStep, std::string_view)> hook;
    return hook;
}

// What the test hook makes of a renaming step: 0 to take it, else the errno it stands for.
int hooked(RenameStep step, std::string_view name)
{
    const auto& hook = rename_hook();
    return hook ? hook(step, name) : 0;
}

// A file being written in an open folder, locked from before it has a name until it has its final
// one: a file without a name where the file system has such files, else one under a fresh
// temporary name. Whatever becomes of it, it leaves nothing behind but the file under its final
// name. The lock stays on a second descriptor, so that the one written through can be closed (and
// report a failed write, as network file systems do at close) before the file is named.
class PendingFile {
public:
    PendingFile(int folder, std::string_view name) : folder_(folder), name_(name) {}
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile()
    {
        if (written_ >= 0)
            ::close(written_);
        if (!temporary_.empty())
            ::unlinkat(folder_, temporary_.c_str(), 0);
    }

    // 0, or the errno of the failed step.
    int create(NewFileWay way)
    {
        if (way == NewFileWay::Unnamed && unnamed_files_can_be_named()) {
            const int unnamed = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (unnamed >= 0)
                return adopt(unnamed);
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return errno;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temporary = temporary_name(name_);
            const int descriptor =
                ::openat(folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (descriptor < 0) {
                if (errno == EEXIST)
                    continue;
                return errno;
            }
            if (const int error = adopt(descriptor); error != 0) {
                ::unlinkat(folder_, temporary.c_str(), 0);
                return error;
            }
            // The name showed a moment before the lock was held: a sweep may have taken the file
            // meanwhile (then the name is gone, or another file's), and it is made again.
            struct stat named {};
            struct stat held {};
            if (::fstatat(folder_, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                ::fstat(lock_.get(), &held) == 0 && same_file(named, held)) {
                temporary_ = std::move(temporary);
                return 0;
            }
            ::close(std::exchange(written_, -1));
            lock_ = Descriptor();
        }
        return EEXIST;
    }

    int descriptor() const { return written_; }
    int lock_descriptor() const { return lock_.get(); }

    // Closes the descriptor written through: 0, or the errno of the close.
    int finish_writing()
    {
        return ::close(std::exchange(written_, -1)) == 0 ? 0 : errno;
    }

    // Gives the file `name` unless something stands there: 0, or errno (EEXIST: taken).
    int name_without_replacing(const char* name)
    {
        if (temporary_.empty())
            return link_unnamed(name);
        const int error = codec::name_without_replacing(folder_, temporary_.c_str(), name);
        if (error == 0)
            temporary_.clear();
        return error;
    }

    // Gives the file `name` by a rename in the folder, replacing the entry that stands there (the
    // entry itself: a link is replaced, never the file it names): 0, or errno.
    int replace(const char* name)
    {
        if (const int error = give_temporary_name(); error != 0)
            return error;
        if (::renameat(folder_, temporary_.c_str(), folder_, name) != 0)
            return errno;
        temporary_.clear();
        return 0;
    }

    // Swaps the file with the entry at `name` in one step: the file has the name, and the entry
    // that stood there (a file, or a link itself) has the file's temporary name, where it goes
    // with this object unless exchanged back. 0, or errno (ENOENT: nothing stands at the name;
    // EINVAL: the file system cannot swap).
    // `step` tells the test hook whether the file is swapped in or back.
    int exchange(const char* name, RenameStep step = RenameStep::Exchange)
    {
        if (const int error = give_temporary_name(); error != 0)
            return error;
        if (const int error = hooked(step, name); error != 0)
            return error;
        if (::renameat2(folder_, temporary_.c_str(), folder_, name, RENAME_EXCHANGE) != 0)
            return errno;
        return 0;
    }

    // The temporary name, which the file keeps, when this object goes, after keep().
    const std::string& temporary() const { return temporary_; }
    void keep() { temporary_.clear(); }

private:
    // A file without a name gets a temporary one: a rename needs a name to start from.
    int give_temporary_name()
    {
        for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
            std::string temporary = temporary_name(name_);
            if (const int error = link_unnamed(temporary.c_str()); error == 0)
                temporary_ = std::move(temporary);
            else if (error != EEXIST)
                return error;
        }
        return temporary_.empty() ? EEXIST : 0;
    }

    int adopt(int descriptor)
    {
        written_ = descriptor;
        hold_lock(descriptor);
        lock_ = Descriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
        return lock_.isOpen() ? 0 : errno;
    }

    int link_unnamed(const char* name) const
    {
        // By the descriptor itself where the system lets the opener do that (Linux 6.10 on), else
        // through its entry in /proc.
        if (::linkat(lock_.get(), "", folder_, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT)
            return errno;
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", lock_.get());
        return ::linkat(AT_FDCWD, self, folder_, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }

    int folder_;
    std::string name_;
    int written_ = -1;
    Descriptor lock_;
    std::string temporary_;  // empty while the file has no name
};

// What stands at `name` in the folder decides whether a file may be put there: a regular file or a
// link (whatever it names) may be replaced, a folder, pipe, socket or device not. Nothing there: 0.
// The refusals fill `result` and give true.
bool refuses_entry(const struct stat& entry, AtomicWriteResult& result)
{
    if (S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode))
        return false;
    result.created = false;
    if (S_ISDIR(entry.st_mode)) {
        result.error = EISDIR;
    } else {
        result.error = EEXIST;
        result.not_regular = true;
    }
    return true;
}

// Gives the new file open as `descriptor` its permissions: those of the user's own file that it
// replaces, else what open() gave it (0666 less the umask): another user's mode is that user's
// choice, not this one's. Never set-user-ID, set-group-ID or sticky, which would let the new bytes
// run as the old file's owner or group; never the `withheld` bits. The replaced file's group where
// the system lets this user give it (a member of it, or root); where not, no group bits at all,
// rather than the old group's access handed to the user's own group. 0, or errno.
int give_permissions(int descriptor, const struct stat* old_file, mode_t withheld)
{
    struct stat fresh {};
    if (::fstat(descriptor, &fresh) != 0)
        return errno;
    const struct stat& model = old_file && old_file->st_uid == ::geteuid() ? *old_file : fresh;
    mode_t wanted = model.st_mode & 0777 & ~withheld;
    if (old_file && old_file->st_gid != fresh.st_gid &&
        ::fchown(descriptor, static_cast<uid_t>(-1), old_file->st_gid) != 0)
        wanted &= ~static_cast<mode_t>(S_IRWXG);
    if ((fresh.st_mode & 07777) != wanted && ::fchmod(descriptor, wanted) != 0)
        return errno;
    return 0;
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

// Where one file of a write goes, as its examination found it: the folder, the name there, the
// regular file it replaces, and the path of the file really written (for messages).
struct Placement {
    int folder = -1;
    std::string folder_path;  // by path: the folder's path; in an open folder: empty
    std::string name;
    std::string path;         // by path: the target, a link followed; in an open folder: the name
    std::optional<struct stat> old_file;
    mode_t withheld = 0;

    // Another entry of the same folder, as `path` gives this one.
    std::string beside(const std::string& entry) const
    {
        if (folder_path.empty() || folder_path == ".")
            return entry;
        return folder_path == "/" ? "/" + entry : folder_path + "/" + entry;
    }
};

// The one examination of a target given by path: through a link, the file it names; only a regular
// file, or nothing, may stand there; its folder is opened (into `folder`). A synced write first
// sweeps what killed writes of that target left. False with the refusal in `failure`.
bool examine_path(const std::string& path, FileSync sync, Descriptor& folder, Placement& place,
                  AtomicWriteResult& failure)
{
    place.path = path;
    if (path.empty()) {
        failure.error = ENOENT;
        return false;
    }
    place.path = followed_link(path);
    struct stat old_file {};
    const bool replaces = ::stat(place.path.c_str(), &old_file) == 0;
    if (replaces && refuses_entry(old_file, failure))
        return false;
    const PathParts parts = parts_of(place.path);
    folder = Descriptor(::open(parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        failure.error = errno;
        return false;
    }
    // What a save killed part-way left beside this target goes now (a save's own temporaries only:
    // the many files of an export are new as a rule, and their folder is swept once).
    if (sync == FileSync::Synced) {
        const std::string_view base = temporary_base(parts.name);
        remove_stale_temporaries(folder.get(), [base](std::string_view stale) { return stale == base; });
    }
    place.folder = folder.get();
    place.folder_path = parts.folder;
    place.name = parts.name;
    place.old_file = replaces ? std::optional(old_file) : std::nullopt;
    return true;
}

// The one examination of a name in an open folder: the entry itself, never what a link there
// names; a folder, pipe, socket or device refuses it. False with the refusal in `failure`.
bool examine_entry(int folder, const std::string& name, Placement& place, AtomicWriteResult& failure)
{
    place.folder = folder;
    place.name = name;
    place.path = name;
    struct stat entry {};
    const bool stands = ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (stands && refuses_entry(entry, failure))
        return false;
    place.old_file = stands && S_ISREG(entry.st_mode) ? std::optional(entry) : std::nullopt;
    return true;
}

// The `k`th file of a write of several refuses the write when it would be one of the files before
// it: the second naming would replace the first's new file.
bool same_as_earlier(std::span<const Placement> places, std::size_t k, AtomicWriteResult& failure)
{
    struct stat folder {};
    if (::fstat(places[k].folder, &folder) != 0)
        return false;
    for (std::size_t earlier = 0; earlier < k; ++earlier) {
        struct stat other {};
        if (places[earlier].name == places[k].name && ::fstat(places[earlier].folder, &other) == 0 &&
            same_file(folder, other)) {
            failure.error = EINVAL;
            failure.same_file = true;
            return true;
        }
    }
    return false;
}

// A path up to the last "." of its last part (all of it when that part has none).
std::string_view stem_of(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) ? path.substr(0, dot)
                                                                                            : path;
}

// A file named as the first with another extension (its side file) goes beside the file the first
// is really written to, under that file's name: a link at the first's name takes it along.
std::string beside_first(const std::string& first, const std::string& first_target, const std::string& path)
{
    const std::string_view stem = stem_of(first);
    if (path.size() <= stem.size() || !path.starts_with(stem) || path[stem.size()] != '.' ||
        path.find('/', stem.size()) != std::string::npos)
        return path;
    return std::string(stem_of(first_target)) + path.substr(stem.size());
}

// Locks the file at `name` while the descriptor lives, so that no sweep takes it while it stands
// under a temporary name. Without waiting: a lock held elsewhere keeps the sweeps off as well.
Descriptor lock_entry(int folder, const std::string& name)
{
    Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.isOpen())
        ::flock(file.get(), LOCK_EX | LOCK_NB);
    return file;
}

// Gives a file a fresh name, after `name` with `mark` (by `give`, which takes the new name and
// never replaces anything there): 0 with the new name in `given`, or errno.
template <typename Give>
int give_fresh_name(std::string_view name, std::string_view mark, std::string& given, Give give)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = marked_name(name, mark);
        const int error = give(candidate.c_str());
        if (error == EEXIST)
            continue;
        if (error == 0)
            given = std::move(candidate);
        return error;
    }
    return EEXIST;
}

// Moves the entry at `name` aside under a fresh temporary name (into `aside`): 0, or errno. The
// name is empty until the new file takes it.
int move_aside(int folder, const std::string& name, std::string& aside)
{
    if (const int error = hooked(RenameStep::MoveAside, name); error != 0)
        return error;
    return give_fresh_name(name, kTemporaryMark, aside, [folder, &name](const char* temporary) {
        return name_without_replacing(folder, name.c_str(), temporary);
    });
}

// Gives the entry at `name` a second name, a fresh temporary one (into `aside`), leaving it at its
// own name until the new file is renamed over it: 0, or errno (ENOENT: nothing stands there).
int link_aside(int folder, const std::string& name, std::string& aside)
{
    if (const int error = hooked(RenameStep::LinkAside, name); error != 0)
        return error;
    return give_fresh_name(name, kTemporaryMark, aside, [folder, &name](const char* temporary) {
        return ::linkat(folder, name.c_str(), folder, temporary, 0) == 0 ? 0 : errno;
    });
}

// The file system (or its rules for another user's file) gives no second name to a file.
bool cannot_link(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

bool cannot_swap(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// An old file that could not be put back leaves its temporary name (which a later save would sweep)
// for a kept one that no sweep takes: the name it is kept under, or the temporary one where the
// folder refuses even that.
std::string keep_old_file(int folder, const std::string& temporary, const std::string& name)
{
    std::string kept;
    const int error = give_fresh_name(name, kKeptMark, kept, [folder, &temporary](const char* kept_name) {
        return name_without_replacing(folder, temporary.c_str(), kept_name);
    });
    return error == 0 ? kept : temporary;
}

// How one file of several got its name, and so how what stood there is put back.
struct Naming {
    enum class How { Swapped, New, Linked, MovedAside };
    How how = How::New;
    bool named = false;  // the new file has its name
    std::string aside;   // Linked, MovedAside: the old file's temporary name
    Descriptor lock;     // the old file, locked while it is under a temporary name
};

// Puts back what the first `count` files replaced, the last first. Every step is checked: an old
// file that cannot be put back is kept under a name of its own, recorded in the result.
void put_back(std::span<const Placement> places, std::vector<std::unique_ptr<PendingFile>>& pending,
              std::vector<Naming>& namings, std::size_t count, FilesWriteResult& result)
{
    for (std::size_t k = count; k-- > 0;) {
        const Placement& place = places[k];
        Naming& naming = namings[k];
        std::string kept;
        switch (naming.how) {
        case Naming::How::Swapped:
            if (naming.named && pending[k]->exchange(place.name.c_str(), RenameStep::SwapBack) != 0) {
                kept = pending[k]->temporary();
                pending[k]->keep();
            }
            break;
        case Naming::How::New:
            if (naming.named)
                ::unlinkat(place.folder, place.name.c_str(), 0);
            break;
        case Naming::How::Linked:
            // Not named: the old file has its name still, and the second one goes.
            if (!naming.named) {
                if (!naming.aside.empty())
                    ::unlinkat(place.folder, naming.aside.c_str(), 0);
                break;
            }
            [[fallthrough]];
        case Naming::How::MovedAside:
            // Over the new file where it has the name already.
            if (!naming.aside.empty() &&
                (hooked(RenameStep::PutBack, place.name) != 0 ||
                 ::renameat(place.folder, naming.aside.c_str(), place.folder, place.name.c_str()) != 0))
                kept = naming.aside;
            break;
        }
        if (!kept.empty())
            result.kept_aside.push_back({k, place.path, place.beside(keep_old_file(place.folder, kept, place.name))});
    }
}

// Gives the new files their names one after the other: each swapped with what stands at its name;
// where the file system cannot swap, renamed over it once the old one has a second, temporary name,
// so that the name holds the old file or the new one at every moment; and where files have one name
// only, named after the old one is moved aside. True when all have their names and the old ones are
// gone; else what was replaced is put back, and false with the failure in `result`.
bool name_together(std::span<const Placement> places, std::vector<std::unique_ptr<PendingFile>>& pending,
                   FilesWriteResult& result)
{
    std::vector<Naming> namings(places.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
        const Placement& place = places[k];
        Naming& naming = namings[k];
        const char* name = place.name.c_str();
        naming.lock = lock_entry(place.folder, place.name);
        naming.how = Naming::How::Swapped;
        int error = pending[k]->exchange(name);
        if (cannot_swap(error)) {
            naming.how = Naming::How::Linked;
            error = link_aside(place.folder, place.name, naming.aside);
        }
        if (naming.how == Naming::How::Linked && cannot_link(error)) {
            naming.how = Naming::How::MovedAside;
            error = move_aside(place.folder, place.name, naming.aside);
        }
        if (error == ENOENT) {  // nothing stands at the name: nothing to put back
            naming.how = Naming::How::New;
            error = 0;
        }
        if (naming.how != Naming::How::Swapped && error == 0) {
            error = hooked(RenameStep::Name, place.name);
            if (error == 0)
                error = naming.how == Naming::How::Linked ? pending[k]->replace(name)
                                                          : pending[k]->name_without_replacing(name);
        }
        if (error != 0) {
            result.failed = k;
            result.failed_path = place.path;
            result.failure.created = true;
            result.failure.error = error;
            put_back(places, pending, namings, k + 1, result);
            return false;
        }
        naming.named = true;
    }
    // The old files swapped out go with their pending files; those under a second name go here.
    for (std::size_t k = 0; k < places.size(); ++k)
        if (namings[k].how == Naming::How::Linked || namings[k].how == Naming::How::MovedAside)
            ::unlinkat(places[k].folder, namings[k].aside.c_str(), 0);
    return true;
}

// Writes each file whole beside its target, then gives them their names: one file by a rename over
// its target (the target is the old file or the new one at every moment), several together.
FilesWriteResult write_together(std::span<const Placement> places, std::span<const FileToWrite> files, FileSync sync)
{
    FilesWriteResult result;
    std::vector<std::unique_ptr<PendingFile>> pending;
    for (std::size_t k = 0; k < places.size(); ++k) {
        result.failed = k;
        const Placement& place = places[k];
        result.failed_path = place.path;
        auto& file = pending.emplace_back(std::make_unique<PendingFile>(place.folder, place.name));
        int error = file->create(NewFileWay::Unnamed);
        if (error != 0) {
            result.failure.error = error;
            return result;
        }
        result.failure.created = true;
        error = give_permissions(file->descriptor(), place.old_file ? &*place.old_file : nullptr, place.withheld);
        if (error == 0)
            error = write_all(file->descriptor(), files[k].pieces);
        if (error == 0 && sync == FileSync::Synced && ::fsync(file->descriptor()) != 0)
            error = errno;
        if (error == 0)
            error = file->finish_writing();
        if (error != 0) {
            result.failure.error = error;
            return result;
        }
        result.failure = {};
    }
    if (places.size() == 1) {
        if (const int error = pending.front()->replace(places.front().name.c_str()); error != 0) {
            result.failure.created = true;
            result.failure.error = error;
            return result;
        }
    } else if (!name_together(places, pending, result)) {
        return result;
    }
    pending.clear();  // the replaced files go with the temporary names
    // Makes the renames durable. Some file systems cannot sync a folder; the files themselves are
    // on disk by then, so that is no failure.
    if (sync == FileSync::Synced) {
        for (const Placement& place : places) {
            const Descriptor listing(::openat(place.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (listing.isOpen())
                ::fsync(listing.get());
        }
    }
    result.written = true;
    result.failed = 0;
    result.failed_path.clear();
    return result;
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

AtomicWriteResult write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes, FileSync sync)
{
    const std::span<const std::uint8_t> whole[] = {bytes};
    return write_file_atomically(path, BytePieces(whole), sync);
}

AtomicWriteResult write_new_file_in(int folder, const char* name, BytePieces pieces, NewFileWay way)
{
    AtomicWriteResult result;
    PendingFile file(folder, name);
    if (const int error = file.create(way); error != 0) {
        result.error = error;
        return result;
    }
    result.created = true;
    if (const int error = write_all(file.descriptor(), pieces); error != 0) {
        result.error = error;
        return result;
    }
    if (const int error = file.finish_writing(); error != 0) {
        result.error = error;
        return result;
    }
    // A new name as a rule (an export's): looked at only when something stands there already, and
    // replaced only by a rename inside this folder.
    int named = file.name_without_replacing(name);
    if (named == EEXIST) {
        Placement place;
        if (!examine_entry(folder, name, place, result))
            return result;
        if (const int error = give_permissions(file.lock_descriptor(), place.old_file ? &*place.old_file : nullptr, 0);
            error != 0) {
            result.error = error;
            return result;
        }
        named = file.replace(name);
    }
    if (named != 0) {
        result.error = named;
        return result;
    }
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
    std::vector<std::string> marked;
    while (const dirent* entry = ::readdir(entries)) {
        const std::optional<std::string_view> base = base_of_temporary(entry->d_name);
        if (base && is_target(*base))
            marked.emplace_back(entry->d_name);
    }
    for (const std::string& entry_name : marked) {
        // Looked at before it is opened (no device is opened), opened without following a link and
        // without waiting, and removed only while locked here: a running writer holds its lock.
        struct stat listed {};
        if (::fstatat(listing, entry_name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode) ||
            listed.st_uid != user)
            continue;
        const Descriptor file(
            ::openat(listing, entry_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!file.isOpen() || ::fstat(file.get(), &opened) != 0 || !same_file(opened, listed) ||
            ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the file locked (not one a writer has made under that name since).
        struct stat now {};
        if (::fstatat(listing, entry_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, opened))
            ::unlinkat(listing, entry_name.c_str(), 0);
    }
    ::closedir(entries);
}

AtomicWriteResult write_file_atomically(const std::string& path, BytePieces pieces, FileSync sync,
                                        unsigned withheld_permissions)
{
    AtomicWriteResult result;
    Descriptor folder;
    Placement place;
    if (!examine_path(path, sync, folder, place, result))
        return result;
    place.withheld = static_cast<mode_t>(withheld_permissions);
    const FileToWrite file{path, pieces};
    const FilesWriteResult written = write_together(std::span(&place, 1), std::span(&file, 1), sync);
    if (!written.written)
        return written.failure;
    result.created = true;
    result.written = true;
    return result;
}

FilesWriteResult write_files_atomically(std::span<const FileToWrite> files, FileSync sync)
{
    FilesWriteResult result;
    std::vector<Descriptor> folders(files.size());
    std::vector<Placement> places(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        result.failed = k;
        const std::string path =
            k == 0 ? files[k].path : beside_first(files.front().path, places.front().path, files[k].path);
        if (!examine_path(path, sync, folders[k], places[k], result.failure) ||
            same_as_earlier(places, k, result.failure)) {
            result.failed_path = places[k].path;
            return result;
        }
    }
    return write_together(places, files, sync);
}

FilesWriteResult write_new_files_in(int folder, std::span<const FileToWrite> files)
{
    FilesWriteResult result;
    std::vector<Placement> places(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        result.failed = k;
        result.failed_path = files[k].path;
        if (!examine_entry(folder, files[k].path, places[k], result.failure) ||
            same_as_earlier(places, k, result.failure))
            return result;
    }
    return write_together(places, files, FileSync::Unsynced);
}

namespace {

// Whether the entry is the regular file `expected`.
bool is_expected(const struct stat& entry, const std::optional<FileIdentity>& expected)
{
    return expected && S_ISREG(entry.st_mode) && static_cast<std::uint64_t>(entry.st_dev) == expected->device &&
           static_cast<std::uint64_t>(entry.st_ino) == expected->inode;
}

// Whether `name` in the folder holds what is expected: Written for yes (`entry` filled and
// `stands` true when a file stands there), else the outcome.
GuardedWrite look_at_name(int folder, const char* name, const std::optional<FileIdentity>& expected,
                          struct stat& entry, bool& stands)
{
    stands = ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (stands)
        return is_expected(entry, expected) ? GuardedWrite::Written : GuardedWrite::NameChanged;
    if (errno != ENOENT)
        return GuardedWrite::Failed;
    return expected ? GuardedWrite::NameChanged : GuardedWrite::Written;
}

// The new file, written whole, takes the name while it holds what is expected; what stood there
// goes with `file`.
GuardedWrite name_if_unchanged(PendingFile& file, int folder, const char* name,
                               const std::optional<FileIdentity>& expected)
{
    int error = file.exchange(name);
    if (error == ENOENT) {  // nothing stands at the name
        if (expected)
            return GuardedWrite::NameChanged;
        error = file.name_without_replacing(name);
        if (error == EEXIST)
            return GuardedWrite::NameChanged;
    } else if (cannot_swap(error)) {
        struct stat entry {};
        bool stands = false;
        if (const GuardedWrite found = look_at_name(folder, name, expected, entry, stands);
            found != GuardedWrite::Written)
            return found;
        error = file.replace(name);
    } else if (error == 0) {
        // What stood at the name has the temporary name now.
        struct stat out {};
        if (::fstatat(folder, file.temporary().c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 ||
            !is_expected(out, expected)) {
            if (file.exchange(name, RenameStep::SwapBack) == 0)
                return GuardedWrite::NameChanged;
            // What could not be put back is never removed, nor left to a later sweep.
            keep_old_file(folder, file.temporary(), name);
            file.keep();
            return GuardedWrite::Failed;
        }
    }
    return error == 0 ? GuardedWrite::Written : GuardedWrite::Failed;
}

}  // namespace

GuardedWrite write_file_in_if_unchanged(int folder, const char* name, BytePieces pieces,
                                        std::optional<FileIdentity> expected, unsigned withheld_permissions)
{
    const std::string_view base = temporary_base(name);
    remove_stale_temporaries(folder, [base](std::string_view stale) { return stale == base; });
    struct stat entry {};
    bool stands = false;
    if (const GuardedWrite found = look_at_name(folder, name, expected, entry, stands); found != GuardedWrite::Written)
        return found;
    {
        PendingFile file(folder, name);
        int error = file.create(NewFileWay::Unnamed);
        if (error == 0)
            error = give_permissions(file.descriptor(), stands ? &entry : nullptr,
                                     static_cast<mode_t>(withheld_permissions));
        if (error == 0)
            error = write_all(file.descriptor(), pieces);
        if (error == 0 && ::fsync(file.descriptor()) != 0)
            error = errno;
        if (error == 0)
            error = file.finish_writing();
        if (error != 0)
            return GuardedWrite::Failed;
        if (const GuardedWrite named = name_if_unchanged(file, folder, name, expected); named != GuardedWrite::Written)
            return named;
    }
    const Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.isOpen())
        ::fsync(listing.get());
    return GuardedWrite::Written;
}

void set_rename_hook_for_tests(std::function<int(RenameStep step, std::string_view name)> hook)
{
    rename_hook() = std::move(hook);
}

}  // namespace codec
