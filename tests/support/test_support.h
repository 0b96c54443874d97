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

}  // namespace test_support
