// Writing several files as one: each named in turn, what was replaced put back on a failure, and an
// old file that cannot be put back kept under a name no sweep takes.
#include "codec/files_write.h"

#include "codec/pending_file.h"
#include "codec/temporary_names.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace codec {

namespace writing {

namespace {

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

}  // namespace

std::string keep_old_file(int folder, const std::string& temporary, const std::string& name)
{
    std::string kept;
    const int error = give_fresh_name(name, kKeptMark, kept, [folder, &temporary](const char* kept_name) {
        return name_without_replacing(folder, temporary.c_str(), kept_name);
    });
    return error == 0 ? kept : temporary;
}

namespace {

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

}  // namespace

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

}  // namespace writing

using namespace writing;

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

}  // namespace codec
