/*
 * Temporary names are built, recognised and swept here. A name is its base (the target's name cut
 * to fit), a mark, and a random suffix drawn from kSuffixLetters. Writers lock a new file with
 * hold_lock from the moment it exists. remove_stale_temporaries removes a marked file of a given
 * target only when it is this user's regular file and no writer still holds its lock.
 */
#include "codec/files/temporary_names.h"

#include "codec/files/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace codec {

namespace writing {

namespace {

constexpr std::size_t kLongestName = 255;
constexpr std::string_view kSuffixLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

std::string_view temporary_base(std::string_view name)
{
    // The base is cut so that base, mark and suffix together never pass 255 bytes. A shorter name
    // is kept whole; a 300-byte name keeps only its first 255 − mark − suffix bytes.
    return name.substr(0, std::min(name.size(), kLongestName - kTemporaryMark.size() - kSuffixLength));
}

std::string marked_name(std::string_view name, std::string_view mark)
{
    // The generator is seeded per thread from random_device and the pid, so threads and processes
    // draw different suffixes. A clash still shows as EEXIST, which the callers retry.
    thread_local std::minstd_rand generator(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<std::size_t> letter(0, kSuffixLetters.size() - 1);
    std::string marked(temporary_base(name));
    marked.append(mark);
    for (std::size_t k = 0; k < kSuffixLength; ++k)
        marked.push_back(kSuffixLetters[letter(generator)]);
    return marked;
}

std::string temporary_name(std::string_view name) { return marked_name(name, kTemporaryMark); }

std::optional<std::string_view> base_of_temporary(std::string_view name)
{
    // A name too short to hold the mark and the suffix cannot be a temporary.
    if (name.size() < kTemporaryMark.size() + kSuffixLength)
        return std::nullopt;
    const std::size_t mark = name.size() - kSuffixLength - kTemporaryMark.size();
    if (name.substr(mark, kTemporaryMark.size()) != kTemporaryMark)
        return std::nullopt;
    for (const char c : name.substr(name.size() - kSuffixLength))
        if (kSuffixLetters.find(c) == std::string_view::npos)
            return std::nullopt;
    // The base is returned cut as temporary_base cut it, so callers compare it with temporary_base
    // of their target, not with the full name.
    return name.substr(0, mark);
}

void hold_lock(int descriptor)
{
    // The wait blocks until the lock is exclusive; a signal restarts it.
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace writing

using namespace writing;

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
    // Names are gathered first and removed only after the listing is read, so no unlink happens
    // while readdir walks the folder.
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
        // LOCK_NB makes the sweep skip a file whose writer still holds the lock rather than wait
        // for that writer.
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

}  // namespace codec
