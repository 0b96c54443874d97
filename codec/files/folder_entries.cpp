/*
 * Identifies entries by device and inode, and opens a path beneath a root folder one level at a
 * time as O_PATH descriptors, making missing levels when asked. A level that is empty, "." or
 * "..", a link or not a folder stops the walk, and refusal_at looks at the entry without following
 * links to say why.
 */
#include "codec/files/folder_entries.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace codec {

bool entry_identity(int descriptor, EntryIdentity& identity)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return false;
    // Device and inode together single out the file even across file systems.
    identity = {status.st_dev, status.st_ino};
    return true;
}

bool entry_identity_at(int folder, const char* name, EntryIdentity& identity, bool follow_link)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

namespace {

// What stands at `name` in `folder` after an open that must not follow it failed.
FolderRefusal refusal_at(int folder, const char* name, int error)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? FolderRefusal::Missing : FolderRefusal::Failed;
    if (S_ISLNK(status.st_mode))
        return FolderRefusal::Link;
    if (!S_ISDIR(status.st_mode))
        return FolderRefusal::NotFolder;
    // A folder stands there, so the failure came from the open itself, reported as Missing only
    // for ENOENT.
    return error == ENOENT ? FolderRefusal::Missing : FolderRefusal::Failed;
}

}  // namespace

FolderOpen open_folder_beneath(int root, std::string_view relative, bool make)
{
    FolderOpen result;
    // A new descriptor for root, so that an empty path still returns one the caller owns.
    result.folder = Descriptor(::openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!result.folder.isOpen()) {
        result.refusal = FolderRefusal::Failed;
        result.error = errno;
        return result;
    }
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string level(relative.substr(0, slash));
        // "a/b/" ends the walk after "b", while "a//b" yields an empty level and is refused.
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (level.empty() || level == "." || level == "..") {
            result.refusal = FolderRefusal::BadName;
            break;
        }
        const int parent = result.folder.get();
        // mkdirat makes nothing where a link stands (EEXIST), whatever the link names.
        result.made = make && ::mkdirat(parent, level.c_str(), 0777) == 0;
        // EEXIST is accepted because the open below checks what stands there.
        if (make && !result.made && errno != EEXIST) {
            result.refusal = FolderRefusal::Failed;
            result.error = errno;
            break;
        }
        Descriptor next(::openat(parent, level.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        // With O_PATH a link can open as itself: only a folder is taken.
        if (!next.isOpen() || ::fstat(next.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            // Saved before refusal_at's fstatat can change errno.
            const int error = errno;
            result.refusal = refusal_at(parent, level.c_str(), error);
            result.error = error;
            break;
        }
        result.folder = std::move(next);
        ++result.levels;
    }
    // Any refusal drops the folder, so no partly walked folder is returned; levels still tells how
    // far the walk got.
    if (result.refusal != FolderRefusal::None)
        result.folder = Descriptor();
    return result;
}

}  // namespace codec
