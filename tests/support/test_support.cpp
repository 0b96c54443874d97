/*
 * Carries out the shared test helpers: finding the test data, reading and writing whole files,
 * making special nodes and link layouts in a test's folder, and scoped objects that change the
 * environment or working folder and put it back when destroyed. TempDir makes a folder under the
 * system's temporary folder and removes it with all its content on destruction. ScopedConfigHome
 * holds a TempDir and points XDG_CONFIG_HOME at it. Its destructor body restores the variable
 * before the TempDir member is destroyed, so the variable stops naming the folder before the
 * folder goes.
 */
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace test_support {

std::filesystem::path testdata_dir()
{
    // An empty QUORSTEL_TESTDATA counts as unset, so the built-in folder is used instead.
    if (const char* env = std::getenv("QUORSTEL_TESTDATA"); env && *env)
        return env;
    return QUORSTEL_TESTDATA_DIR;
}

std::filesystem::path fixtures_dir() { return QUORSTEL_TEST_FIXTURES_DIR; }

std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    // istreambuf_iterator reads every byte without skipping whitespace; an empty file gives an
    // empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // trunc drops any earlier content. A failed open leaves the stream failed, so the check below
    // catches it as well as a failed write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

bool make_special_file(const std::filesystem::path& path, SpecialFile kind)
{
    switch (kind) {
    case SpecialFile::Fifo:
        return ::mkfifo(path.c_str(), 0600) == 0;
    case SpecialFile::CharacterDevice:
        return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case SpecialFile::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must keep room for the terminating zero byte, which the zero-initialised
        // address supplies, so a path that fills it is refused.
        if (path.native().size() >= sizeof address.sun_path)
            return false;
        path.native().copy(address.sun_path, path.native().size());
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (socket < 0)
            return false;
        // Binding is what makes the socket node on disk; closing the descriptor leaves that node
        // in place.
        const bool bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        return bound;
    }
    }
    // Reached only for a value outside the enumeration.
    return false;
}

TempDir::TempDir()
{
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // Up to 100 random names are tried. create_directory returns false when the name already
    // exists, so a clash only moves on to the next draw.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("quorstel-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

ScopedConfigHome::ScopedConfigHome()
{
    // Records whether the variable existed at all, so that an unset variable is unset again rather
    // than set to an empty value.
    if (const char* env = std::getenv("XDG_CONFIG_HOME")) {
        had_previous_ = true;
        previous_ = env;
    }
    // dir_ is constructed before this body runs, so its folder already exists here.
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome()
{
    if (had_previous_)
        setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

void place_entry(const std::filesystem::path& at, Placed what, const std::filesystem::path& outside,
                 const std::string& victim)
{
    // Removing `outside` first means no entries from an earlier call remain.
    std::filesystem::remove_all(outside);
    std::filesystem::create_directories(outside / "folder");
    write_file(outside / victim, {'v'});
    // The parent is made first; the create_* calls below throw if `at` already exists.
    std::filesystem::create_directories(at.parent_path());
    switch (what) {
    case Placed::LinkToFolder:
        std::filesystem::create_directory_symlink(outside / "folder", at);
        break;
    case Placed::LinkToFile:
        std::filesystem::create_symlink(outside / victim, at);
        break;
    case Placed::LinkToMissing:
        std::filesystem::create_symlink(outside / ("missing-" + victim), at);
        break;
    case Placed::File:
        write_file(at, {'f'});
        break;
    }
}

// The old working folder is captured before the body changes it.
ScopedWorkingFolder::ScopedWorkingFolder(const std::filesystem::path& folder, const std::string& shellsName)
    : before_(std::filesystem::current_path())
{
    if (const char* pwd = std::getenv("PWD")) {
        previousPwd_ = pwd;
        hadPwd_ = true;
    }
    std::filesystem::current_path(folder);
    // With no shellsName, $PWD gets `folder` exactly as the caller spelt it, not a canonical form.
    setenv("PWD", shellsName.empty() ? folder.c_str() : shellsName.c_str(), 1);
}

ScopedWorkingFolder::~ScopedWorkingFolder()
{
    std::error_code ignored;
    // The error code form keeps the destructor from throwing when the old folder has gone
    // meanwhile.
    std::filesystem::current_path(before_, ignored);
    if (hadPwd_)
        setenv("PWD", previousPwd_.c_str(), 1);
    else
        unsetenv("PWD");
}

}  // namespace test_support
