#pragma once
// The writer of several files as one (a data file and its side file). Prints nothing: the callers
// report in their own words.

#include "codec/files/write_basics.h"

#include <span>

namespace codec {

// Each target is looked at first, and one the writer would refuse refuses the whole write before
// anything is made, as do two files that would be one; then every file is written whole to a new
// file beside its target, and only then are they given their names one after the other. Each is
// swapped in one step with the file (or link) it replaces, which then stands under the name the
// new file had: its name + kKeptMark + twelve letters or digits, given to the new file before the
// swap, so that nothing that can fail later (a folder turned read-only) leaves an old file under a
// name a sweep takes. Where the file system cannot swap two names, the old file is first given a
// second, kept name and the new one renamed over its name, so that the name never stands empty;
// where it gives the file no second name (another user's file, a file system without them), a copy
// of its bytes takes the kept name instead; and where even they cannot be read, the old file is
// moved aside under a kept name and the new one named after it. When a file cannot be written or
// named, what was named before it is put back: every target is as it was. An old file that cannot
// be put back is never removed: it stays under its kept name, given in `kept_aside`. Once every
// file has its name, the old ones go.
// A crash between the namings may leave new files beside old ones, an old file under its kept name
// (or a new one that was about to be swapped in), which no write removes: it may be the one copy of
// what the pair held. Where an old file can be neither given a second name nor read, a crash right
// after its move aside leaves that name empty, the old file under its kept name.

// By path, each target as write_file_atomically takes it (a link is followed; synced). The files
// after the first that are named as the first with another extension (its side files) are put
// beside the file the first is written to, under that file's name with their own extension, so
// that a link at the first one's name takes them along instead of splitting the pair.
FilesWriteResult write_files_atomically(std::span<const FileToWrite> files, FileSync sync = FileSync::Synced);
// In the folder open as `folder`, each name as write_new_file_in takes it (a link at the name is
// replaced itself; unsynced).
FilesWriteResult write_new_files_in(int folder, std::span<const FileToWrite> files);

}  // namespace codec
