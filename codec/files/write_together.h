#pragma once
// The new files of a write made beside their targets, and their naming: one over its target, or
// several as one. Shared by the writers only.

#include "codec/files/pending_file.h"
#include "codec/files/placement.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace codec::writing {

// Writes each file whole beside its target, then gives them their names: one file by a rename over
// its target (the target is the old file or the new one at every moment), several together.
FilesWriteResult write_together(std::span<const Placement> places, std::span<const FileToWrite> files,
                                FileSync sync);

// Gives the new files their names one after the other: each swapped with what stands at its name,
// the old file taking the new one's kept name; where the file system cannot swap, renamed over it
// once the old one has a second, kept name (or a copy of its bytes has one), so that the name holds
// the old file or the new one at every moment; and where the old file can have neither, named
// after the old one is moved aside under a kept name. True when all have their names and the old
// ones are gone; else what was replaced is put back, and false with the failure in `result`.
bool name_together(std::span<const Placement> places, std::vector<std::unique_ptr<PendingFile>>& pending,
                   FileSync sync, FilesWriteResult& result);

}  // namespace codec::writing
