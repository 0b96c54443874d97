// The one examination of a target: by path (through a link, the file it names) or as an entry of
// an open folder.
#include "codec/files/placement.h"

#include "codec/files/temporary_names.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace codec {

std::string followed_link(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

namespace writing {

namespace {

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

}  // namespace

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

}  // namespace writing

}  // namespace codec
