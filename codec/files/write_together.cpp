// The new files of a write written beside their targets and named: one by a rename over its
// target; several each in turn, what was replaced put back on a failure, and an old file that
// cannot be put back kept under a name no sweep takes.
#include "codec/files/write_together.h"

#include "codec/files/temporary_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace codec::writing {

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

namespace {

// Moves the entry at `name` aside under a fresh kept name (into `aside`): 0, or errno. The name is
// empty until the new file takes it.
int move_aside(int folder, const std::string& name, std::string& aside)
{
    if (const int error = hooked(RenameStep::MoveAside, name); error != 0)
        return error;
    return give_fresh_name(name, kKeptMark, aside, [folder, &name](const char* kept) {
        return name_without_replacing(folder, name.c_str(), kept);
    });
}

// Gives the entry at `name` a second name, a fresh kept one (into `aside`), leaving it at its own
// name until the new file is renamed over it: 0, or errno (ENOENT: nothing stands there).
int link_aside(int folder, const std::string& name, std::string& aside)
{
    if (const int error = hooked(RenameStep::LinkAside, name); error != 0)
        return error;
    return give_fresh_name(name, kKeptMark, aside, [folder, &name](const char* kept) {
        return ::linkat(folder, name.c_str(), folder, kept, 0) == 0 ? 0 : errno;
    });
}

// The file system (or its rules for another user's file) gives no second name to a file.
bool cannot_link(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

// Copies `size` bytes from where `from` stands to where `to` stands: 0, or errno (EIO: the file
// ended sooner).
int copy_bytes(int from, int to, off_t size)
{
    off_t done = 0;
    bool in_kernel = true;  // until the file systems refuse a copy between them
    std::vector<std::uint8_t> buffer;
    while (done < size) {
        const auto wanted = static_cast<std::size_t>(std::min<off_t>(size - done, off_t{1} << 20));
        ssize_t copied = 0;
        if (in_kernel) {
            copied = ::copy_file_range(from, nullptr, to, nullptr, wanted, 0);
            if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                in_kernel = false;
                continue;
            }
        } else {
            buffer.resize(wanted);
            copied = ::read(from, buffer.data(), wanted);
            if (copied > 0) {
                const std::span<const std::uint8_t> piece[] = {
                    std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(copied))};
                if (const int error = write_all(to, piece); error != 0)
                    return error;
            }
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0)
            return copied < 0 ? errno : EIO;
        done += copied;
    }
    return 0;
}

// Gives the bytes of the regular file at `name` to a new file under a fresh kept name (into
// `aside`), for an old file that cannot have a second name: it stays at its name until the new file
// is renamed over it, and its copy is what is put back. Never more open than the old file (its
// permission bits at most, no group bits where its group cannot be given). 0, or errno (ENOENT:
// nothing stands there); a copy cut short goes.
int copy_aside(const Placement& place, FileSync sync, std::string& aside)
{
    if (const int error = hooked(RenameStep::CopyAside, place.name); error != 0)
        return error;
    const Descriptor old(
        ::openat(place.folder, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!old.isOpen() || ::fstat(old.get(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    PendingFile copy(place.folder, place.name);
    int error = copy.create(NewFileWay::Unnamed);
    if (error == 0)
        error = copy.fill(&status, ~status.st_mode & 0777, sync, [&old, &status](int descriptor) {
            return copy_bytes(old.get(), descriptor, status.st_size);
        });
    if (error == 0)
        error = copy.take_kept_name();
    if (error != 0)
        return error;
    aside = copy.temporary();
    copy.keep();
    return 0;
}

// Removes the entry `entry` of the folder (a new file, or an old one's second name or copy).
void remove_entry(int folder, const std::string& name, const std::string& entry)
{
    if (hooked(RenameStep::Remove, name) == 0)
        ::unlinkat(folder, entry.c_str(), 0);
}

// How one file of several got its name, and so how what stood there is put back.
struct Naming {
    enum class How { Swapped, New, Linked, MovedAside };
    How how = How::New;
    bool named = false;  // the new file has its name
    std::string aside;   // Linked (a second name, or a copy), MovedAside: the old file's kept name
};

// Puts back what the first `count` files replaced, the last first. Every step is checked: an old
// file that cannot be put back stays under its kept name, recorded in the result.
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
                remove_entry(place.folder, place.name, place.name);
            break;
        case Naming::How::Linked:
            // Not named: the old file has its name still, and the second name (or the copy) goes.
            if (!naming.named) {
                if (!naming.aside.empty())
                    remove_entry(place.folder, place.name, naming.aside);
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
            result.kept_aside.push_back({k, place.path, place.beside(kept)});
    }
}

}  // namespace

bool name_together(std::span<const Placement> places, std::vector<std::unique_ptr<PendingFile>>& pending,
                   FileSync sync, FilesWriteResult& result)
{
    std::vector<Naming> namings(places.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
        const Placement& place = places[k];
        Naming& naming = namings[k];
        const char* name = place.name.c_str();
        naming.how = Naming::How::Swapped;
        int error = pending[k]->take_kept_name();
        if (error == 0)
            error = pending[k]->exchange(name);
        if (cannot_swap(error)) {
            naming.how = Naming::How::Linked;
            error = link_aside(place.folder, place.name, naming.aside);
            if (cannot_link(error)) {
                error = copy_aside(place, sync, naming.aside);
                // Bytes that cannot be read (or copied): the old file itself goes aside.
                if (error != 0 && error != ENOENT) {
                    naming.how = Naming::How::MovedAside;
                    error = move_aside(place.folder, place.name, naming.aside);
                }
            }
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
            remove_entry(places[k].folder, places[k].name, namings[k].aside);
    return true;
}

}  // namespace codec::writing
