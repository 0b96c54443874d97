// Replacing a file only while its name holds the file that was read (a settings file).
#include "codec/files/guarded_write.h"

#include "codec/files/pending_file.h"
#include "codec/files/temporary_names.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace codec {

using namespace writing;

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
    // Whatever the swap brings out stands under a kept name from that moment, so a file that cannot
    // be put back is never left to a later sweep, whatever fails after.
    int error = file.take_kept_name();
    if (error != 0)
        return GuardedWrite::Failed;
    error = file.exchange(name);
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
        // What stood at the name has the kept name now.
        struct stat out {};
        if (::fstatat(folder, file.temporary().c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 ||
            !is_expected(out, expected)) {
            if (file.exchange(name, RenameStep::SwapBack) == 0)
                return GuardedWrite::NameChanged;
            file.keep();
            return GuardedWrite::NotPutBack;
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
    GuardedWrite named = GuardedWrite::Written;
    {
        PendingFile file(folder, name);
        int error = file.create(NewFileWay::Unnamed);
        if (error == 0)
            error = file.fill(stands ? &entry : nullptr, static_cast<mode_t>(withheld_permissions), FileSync::Synced,
                              pieces);
        if (error != 0)
            return GuardedWrite::Failed;
        named = name_if_unchanged(file, folder, name, expected);
        if (named == GuardedWrite::NameChanged || named == GuardedWrite::Failed)
            return named;
    }
    sync_folder(folder);
    return named;
}

}  // namespace codec
