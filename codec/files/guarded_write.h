#pragma once
// The writer of a settings file: replaced only while its name holds the file that was read.

#include "codec/files/write_basics.h"

#include <cstdint>
#include <optional>

namespace codec {

// What stat gives a file: the device and the inode, which tell one file from another.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
enum class GuardedWrite {
    Written,
    NameChanged,  // the name no longer holds `expected`: nothing was replaced
    Failed,       // the new file could not be made, written or named: the name is as it was
    NotPutBack,   // the name held another file, which could not be swapped back: the new file is at
                  // the name, the other kept beside it under a kKeptMark name
};
// The file `name` (a plain name) in the folder open as `folder`, replaced only while the name holds
// the regular file `expected` (nothing at all, when it has no value): for a file read and judged
// through that folder descriptor (a settings file), so that neither another folder put in the
// judged one's place nor another entry put at the name is written to. A link at the name is never
// followed and never `expected`. Synced as write_file_atomically; first removes what killed writes
// of that name left. The new file is swapped with the entry at the name in one step and swapped
// back when that entry was not `expected`; where the file system cannot swap, the entry is looked
// at just before a rename in the folder. The new file takes a kKeptMark name before the swap, so
// that what the swap brings out is never left to a sweep. Permissions as write_file_atomically gives them, never
// the `withheld_permissions`. The rename hook for tests is asked before the swap (Exchange).
GuardedWrite write_file_in_if_unchanged(int folder, const char* name, BytePieces pieces,
                                        std::optional<FileIdentity> expected, unsigned withheld_permissions);

}  // namespace codec
