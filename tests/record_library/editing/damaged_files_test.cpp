// Edits on cut-off and mutated files: every edit either succeeds, keeping the transaction sound, or
// leaves the bytes as they were, and none reads outside the file (the sanitizer build runs these too).

#include "editing_fixture.h"
#include "edit_script.h"

#include <random>

namespace editing_test {
namespace {

using namespace record_library;

class DamagedFileTest : public EditingTest, public ::testing::WithParamInterface<std::string> {
protected:
    // A file that met the invariants when loaded must meet them after every edit that succeeds;
    // on any other file an edit that succeeds keeps at least the byte layout where it held.
    void editAll(const std::vector<std::uint8_t>& file, std::uint32_t seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        messages.clear();
        if (loadNistBuffer(file) != 1)
            return;
        bool sound = messages.isEmpty() && checkTransactionBytes(file).fault.empty();
        runEditScript(seed, [this, &sound](const char* what, std::int32_t result, bool refused,
                                           const std::vector<std::uint8_t>& before) {
            SCOPED_TRACE(std::string(what) + ", result " + std::to_string(result));
            if (refused) {
                EXPECT_TRUE(bytes() == before) << "refused but changed the file";
                return;
            }
            if (sound) {
                const std::string fault = checkLoadedTransaction();
                setLibraryErrorSink([this](const QString& text) { messages.append(text); });
                EXPECT_EQ(fault, "");
                sound = fault.empty();
            } else if (checkTransactionBytes(before).fault.empty()) {
                EXPECT_EQ(checkTransactionBytes(bytes()).fault, "");
            }
        });
    }
};

TEST_P(DamagedFileTest, TruncatedFilesAreEditedOrRefusedCleanly)
{
    const auto file = test_support::read_file(test_support::testdata_dir() / "ansi" / GetParam());
    // Every offset in the first 300 bytes (the Type-1 record and the first headers), then a spread.
    // Large files cost a full parse per edit: fewer cuts there.
    const bool large = file.size() > 100000;
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1; cut < std::min<std::size_t>(file.size(), 300); cut += large ? 11 : 3)
        cuts.push_back(cut);
    for (std::size_t i = 1; i < (large ? 10u : 40u); ++i)
        cuts.push_back(file.size() * i / 40);
    for (const std::size_t cut : cuts)
        editAll({file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)}, static_cast<std::uint32_t>(cut));
}

TEST_P(DamagedFileTest, MutatedFilesAreEditedOrRefusedCleanly)
{
    const auto file = test_support::read_file(test_support::testdata_dir() / "ansi" / GetParam());
    std::mt19937 random(20261214);
    const std::uint8_t interesting[] = {0x1c, 0x1d, 0x1e, 0x1f, '0', '9', ':', '.', 0x00, 0xff};
    const int rounds = file.size() > 100000 ? 30 : 150;
    for (int round = 0; round < rounds; ++round) {
        auto mutated = file;
        const int changes = 1 + round % 4;
        for (int c = 0; c < changes; ++c) {
            // Most changes hit the Type-1 record and the record heads, where positions come from.
            const std::size_t limit = round % 3 == 0 ? mutated.size() : std::min<std::size_t>(mutated.size(), 400);
            const std::size_t at = random() % limit;
            mutated[at] = random() % 2 ? interesting[random() % sizeof interesting] : static_cast<std::uint8_t>(random());
        }
        editAll(mutated, static_cast<std::uint32_t>(round));
    }
}

INSTANTIATE_TEST_SUITE_P(SmallSharedFiles, DamagedFileTest,
                         ::testing::Values("type-8-sig-fax.an2", "rec01_rec02_rec16.nst.an2", "type-5.an2",
                                           "type-10-branded-tattoo-mark.an2", "type-9-14-std.an2"), fileTestName);

}  // namespace
}  // namespace editing_test
