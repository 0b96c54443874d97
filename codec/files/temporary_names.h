#pragma once
// The names of the program's temporary files and of the old files it keeps, the sweep of what
// killed writes left, and the locks that keep a sweep off a file in use.

#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace codec {

// Marks the program's temporary files, which hold new bytes only: no user names a file so.
inline constexpr std::string_view kTemporaryMark = "~quorstel-part-";
// Marks an old file (or a copy of it) set aside while a write of several names its new files, and
// kept for the user where it cannot be put back: no sweep takes it.
inline constexpr std::string_view kKeptMark = "~quorstel-kept-";

// Removes from the folder open as `folder` the temporary files that writes killed part-way left:
// regular files of this user named base + kTemporaryMark + twelve letters or digits, for every base
// that `is_target` takes, that no running writer holds locked. Links, folders, pipes and devices,
// and files named otherwise, are never touched.
void remove_stale_temporaries(int folder, const std::function<bool(std::string_view base)>& is_target);

}  // namespace codec

// Shared by the writers only.
namespace codec::writing {

// The program's temporary files are named after the file they become (cut so that the whole stays
// a legal name) + kTemporaryMark + twelve letters or digits: a mark no user would choose. A writer
// holds a lock on its file from before the file has any name until it has its final one, so that a
// sweep, which removes only what it can lock, never takes a running writer's file.
inline constexpr std::size_t kSuffixLength = 12;

std::string_view temporary_base(std::string_view name);
// The name cut as temporary_base cuts it + `mark` + twelve random letters or digits.
std::string marked_name(std::string_view name, std::string_view mark);
std::string temporary_name(std::string_view name);
// The name a temporary file of the program stands for (cut as temporary_base cuts it), or nothing.
std::optional<std::string_view> base_of_temporary(std::string_view name);

// Gives a file a fresh name, after `name` with `mark` (by `give`, which takes the new name and
// never replaces anything there): 0 with the new name in `given`, or errno.
template <typename Give>
int give_fresh_name(std::string_view name, std::string_view mark, std::string& given, Give give)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = marked_name(name, mark);
        const int error = give(candidate.c_str());
        if (error == EEXIST)
            continue;
        if (error == 0)
            given = std::move(candidate);
        return error;
    }
    return EEXIST;
}

// Waits for the lock. A file system without locks gives none to the sweeps either, which then
// remove nothing, so the file is safe there unlocked.
void hold_lock(int descriptor);

bool same_file(const struct stat& a, const struct stat& b);

}  // namespace codec::writing
