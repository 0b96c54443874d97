#pragma once
// Folders inside an output tree, made and entered by descriptor one level at a time from a folder
// already open (the output folder the user chose), so that what is on disk cannot send a write
// elsewhere: a symbolic link is never followed, and a link or a file where a folder should be is
// refused, not replaced. The identity of an open entry (device and inode) compares entries
// themselves, whatever names or links lead to them.

#include "codec/files/descriptor.h"

#include <cstddef>
#include <string_view>

#include <sys/types.h>

namespace codec {

struct EntryIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const EntryIdentity&) const = default;
};
// Of the entry open as `descriptor`; false when it cannot be examined.
bool entry_identity(int descriptor, EntryIdentity& identity);
// Of the entry `name` in the folder open as `folder` (AT_FDCWD for the working folder; any folder
// for an absolute name): a symbolic link itself, or what it names when `follow_link` is set; false
// when nothing there can be examined.
bool entry_identity_at(int folder, const char* name, EntryIdentity& identity, bool follow_link = false);

enum class FolderRefusal {
    None,
    Link,       // a symbolic link stands where a folder should be
    NotFolder,  // a file, pipe, socket or device stands there
    Missing,    // nothing there (and not asked to make it)
    BadName,    // an empty, "." or ".." level: it would not name a folder below
    Failed,     // the system refused (error tells why)
};

struct FolderOpen {
    Descriptor folder;  // open when refusal is None
    FolderRefusal refusal = FolderRefusal::None;
    int error = 0;               // errno of the failed step, for Failed
    std::size_t levels = 0;      // levels of `relative` entered; on a refusal, the refused level's index
    bool made = false;           // the last level was made by this call (so it holds nothing yet)
};

// The folder `relative` ("/"-separated levels; empty: `root` itself) under the folder open as
// `root`, each missing level made when `make` is set. The result is opened O_PATH, for the *at calls.
FolderOpen open_folder_beneath(int root, std::string_view relative, bool make);

}  // namespace codec
