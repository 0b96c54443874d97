// Writing several files as one: every target examined before anything is made, then written and
// named together.
#include "codec/files/files_write.h"

#include "codec/files/placement.h"
#include "codec/files/temporary_names.h"
#include "codec/files/write_together.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace codec {

namespace {

using namespace writing;

// The `k`th file of a write of several refuses the write when it would be one of the files before
// it: the second naming would replace the first's new file.
bool same_as_earlier(std::span<const Placement> places, std::size_t k, AtomicWriteResult& failure)
{
    struct stat folder {};
    if (::fstat(places[k].folder, &folder) != 0)
        return false;
    for (std::size_t earlier = 0; earlier < k; ++earlier) {
        struct stat other {};
        if (places[earlier].name == places[k].name && ::fstat(places[earlier].folder, &other) == 0 &&
            same_file(folder, other)) {
            failure.error = EINVAL;
            failure.same_file = true;
            return true;
        }
    }
    return false;
}

// A path up to the last "." of its last part (all of it when that part has none).
std::string_view stem_of(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) ? path.substr(0, dot)
                                                                                            : path;
}

// A file named as the first with another extension (its side file) goes beside the file the first
// is really written to, under that file's name: a link at the first's name takes it along.
std::string beside_first(const std::string& first, const std::string& first_target, const std::string& path)
{
    const std::string_view stem = stem_of(first);
    if (path.size() <= stem.size() || !path.starts_with(stem) || path[stem.size()] != '.' ||
        path.find('/', stem.size()) != std::string::npos)
        return path;
    return std::string(stem_of(first_target)) + path.substr(stem.size());
}
}  // namespace

using namespace writing;

FilesWriteResult write_files_atomically(std::span<const FileToWrite> files, FileSync sync)
{
    FilesWriteResult result;
    std::vector<Descriptor> folders(files.size());
    std::vector<Placement> places(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        result.failed = k;
        const std::string path =
            k == 0 ? files[k].path : beside_first(files.front().path, places.front().path, files[k].path);
        if (!examine_path(path, sync, folders[k], places[k], result.failure) ||
            same_as_earlier(places, k, result.failure)) {
            result.failed_path = places[k].path;
            return result;
        }
    }
    return write_together(places, files, sync);
}

FilesWriteResult write_new_files_in(int folder, std::span<const FileToWrite> files)
{
    FilesWriteResult result;
    std::vector<Placement> places(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        result.failed = k;
        result.failed_path = files[k].path;
        if (!examine_entry(folder, files[k].path, places[k], result.failure) ||
            same_as_earlier(places, k, result.failure))
            return result;
    }
    return write_together(places, files, FileSync::Unsynced);
}
}  // namespace codec
