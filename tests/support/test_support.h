#pragma once
// Helpers every test program shares: where the real files live, reading them, and a private settings folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// ../shared/testdata (or $QUORSTEL_TESTDATA when set).
std::filesystem::path testdata_dir();
// tests/data: small hand-made fixtures.
std::filesystem::path fixtures_dir();

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// What an output folder may hold before a program writes there: at `at` (its parent made first) a
// link to `outside`/"folder" (empty), to `outside`/`victim` (one byte 'v') or to the missing
// `outside`/"missing-" + `victim`, or a plain file. `outside` is made afresh.
enum class Placed { LinkToFolder, LinkToFile, LinkToMissing, File };
void place_entry(const std::filesystem::path& at, Placed what, const std::filesystem::path& outside,
                 const std::string& victim);

// A node that is no regular file, made at `path` in a test's own folder (never a system node): a
// FIFO, a socket, or a character device with the null device's numbers (root only, so that a writer
// that wrongly writes into it loses nothing). False when it cannot be made there.
enum class SpecialFile { Fifo, Socket, CharacterDevice };
bool make_special_file(const std::filesystem::path& path, SpecialFile kind);

// A fresh temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points XDG_CONFIG_HOME at a temporary folder for the life of the object, so no test reads or
// writes the user's settings.
class ScopedConfigHome {
public:
    ScopedConfigHome();
    ~ScopedConfigHome();
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string previous_;
    bool had_previous_ = false;
};

// Makes `folder` the working folder for the life of the object, as a shell's cd does: $PWD says
// `shellsName` (by default `folder` as given). Both are put back after.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder, const std::string& shellsName = {});
    ~ScopedWorkingFolder();
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path before_;
    std::string previousPwd_;
    bool hadPwd_ = false;
};

}  // namespace test_support
