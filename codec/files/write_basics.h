#pragma once
// What every writer shares: the bytes of a file in pieces, whether the disk is waited on, what a
// write gives back, and the file a write to a path replaces.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace codec {

struct AtomicWriteResult {
    bool written = false;
    bool created = false;      // the new file could be made (false: the folder or the target refused it)
    int error = 0;             // errno of the step that failed
    bool not_regular = false;  // the target is a pipe, socket or device: refused, nothing made
    bool same_file = false;    // a write of several: this file would be another of them; refused, nothing made
};
enum class FileSync { Synced, Unsynced };
// The file's bytes in pieces, one after the other (written with gathered writes, not joined).
using BytePieces = std::span<const std::span<const std::uint8_t>>;

// How a file new in an open folder is made: a file without a name where the file system has such
// files, else one under a temporary name. TemporaryName takes the second way even where files
// without a name exist (for its tests).
enum class NewFileWay { Unnamed, TemporaryName };

// One file of a write of several.
struct FileToWrite {
    std::string path;  // write_files_atomically: a path; write_new_files_in: a plain name
    BytePieces pieces;
};
struct KeptAside {
    std::size_t file = 0;  // which file's old one
    std::string path;      // where it stood (the path written; in a folder, the name)
    std::string kept_as;   // where it is now (a path; in a folder, the name)
};
// `failed` is the file the failure concerns (its index), `failed_path` the file really written for
// it, `failure` what the single writer would give for it.
struct FilesWriteResult {
    bool written = false;
    std::size_t failed = 0;
    std::string failed_path;
    AtomicWriteResult failure;
    std::vector<KeptAside> kept_aside;
};

// The file a symbolic link at `path` names (`path` itself when it is no link, or names nothing that
// exists): what a write to `path` replaces, and where a pair written there puts its side file.
std::string followed_link(const std::string& path);

}  // namespace codec
