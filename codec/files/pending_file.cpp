#include "codec/files/pending_file.h"

#include "codec/files/temporary_names.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace codec {

namespace writing {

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

namespace {

// Files without a name are given one through /proc where the system does not let the opener link
// the descriptor itself (before Linux 6.10); without /proc they are not used.
bool unnamed_files_can_be_named()
{
    static const bool can = ::access("/proc/self/fd", F_OK) == 0;
    return can;
}

std::function<int(RenameStep, std::string_view)>& rename_hook()
{
    static std::function<int(RenameStep, std::string_view)> hook;
    return hook;
}

}  // namespace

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

void sync_folder(int folder)
{
    const Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.isOpen())
        ::fsync(listing.get());
}

int hooked(RenameStep step, std::string_view name)
{
    const auto& hook = rename_hook();
    return hook ? hook(step, name) : 0;
}

PendingFile::~PendingFile()
{
    if (written_ >= 0)
        ::close(written_);
    if (!temporary_.empty() && hooked(RenameStep::Remove, name_) == 0)
        ::unlinkat(folder_, temporary_.c_str(), 0);
}

int PendingFile::create(NewFileWay way)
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

int PendingFile::finish_writing()
{
    return ::close(std::exchange(written_, -1)) == 0 ? 0 : errno;
}

int PendingFile::name_without_replacing(const char* name)
{
    if (temporary_.empty())
        return link_unnamed(name);
    const int error = writing::name_without_replacing(folder_, temporary_.c_str(), name);
    if (error == 0)
        temporary_.clear();
    return error;
}

int PendingFile::replace(const char* name)
{
    if (const int error = give_temporary_name(); error != 0)
        return error;
    if (::renameat(folder_, temporary_.c_str(), folder_, name) != 0)
        return errno;
    temporary_.clear();
    return 0;
}

int PendingFile::take_kept_name()
{
    if (const int error = hooked(RenameStep::KeepName, name_); error != 0)
        return error;
    std::string kept;
    const int error = give_fresh_name(name_, kKeptMark, kept, [this](const char* fresh) {
        return temporary_.empty() ? link_unnamed(fresh)
                                  : writing::name_without_replacing(folder_, temporary_.c_str(), fresh);
    });
    if (error == 0)
        temporary_ = std::move(kept);
    return error;
}

int PendingFile::exchange(const char* name, RenameStep step)
{
    if (const int error = give_temporary_name(); error != 0)
        return error;
    if (const int error = hooked(step, name); error != 0)
        return error;
    if (::renameat2(folder_, temporary_.c_str(), folder_, name, RENAME_EXCHANGE) != 0)
        return errno;
    return 0;
}

int PendingFile::give_temporary_name()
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

int PendingFile::adopt(int descriptor)
{
    written_ = descriptor;
    hold_lock(descriptor);
    lock_ = Descriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    return lock_.isOpen() ? 0 : errno;
}

int PendingFile::link_unnamed(const char* name) const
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

namespace {

// Gives the new file the old file's owner and group where this process may (root, or CAP_CHOWN), as
// editors do: the owner of a 0600 file can still read it. Taken only when the file really has them
// afterwards (root squashed by a network file system changes nothing).
bool gives_back(int descriptor, const struct stat& old_file)
{
    if (::fchown(descriptor, old_file.st_uid, old_file.st_gid) != 0)
        return false;
    struct stat given {};
    return ::fstat(descriptor, &given) == 0 && given.st_uid == old_file.st_uid && given.st_gid == old_file.st_gid;
}

}  // namespace

int give_permissions(int descriptor, const struct stat* old_file, mode_t withheld)
{
    struct stat fresh {};
    if (::fstat(descriptor, &fresh) != 0)
        return errno;
    constexpr mode_t kGroupAndOthers = S_IRWXG | S_IRWXO;
    mode_t wanted = fresh.st_mode & 0777;
    if (old_file && old_file->st_uid == ::geteuid())
        wanted = old_file->st_mode & 0777;
    else if (old_file && gives_back(descriptor, *old_file))
        wanted = old_file->st_mode & 0777;  // the old owner's file again: their mode is their choice
    else if (old_file)
        wanted &= S_IRWXU | (old_file->st_mode & kGroupAndOthers);
    wanted &= ~withheld;
    if (old_file && old_file->st_gid != fresh.st_gid &&
        ::fchown(descriptor, static_cast<uid_t>(-1), old_file->st_gid) != 0) {
        // Members of the old group who are not of this one fall among others.
        const mode_t old_group_as_others = (old_file->st_mode & S_IRWXG) >> 3;
        wanted &= ~static_cast<mode_t>(S_IRWXG) & (S_IRWXU | old_group_as_others);
    }
    if ((fresh.st_mode & 07777) != wanted && ::fchmod(descriptor, wanted) != 0)
        return errno;
    return 0;
}

}  // namespace writing

void set_rename_hook_for_tests(std::function<int(RenameStep step, std::string_view name)> hook)
{
    writing::rename_hook() = std::move(hook);
}

}  // namespace codec
