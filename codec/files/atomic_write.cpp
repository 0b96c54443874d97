// Writing one file: by path, or new in an open folder.
#include "codec/files/atomic_write.h"

#include "codec/files/pending_file.h"
#include "codec/files/placement.h"
#include "codec/files/write_together.h"

#include <cerrno>

namespace codec {

using namespace writing;

// Wraps the one buffer as a single piece so the pieces overload does the work, with no withheld
// permission bits.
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
    // Set only once the new file exists, so a refusal from create reports created false and later
    // failures report true.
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
    // Only a clash with an existing entry leads to examining it; the first attempt never replaces
    // anything.
    if (named == EEXIST) {
        Placement place;
        // examine_entry fills result itself when it refuses, such as a folder or a non-regular
        // file standing at the name.
        if (!examine_entry(folder, name, place, result))
            return result;
        // The old file's owner, group and permission bits, if there is one, go to the new file
        // through its lock descriptor before it takes the name.
        if (const int error = give_permissions(file.lock_descriptor(), place.old_file ? &*place.old_file : nullptr, 0);
            error != 0) {
            result.error = error;
            return result;
        }
        // The replace outcome then goes through the same check as a plain naming.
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
    // Stored on the placement so that write_together applies the withheld bits when it sets the
    // new file's permissions.
    place.withheld = static_cast<mode_t>(withheld_permissions);
    const FileToWrite file{path, pieces};
    const FilesWriteResult written = write_together(std::span(&place, 1), std::span(&file, 1), sync);
    // The failure carries its own created and written flags.
    if (!written.written)
        return written.failure;
    result.created = true;
    result.written = true;
    return result;
}

}  // namespace codec
