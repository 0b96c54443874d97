#pragma once
// Where each file of a write goes, as the one examination of its target finds it. Shared by the
// writers only.

#include "codec/files/descriptor.h"
#include "codec/files/write_basics.h"

#include <optional>
#include <span>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace codec::writing {

// Where one file of a write goes, as its examination found it: the folder, the name there, the
// regular file it replaces, and the path of the file really written (for messages).
struct Placement {
    int folder = -1;
    std::string folder_path;  // by path: the folder's path; in an open folder: empty
    std::string name;
    std::string path;         // by path: the target, a link followed; in an open folder: the name
    std::optional<struct stat> old_file;
    mode_t withheld = 0;

    // Another entry of the same folder, as `path` gives this one.
    std::string beside(const std::string& entry) const
    {
        if (folder_path.empty() || folder_path == ".")
            return entry;
        return folder_path == "/" ? "/" + entry : folder_path + "/" + entry;
    }
};

// The one examination of a target given by path: through a link, the file it names; only a regular
// file, or nothing, may stand there; its folder is opened (into `folder`). A synced write first
// sweeps what killed writes of that target left. False with the refusal in `failure`.
bool examine_path(const std::string& path, FileSync sync, Descriptor& folder, Placement& place,
                  AtomicWriteResult& failure);
// The one examination of a name in an open folder: the entry itself, never what a link there
// names; a folder, pipe, socket or device refuses it. False with the refusal in `failure`.
bool examine_entry(int folder, const std::string& name, Placement& place, AtomicWriteResult& failure);

}  // namespace codec::writing
