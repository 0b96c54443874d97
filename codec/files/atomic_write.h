#pragma once
// The writer of one file: the one way the program writes a file by path, and a file new in an open
// folder. Prints nothing: the callers report in their own words.

#include "codec/files/write_basics.h"

#include <cstdint>
#include <span>
#include <string>

namespace codec {

// Only a regular file is replaced: a target that is (or a link that names) a pipe, socket or device
// is refused before anything is made (not_regular), a folder with EISDIR. The bytes go to a new
// file in the target's folder (a file without a name where the file system has such files, else
// one under a temporary name: the target's name + kTemporaryMark + twelve letters or digits), are
// flushed and fsync'ed, and the file is renamed over the target; then the folder is fsync'ed where
// it can be opened, so the new name survives a crash too. A symbolic link is followed: the file it
// names is replaced, the link stays. On any failure the new file goes and the target is as it was.
// The new file's permissions: the permission bits of the user's own file that it replaces (0777 of
// them: never set-user-ID, set-group-ID or sticky), or those of a new file (0666 less the umask) in
// place of none. In place of another user's file, where the process may give files away (root, or
// CAP_CHOWN), that user's file again, as editors write it: its owner, group and permission bits,
// given to the new file before it has the name. Where it may not, the owner's bits of a new file, and of the
// group's and others' bits of a new file only those the old file had: the new file is never
// readable by anyone who could not read the old one. It keeps the replaced file's group where the
// system lets the user give it (a member of that group, or root); where it does not, the new file
// has no group permission bits, so that they never go to a group that did not have them, and others
// (the old group's members among them now) only what the old group had too.
// The writer holds a lock (flock) on its new file from before the file has any name until it has
// the target's, and a synced write first removes the temporary files of the same target that no
// writer holds (what a write killed part-way left: regular files of this user, named exactly so),
// so that writes of one target at the same moment all succeed.
// Unsynced leaves out both fsyncs (the target is still the old file or the whole new one, but a
// crash may lose the new name): for the many small files of an export, which would otherwise wait
// on the disk once each. Once the call returns, the target is whole or as it was.
AtomicWriteResult write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                        FileSync sync = FileSync::Synced);
// `withheld_permissions` are permission bits the written file never gets, whatever the old file's
// mode or the umask (a settings file: group and others' write).
AtomicWriteResult write_file_atomically(const std::string& path, BytePieces pieces,
                                        FileSync sync = FileSync::Synced, unsigned withheld_permissions = 0);

// The file `name` (a plain name, no folder part) in the folder open as `folder` (which may be an
// O_PATH descriptor), unsynced: for the many files written into one output folder, whose path is
// not walked again for each, and which nothing already in the folder may send elsewhere. The bytes
// go to a file without a name in that folder (under a temporary name, locked as above, where the
// file system has no such files), which is given its name when whole, so that a write cut short
// never leaves a short file under the name. What stands at the name already is replaced only by a
// rename inside the folder: a regular file, or a symbolic link whatever it names (a file outside,
// nothing, a folder): the link itself goes, the file it names is never opened. The new file's
// permissions and group follow write_file_atomically's rule. A folder there is refused with EISDIR,
// a pipe, socket or device with not_regular; both with created false and nothing touched, for the
// caller to name in its message. Other failures: created true when the write or the naming failed,
// false when the folder refused the new file.
AtomicWriteResult write_new_file_in(int folder, const char* name, BytePieces pieces,
                                    NewFileWay way = NewFileWay::Unnamed);

}  // namespace codec
