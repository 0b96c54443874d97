#include "codec/files/descriptor.h"
#include "codec/files/files_write.h"
#include "codec/files/guarded_write.h"
#include "codec/files/rename_hook.h"
#include "codec/files/temporary_names.h"

#include "tests/codec/files/file_writing_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using file_writing_test::FileSizeLimit;
using file_writing_test::mode_of;
using file_writing_test::names_in;

// A bind mount of `source` over `target` for the life of the object (root only): a name that
// cannot be renamed over or swapped (EBUSY) once the check before writing has passed it.
class BindMount {
public:
    BindMount(const std::filesystem::path& source, const std::filesystem::path& target) : target_(target)
    {
        mounted_ = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount()
    {
        if (mounted_)
            ::umount2(target_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path target_;
    bool mounted_ = false;
};

// Writes a.bin and a.txt in `folder` as one, by path or into the open folder; `limited`: the disk
// fills after 4096 bytes of a file.
codec::FilesWriteResult write_pair(bool by_path, const std::filesystem::path& folder, std::span<const std::uint8_t> data,
                                   std::span<const std::uint8_t> side, bool limited)
{
    const std::span<const std::uint8_t> data_piece[] = {data};
    const std::span<const std::uint8_t> side_piece[] = {side};
    std::optional<FileSizeLimit> limit;
    if (limited)
        limit.emplace(4096);
    if (by_path) {
        const codec::FileToWrite files[] = {{(folder / "a.bin").string(), data_piece},
                                            {(folder / "a.txt").string(), side_piece}};
        return codec::write_files_atomically(files);
    }
    const codec::Descriptor open_folder(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const codec::FileToWrite files[] = {{"a.bin", data_piece}, {"a.txt", side_piece}};
    return codec::write_new_files_in(open_folder.get(), files);
}

// A data file and its side file, by path and in an open folder: both replaced, or, when the side
// file cannot be written or named, both old files as they were, byte for byte, the failure naming
// the side file, and no temporary file left.
TEST(AtomicWriter, TwoFilesAreWrittenAsOneOrNotAtAll)
{
    test_support::TempDir dir;
    const std::vector<std::uint8_t> old_data{'o', 'l', 'd', 'b'};
    const std::vector<std::uint8_t> old_side{'o', 'l', 'd', 't'};
    const std::vector<std::uint8_t> data{'n', 'e', 'w'};
    const std::vector<std::uint8_t> large(64 * 1024, 0xA5);
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& side)> place;  // what stands at the side file's name
        const std::vector<std::uint8_t>* side;
        bool limited;      // the disk fills part-way (only room for the data file)
        bool bind;         // the side file's name cannot be replaced once checked
        bool not_regular;
        int error;
    };
    const std::vector<Case> cases = {
        {"both replaced", [&](const auto& side) { test_support::write_file(side, old_side); }, &data, false, false, false, 0},
        {"a FIFO at the side file's name",
         [](const auto& side) { ASSERT_TRUE(test_support::make_special_file(side, test_support::SpecialFile::Fifo)); },
         &data, false, false, true, EEXIST},
        {"a folder at the side file's name", [](const auto& side) { std::filesystem::create_directory(side); }, &data,
         false, false, false, EISDIR},
        {"the disk fills while the side file is written",
         [&](const auto& side) { test_support::write_file(side, old_side); }, &large, true, false, false, EFBIG},
        {"the side file cannot be named",
         [&](const auto& side) { test_support::write_file(side, old_side); }, &data, false, true, false, EBUSY},
    };
    for (const bool by_path : {true, false}) {
        SCOPED_TRACE(by_path ? "by path" : "in an open folder");
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            const auto folder = dir.path() / ((by_path ? "path-" : "open-") + std::string(test.name));
            std::filesystem::create_directory(folder);
            test_support::write_file(folder / "a.bin", old_data);
            test.place(folder / "a.txt");
            std::optional<BindMount> bound;
            if (test.bind) {
                test_support::write_file(dir.path() / "source", old_side);
                bound.emplace(dir.path() / "source", folder / "a.txt");
                if (!bound->mounted()) {
                    std::cout << "skipped: a bind mount (root, mount rights) is needed to fail the second naming\n";
                    continue;
                }
            }
            const codec::FilesWriteResult result = write_pair(by_path, folder, data, *test.side, test.limited);
            const std::vector<std::string> names = names_in(folder);
            EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "a.txt"})) << "no temporary file left";
            if (test.error == 0) {
                EXPECT_TRUE(result.written);
                EXPECT_EQ(test_support::read_file(folder / "a.bin"), data);
                EXPECT_EQ(test_support::read_file(folder / "a.txt"), data);
                continue;
            }
            EXPECT_FALSE(result.written);
            EXPECT_EQ(result.failed, 1u) << "the side file";
            EXPECT_EQ(result.failure.error, test.error);
            EXPECT_EQ(result.failure.not_regular, test.not_regular);
            EXPECT_EQ(test_support::read_file(folder / "a.bin"), old_data);
            if (std::filesystem::is_regular_file(folder / "a.txt")) {
                EXPECT_EQ(test_support::read_file(folder / "a.txt"), old_side);
            }
        }
    }
}

// Sets the writers' renaming hook for the life of the object.
class RenameHook {
public:
    explicit RenameHook(std::function<int(codec::RenameStep, std::string_view)> hook)
    {
        codec::set_rename_hook_for_tests(std::move(hook));
    }
    ~RenameHook() { codec::set_rename_hook_for_tests({}); }
    RenameHook(const RenameHook&) = delete;
    RenameHook& operator=(const RenameHook&) = delete;
};

// What the file system (and the old files) allow for a pair's naming: swapping two names, else a
// second name for the old file, else a copy of its bytes, else only moving it aside.
enum class Way { Swap, Link, Copy, Move };

// The errno the hook gives a step that `way` does not allow (0: allowed).
int refused_by(Way way, codec::RenameStep step)
{
    using Step = codec::RenameStep;
    if (step == Step::Exchange && way != Way::Swap)
        return EINVAL;
    if (step == Step::LinkAside && (way == Way::Copy || way == Way::Move))
        return EPERM;
    if (step == Step::CopyAside && way == Way::Move)
        return EACCES;
    return 0;
}

// The old data file a failed pair write kept, as its result gives it: in the folder, under a name
// that no sweep takes.
std::filesystem::path kept_data_file(const codec::FilesWriteResult& result, bool by_path,
                                     const std::filesystem::path& folder)
{
    EXPECT_EQ(result.kept_aside.size(), 1u);
    if (result.kept_aside.empty())
        return {};
    const codec::KeptAside& kept = result.kept_aside.front();
    EXPECT_EQ(kept.file, 0u);
    EXPECT_EQ(kept.path, by_path ? (folder / "a.bin").string() : "a.bin");
    const std::filesystem::path kept_as = by_path ? std::filesystem::path(kept.kept_as) : folder / kept.kept_as;
    EXPECT_EQ(kept_as.parent_path(), folder);
    EXPECT_TRUE(kept_as.filename().string().starts_with("a.bin" + std::string(codec::kKeptMark)))
        << "a name no sweep takes: " << kept_as;
    return kept_as;
}

// A data file and its side file where the file system cannot swap two names (every exchange
// refused, as on exFAT sticks and many network and FUSE mounts), with and without second names for
// a file (none for another user's file under protected_hardlinks), with old files that can be read
// and without, and where it can swap: the pair is written, or both old files are as they were.
// Each name holds its old file or its new one before every step, save where an old file can have
// no second name and cannot be read: then it is moved aside first. When putting an old file back
// fails too, that file (or its copy) is never removed: it is kept under a name of its own that the
// result gives, and the side file is the old one.
TEST(AtomicWriter, TwoFilesWhereNamesCannotBeSwappedOrAnOldFileCannotBePutBack)
{
    using Step = codec::RenameStep;
    test_support::TempDir dir;
    const std::vector<std::uint8_t> old_data{'o', 'l', 'd', 'b'};
    const std::vector<std::uint8_t> old_side{'o', 'l', 'd', 't'};
    const std::vector<std::uint8_t> data{'n', 'e', 'w', 'b'};
    const std::vector<std::uint8_t> side{'n', 'e', 'w', 't'};
    const std::vector<std::uint8_t> large(64 * 1024, 0xA5);
    struct Case {
        const char* name;
        Way way;
        std::optional<Step> side_fails;  // the step that fails for the side file
        std::optional<Step> data_fails;  // and for the data file
        bool limited;                    // the disk fills while the side file is written
        bool data_kept_aside;            // the old data file is kept under a name of its own
    };
    const Case cases[] = {
        {"cannot swap: both replaced", Way::Link, {}, {}, false, false},
        {"cannot swap: the disk fills while the side file is written", Way::Link, {}, {}, true, false},
        {"cannot swap: the old side file cannot be given a second name", Way::Link, Step::LinkAside, {}, false, false},
        {"cannot swap: the side file cannot be named", Way::Link, Step::Name, {}, false, false},
        {"cannot swap: the side file cannot be named nor the old data file put back", Way::Link, Step::Name,
         Step::PutBack, false, true},
        {"cannot swap nor link: both replaced", Way::Copy, {}, {}, false, false},
        {"cannot swap nor link: the side file cannot be named", Way::Copy, Step::Name, {}, false, false},
        {"cannot swap nor link: the side file cannot be named nor the old data file put back", Way::Copy, Step::Name,
         Step::PutBack, false, true},
        {"cannot swap, link nor read: both replaced", Way::Move, {}, {}, false, false},
        {"cannot swap, link nor read: the old side file cannot be moved aside", Way::Move, Step::MoveAside, {}, false,
         false},
        {"cannot swap, link nor read: the side file cannot be named", Way::Move, Step::Name, {}, false, false},
        {"cannot swap, link nor read: the side file cannot be named nor the old data file put back", Way::Move,
         Step::Name, Step::PutBack, false, true},
        {"swaps: both replaced", Way::Swap, {}, {}, false, false},
        {"swaps: the side file cannot be swapped in", Way::Swap, Step::Exchange, {}, false, false},
        {"swaps: the side file cannot be swapped in nor the old data file swapped back", Way::Swap, Step::Exchange,
         Step::SwapBack, false, true},
    };
    const mode_t mask = umask(022);
    int row = 0;
    for (const bool by_path : {true, false}) {
        SCOPED_TRACE(by_path ? "by path" : "in an open folder");
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            const auto folder = dir.path() / ("f" + std::to_string(row++));
            std::filesystem::create_directory(folder);
            test_support::write_file(folder / "a.bin", old_data);
            test_support::write_file(folder / "a.txt", old_side);
            chmod((folder / "a.bin").c_str(), 0640);
            if (geteuid() == 0) {  // another user's file, as under protected_hardlinks
                EXPECT_EQ(chown((folder / "a.bin").c_str(), 65534, 65534), 0);
            }
            // Before each step: which names stood empty, or held anything but their old or new file.
            std::vector<std::string> empty_names;
            std::vector<std::string> mixed_names;
            const RenameHook hook([&](Step step, std::string_view name) {
                for (const auto& [file, before, after] : {std::tuple{"a.bin", &old_data, &data}, {"a.txt", &old_side, &side}}) {
                    if (!std::filesystem::exists(folder / file)) {
                        empty_names.emplace_back(file);
                    } else if (const auto held = test_support::read_file(folder / file); held != *before && held != *after) {
                        mixed_names.emplace_back(file);
                    }
                }
                if (name == "a.txt" && test.side_fails == step)
                    return EBUSY;
                if (name == "a.bin" && test.data_fails == step)
                    return EIO;
                return refused_by(test.way, step);
            });
            const codec::FilesWriteResult result =
                write_pair(by_path, folder, data, test.limited ? large : side, test.limited);
            EXPECT_TRUE(mixed_names.empty());
            if (test.way != Way::Move || test.limited) {
                EXPECT_TRUE(empty_names.empty()) << "a name stood empty: " << empty_names.front();
            } else {
                EXPECT_FALSE(empty_names.empty()) << "moved aside: the data file's name is empty until it is named";
            }
            std::vector<std::string> expected_names = {"a.bin", "a.txt"};
            if (!test.side_fails && !test.limited) {
                EXPECT_TRUE(result.written);
                EXPECT_EQ(test_support::read_file(folder / "a.bin"), data);
                EXPECT_EQ(test_support::read_file(folder / "a.txt"), side);
                EXPECT_EQ(names_in(folder), expected_names) << "no old file or temporary left";
                continue;
            }
            EXPECT_FALSE(result.written);
            EXPECT_EQ(result.failed, 1u) << "the side file";
            EXPECT_TRUE(result.failed_path.ends_with("a.txt")) << result.failed_path;
            EXPECT_EQ(test_support::read_file(folder / "a.txt"), old_side);
            if (!test.data_kept_aside) {
                EXPECT_TRUE(result.kept_aside.empty());
                EXPECT_EQ(test_support::read_file(folder / "a.bin"), old_data);
                EXPECT_EQ(mode_of(folder / "a.bin"), 0640u) << "put back (or its copy) no more open than it was";
                EXPECT_EQ(names_in(folder), expected_names) << "no temporary left";
                continue;
            }
            const std::filesystem::path kept_as = kept_data_file(result, by_path, folder);
            EXPECT_EQ(test_support::read_file(kept_as), old_data) << "the old data file, never removed";
            EXPECT_EQ(mode_of(kept_as), 0640u) << "kept (or its copy) no more open than it was";
            expected_names.push_back(kept_as.filename().string());
            std::sort(expected_names.begin(), expected_names.end());
            EXPECT_EQ(names_in(folder), expected_names);
        }
    }
    umask(mask);
}

// A folder made immutable (root, on file systems with the flag: ext4, XFS, Btrfs) refuses every
// renaming, link, removal and creation in it; the files in it can still be written. Cleared when
// the object goes.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const std::filesystem::path& folder)
        : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~ImmutableFolder() { set(false); }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool can_be_made_immutable() { return set(true) && set(false); }
    bool set(bool immutable)
    {
        int flags = 0;
        if (!folder_.isOpen() || ::ioctl(folder_.get(), FS_IOC_GETFLAGS, &flags) != 0)
            return false;
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        return ::ioctl(folder_.get(), FS_IOC_SETFLAGS, &flags) == 0;
    }

private:
    codec::Descriptor folder_;
};

// The file system turns read-only while a pair is named, just before the side file's naming (as
// one remounted read-only after an I/O error does): the data file is new already, and neither
// putting its old file back nor any other renaming, linking, removal or creation can be done. The
// old data file is in the result under a name no later save takes, whether the names were swapped,
// the old file had a second name, a copy or was moved aside; later saves of that name leave it. A
// folder that refuses kept names from the start refuses the write before anything is replaced.
// Emulated with the hook, and (as root, where the file system has the flag) with a folder made
// immutable: a mount cannot be made read-only by hand while the writer holds its new files open for
// writing (EBUSY), as the kernel's own remount after an I/O error can.
TEST(AtomicWriter, AnOldFileTheResultNamesAsKeptOutlivesAReadOnlyMomentAndLaterSaves)
{
    using Step = codec::RenameStep;
    test_support::TempDir dir;
    // Large enough that a copy of it takes several steps.
    std::vector<std::uint8_t> old_data(1024 * 1024 + 17);
    for (std::size_t k = 0; k < old_data.size(); ++k)
        old_data[k] = static_cast<std::uint8_t>(k * 7 + k / 4096);
    const std::vector<std::uint8_t> old_side{'o', 'l', 'd', 't'};
    const std::vector<std::uint8_t> data{'n', 'e', 'w', 'b'};
    const std::vector<std::uint8_t> side{'n', 'e', 'w', 't'};
    const bool can_freeze = ImmutableFolder(dir.path()).can_be_made_immutable();
    if (!can_freeze)
        std::cout << "skipped in part: an immutable folder needs root and a file system with the flag\n";
    int row = 0;
    for (const bool immutable : {false, true}) {
        if (immutable && !can_freeze)
            break;
        for (const bool by_path : {true, false}) {
            for (const Way way : {Way::Swap, Way::Link, Way::Copy, Way::Move}) {
                SCOPED_TRACE(std::string(immutable ? "an immutable folder" : "emulated") +
                             (by_path ? ", by path" : ", in an open folder") + ", way " +
                             std::to_string(static_cast<int>(way)));
                const auto folder = dir.path() / ("r" + std::to_string(row++));
                std::filesystem::create_directory(folder);
                test_support::write_file(folder / "a.bin", old_data);
                test_support::write_file(folder / "a.txt", old_side);
                ImmutableFolder frozen_folder(folder);
                bool frozen = false;
                {
                    const RenameHook hook([&](Step step, std::string_view name) {
                        if (!frozen && name == "a.txt") {
                            frozen = true;
                            if (immutable) {
                                EXPECT_TRUE(frozen_folder.set(true));
                            }
                        }
                        if (frozen && !immutable)
                            return EROFS;
                        return refused_by(way, step);
                    });
                    const codec::FilesWriteResult result = write_pair(by_path, folder, data, side, false);
                    frozen_folder.set(false);
                    EXPECT_TRUE(frozen);
                    EXPECT_FALSE(result.written);
                    EXPECT_EQ(result.failed, 1u);
                    EXPECT_EQ(result.failure.error, immutable ? EPERM : EROFS);
                    EXPECT_EQ(test_support::read_file(folder / "a.txt"), old_side);
                    const std::filesystem::path kept_as = kept_data_file(result, by_path, folder);
                    EXPECT_EQ(test_support::read_file(kept_as), old_data);
                }
                const std::vector<std::string> names = names_in(folder);
                ASSERT_EQ(names.size(), 3u);
                const std::filesystem::path kept_as = folder / names[1];
                ASSERT_TRUE(names[1].starts_with("a.bin" + std::string(codec::kKeptMark))) << names[1];
                // A later save that fails, then one that succeeds (by path: it sweeps what killed
                // saves of these names left).
                {
                    const RenameHook hook([](Step step, std::string_view name) {
                        return name == "a.txt" && step == Step::Exchange ? EBUSY : 0;
                    });
                    EXPECT_FALSE(write_pair(by_path, folder, data, side, false).written);
                }
                EXPECT_TRUE(write_pair(true, folder, data, side, false).written);
                EXPECT_EQ(test_support::read_file(kept_as), old_data) << "the kept file stays";
                EXPECT_EQ(names_in(folder), names) << "nothing left beside the pair and the kept file";
            }
        }
    }

    // Kept names refused from the start: nothing is replaced, nothing is left.
    const auto folder = dir.path() / "refused";
    std::filesystem::create_directory(folder);
    test_support::write_file(folder / "a.bin", old_data);
    test_support::write_file(folder / "a.txt", old_side);
    const RenameHook hook([](Step step, std::string_view) { return step == Step::KeepName ? EACCES : 0; });
    const codec::FilesWriteResult result = write_pair(true, folder, data, side, false);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_TRUE(result.kept_aside.empty());
    EXPECT_EQ(test_support::read_file(folder / "a.bin"), old_data);
    EXPECT_EQ(test_support::read_file(folder / "a.txt"), old_side);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"a.bin", "a.txt"}));
}

// A settings file that another file took the place of at the last moment, where the swap back
// fails as the folder turns read-only: the other file is kept under a name no later write takes
// (the settings writer's sweep included). Emulated with the hook, and (as root, where the file
// system has the flag) with a folder made immutable just before the swap back.
TEST(AtomicWriter, AFileTheGuardedWriteCannotPutBackOutlivesLaterWrites)
{
    using Step = codec::RenameStep;
    test_support::TempDir dir;
    const std::vector<std::uint8_t> read{'r', 'e', 'a', 'd'};
    const std::vector<std::uint8_t> other{'o', 't', 'h', 'e', 'r'};
    const std::vector<std::uint8_t> written{'n', 'e', 'w'};
    const std::span<const std::uint8_t> piece(written);
    const codec::BytePieces pieces(&piece, 1);
    const bool can_freeze = ImmutableFolder(dir.path()).can_be_made_immutable();
    for (const bool immutable : {false, true}) {
        if (immutable && !can_freeze)
            break;
        SCOPED_TRACE(immutable ? "an immutable folder" : "emulated");
        const auto folder = dir.path() / (immutable ? "frozen" : "emulated");
        std::filesystem::create_directory(folder);
        test_support::write_file(folder / "s.ini", read);
        const codec::Descriptor open_folder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat entry {};
        ASSERT_EQ(::fstatat(open_folder.get(), "s.ini", &entry, AT_SYMLINK_NOFOLLOW), 0);
        const codec::FileIdentity expected{static_cast<std::uint64_t>(entry.st_dev),
                                           static_cast<std::uint64_t>(entry.st_ino)};
        // Held open, so that its number is not given to the other file.
        const codec::Descriptor held(::open((folder / "s.ini").c_str(), O_RDONLY | O_CLOEXEC));
        ImmutableFolder frozen_folder(folder);
        {
            bool swapped_in = false;
            bool frozen = false;
            const RenameHook hook([&](Step step, std::string_view) {
                if (step == Step::Exchange && !swapped_in) {
                    swapped_in = true;
                    test_support::write_file(folder / "s.new", other);
                    std::filesystem::rename(folder / "s.new", folder / "s.ini");
                }
                if (step == Step::SwapBack) {
                    frozen = true;
                    if (immutable) {
                        EXPECT_TRUE(frozen_folder.set(true));
                    }
                }
                return frozen && !immutable ? EROFS : 0;
            });
            EXPECT_EQ(codec::write_file_in_if_unchanged(open_folder.get(), "s.ini", pieces, expected, 0),
                      codec::GuardedWrite::NotPutBack);
            frozen_folder.set(false);
            EXPECT_TRUE(frozen);
        }
        EXPECT_EQ(test_support::read_file(folder / "s.ini"), written);
        const std::vector<std::string> names = names_in(folder);
        ASSERT_EQ(names.size(), 2u);
        ASSERT_TRUE(names[1].starts_with("s.ini" + std::string(codec::kKeptMark))) << names[1];
        EXPECT_EQ(test_support::read_file(folder / names[1]), other);
        // A later write of the name, which sweeps what killed writes left, leaves it.
        ASSERT_EQ(::fstatat(open_folder.get(), "s.ini", &entry, AT_SYMLINK_NOFOLLOW), 0);
        const codec::FileIdentity now{static_cast<std::uint64_t>(entry.st_dev), static_cast<std::uint64_t>(entry.st_ino)};
        EXPECT_EQ(codec::write_file_in_if_unchanged(open_folder.get(), "s.ini", pieces, now, 0),
                  codec::GuardedWrite::Written);
        EXPECT_EQ(names_in(folder), names);
        EXPECT_EQ(test_support::read_file(folder / names[1]), other);
    }
}

// A pair written by path to a data name that is a symbolic link: the side file goes beside the file
// the link names, under its name, so that the pair there stays a pair; the link and anything beside
// it stay as they were. A link that would make the data file its own side file refuses the write.
TEST(AtomicWriter, APairFollowsALinkAtItsDataNameWithItsSideFile)
{
    test_support::TempDir dir;
    const auto there = dir.path() / "there";
    const auto here = dir.path() / "here";
    std::filesystem::create_directories(there);
    std::filesystem::create_directories(here);
    const std::vector<std::uint8_t> old_data{'o', 'l', 'd', 'b'};
    const std::vector<std::uint8_t> old_side{'o', 'l', 'd', 't'};
    const std::vector<std::uint8_t> data{'n', 'e', 'w', 'b'};
    const std::vector<std::uint8_t> side{'n', 'e', 'w', 't'};
    test_support::write_file(there / "sig.bin", old_data);
    test_support::write_file(there / "sig.txt", old_side);
    test_support::write_file(here / "link.txt", old_side);
    std::filesystem::create_symlink(there / "sig.bin", here / "link.bin");
    const std::span<const std::uint8_t> data_piece[] = {data};
    const std::span<const std::uint8_t> side_piece[] = {side};
    const codec::FileToWrite files[] = {{(here / "link.bin").string(), data_piece},
                                        {(here / "link.txt").string(), side_piece}};
    const codec::FilesWriteResult result = codec::write_files_atomically(files);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(test_support::read_file(there / "sig.bin"), data);
    EXPECT_EQ(test_support::read_file(there / "sig.txt"), side);
    EXPECT_TRUE(std::filesystem::is_symlink(here / "link.bin"));
    EXPECT_EQ(test_support::read_file(here / "link.txt"), old_side);
    EXPECT_EQ(names_in(there), (std::vector<std::string>{"sig.bin", "sig.txt"}));

    // A link at the data name to a ".txt" file: its side file would be that very file.
    test_support::write_file(there / "notes.txt", old_side);
    std::filesystem::create_symlink(there / "notes.txt", here / "notes.bin");
    const codec::FileToWrite onto_itself[] = {{(here / "notes.bin").string(), data_piece},
                                              {(here / "notes.txt").string(), side_piece}};
    const codec::FilesWriteResult refused = codec::write_files_atomically(onto_itself);
    EXPECT_FALSE(refused.written);
    EXPECT_FALSE(refused.failure.created);
    EXPECT_TRUE(refused.failure.same_file);
    EXPECT_EQ(refused.failed, 1u);
    EXPECT_EQ(refused.failed_path, (there / "notes.txt").string());
    EXPECT_EQ(test_support::read_file(there / "notes.txt"), old_side);
    EXPECT_FALSE(std::filesystem::exists(here / "notes.txt"));
}

}  // namespace
