// Writing one file: the examination of its target, the new file written whole beside it, and its
// naming over the target.
#include "codec/atomic_write.h"

#include "codec/files_write.h"
#include "codec/pending_file.h"
#include "codec/temporary_names.h"

#include <cerrno>
#include <filesystem>
#include <memory>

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
        error = file->fill(place.old_file ? &*place.old_file : nullptr, place.withheld, sync, files[k].pieces);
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
    } else if (!name_together(places, pending, sync, result)) {
        return result;
    }
    pending.clear();  // the replaced files go with the temporary names
    if (sync == FileSync::Synced)
        for (const Placement& place : places)
            sync_folder(place.folder);
    result.written = true;
    result.failed = 0;
    result.failed_path.clear();
    return result;
}

}  // namespace writing

using namespace writing;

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

}  // namespace codec
