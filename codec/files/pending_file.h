#pragma once
// A new file written beside its target, and the steps that name it. Shared by the writers only.

#include "codec/files/descriptor.h"
#include "codec/files/rename_hook.h"
#include "codec/files/write_basics.h"

#include <cerrno>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace codec::writing {

// Every byte of every piece to the descriptor, gathered into as few writes as the system takes: 0,
// or the errno of the write that failed.
int write_all(int descriptor, BytePieces pieces);

// Gives the file `from` the name `to` in one folder unless something stands there: 0, or errno
// (EEXIST: the name is taken).
int name_without_replacing(int folder, const char* from, const char* to);

// What the test hook makes of a renaming step: 0 to take it, else the errno it stands for.
int hooked(RenameStep step, std::string_view name);

// Makes the names given in the folder durable. Some file systems cannot sync a folder; the files
// themselves are on disk by then, so that is no failure.
void sync_folder(int folder);

inline bool cannot_swap(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Gives the new file open as `descriptor` its permissions: those of the user's own file that it
// replaces; in place of another user's file, that user's file again where this process may give it
// to them (root, or CAP_CHOWN): their owner, group and permission bits. Where it may not, the
// owner's bits of what open() gave it (0666 less the umask) and of the group's and others' only
// those both it and the old file have: another user's
// mode is that user's choice, and whoever could not read the old file cannot read the new one.
// Never set-user-ID, set-group-ID or sticky, which would let the new bytes run as the old file's
// owner or group; never the `withheld` bits. The replaced file's group where the system lets this
// user give it (a member of it, or root); where not, no group bits at all, rather than the old
// group's access handed to the user's own group, and others only what the old group had: the old
// group's members are others now. 0, or errno.
int give_permissions(int descriptor, const struct stat* old_file, mode_t withheld);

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
    ~PendingFile();

    // 0, or the errno of the failed step.
    int create(NewFileWay way);

    int descriptor() const { return written_; }
    int lock_descriptor() const { return lock_.get(); }

    // Closes the descriptor written through: 0, or the errno of the close.
    int finish_writing();

    // Gives the created file its permissions (as give_permissions gives them), its bytes (by
    // `write`, which takes the descriptor and gives 0 or errno), flushes them to disk when synced,
    // and closes it: 0, or the errno of the failed step.
    template <typename Write>
    int fill(const struct stat* old_file, mode_t withheld, FileSync sync, Write write)
    {
        int error = give_permissions(written_, old_file, withheld);
        if (error == 0)
            error = write(written_);
        if (error == 0 && sync == FileSync::Synced && ::fsync(written_) != 0)
            error = errno;
        if (error == 0)
            error = finish_writing();
        return error;
    }
    int fill(const struct stat* old_file, mode_t withheld, FileSync sync, BytePieces pieces)
    {
        return fill(old_file, withheld, sync, [pieces](int descriptor) { return write_all(descriptor, pieces); });
    }

    // Gives the file `name` unless something stands there: 0, or errno (EEXIST: taken).
    int name_without_replacing(const char* name);

    // Gives the file `name` by a rename in the folder, replacing the entry that stands there (the
    // entry itself: a link is replaced, never the file it names): 0, or errno.
    int replace(const char* name);

    // Gives the file a fresh kept name (name + kKeptMark + twelve letters or digits), which what it
    // is swapped with takes over: 0, or errno. Taken before the swap, so that an old file swapped
    // out never stands under a name a sweep takes, whatever fails after.
    int take_kept_name();

    // Swaps the file with the entry at `name` in one step: the file has the name, and the entry
    // that stood there (a file, or a link itself) has the file's temporary name, where it goes
    // with this object unless exchanged back. 0, or errno (ENOENT: nothing stands at the name;
    // EINVAL: the file system cannot swap).
    // `step` tells the test hook whether the file is swapped in or back.
    int exchange(const char* name, RenameStep step = RenameStep::Exchange);

    // The temporary name, which the file keeps, when this object goes, after keep().
    const std::string& temporary() const { return temporary_; }
    void keep() { temporary_.clear(); }

private:
    // A file without a name gets a temporary one: a rename needs a name to start from.
    int give_temporary_name();
    int adopt(int descriptor);
    int link_unnamed(const char* name) const;

    int folder_;
    std::string name_;
    int written_ = -1;
    Descriptor lock_;
    std::string temporary_;  // empty while the file has no name
};

}  // namespace codec::writing
