// Bad input never crashes: every shared file cut at a spread of offsets (inside every header
// included) and changed at random bytes gives a reported error or a sound parse, and a good file
// loads correctly afterwards. Run under the sanitizers as well.

#include "library_fixture.h"
#include "shared_files_expected.h"

#include <algorithm>
#include <random>
#include <set>

namespace record_library::testing {
namespace {

class BadInput : public LibraryTest {
protected:
    // Everything a record object says about the buffer stays inside it.
    void expectSoundState(const std::string& what)
    {
        const RecordLibrary& lib = library();
        ASSERT_GE(lib.position_in_buffer, 0) << what;
        ASSERT_LE(lib.position_in_buffer, lib.buffer_length) << what;
        const std::uint8_t* begin = lib.buffer.data();
        const std::uint8_t* end = begin + lib.buffer_length;
        for (std::int32_t type : kRecordTypes) {
            for (std::int32_t i = 0, count = recordListCount(type); i < count; ++i) {
                const Record* record = recordAt(type, i);
                ASSERT_LE(0, record->record_start) << what;
                ASSERT_LE(record->record_start, record->record_end) << what;
                ASSERT_LE(record->record_end, lib.buffer_length) << what;
                if (const auto* image = dynamic_cast<const ImageRecord*>(record)) {
                    ASSERT_GE(image->image_data_length, 0) << what;
                    if (image->image_data) {
                        ASSERT_GE(image->image_data, begin) << what;
                        ASSERT_LE(image->image_data + image->image_data_length, end) << what;
                    }
                }
                // The queries walk every record without trouble.
                const std::int32_t idc = integerOr(record->idc, 1);
                if (type != 2)  // a Type-2 listing has 16383 lines; the file table covers it
                    getRecordFieldsText(type, idc);
                getRecordImageDataLength(type, idc);
            }
        }
    }

    // The small shared file, loaded after each bad one, must come out whole.
    void expectGoodFileLoads()
    {
        errors.clear();
        ASSERT_EQ(loadBytes(good_file), 1);
        ASSERT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
        ASSERT_EQ(recordListCount(2), 1);
        ASSERT_EQ(recordListCount(16), 1);
        ASSERT_EQ(library().list_type16_variable_resolution_user_defined_testing_image[0]->image_data_length, 4510);
    }

    std::vector<std::uint8_t> good_file = test_support::read_file(test_support::testdata_dir() / "ansi" / "rec01_rec02_rec16.nst.an2");
};

TEST_F(BadInput, TruncatedFilesAreReportedOrParsed)
{
    for (const ExpectedFile& file : expectedFiles()) {
        const auto bytes = test_support::read_file(test_support::testdata_dir() / "ansi" / file.name);
        std::set<std::int64_t> cuts;
        for (std::int64_t i = 0; i <= file.type1_len; ++i)
            cuts.insert(i);
        for (const ExpectedRecord& record : file.records)
            for (std::int64_t i = 0; i <= 48; ++i)
                cuts.insert(record.start + i);
        for (std::int64_t i = 0; i < 100; ++i)
            cuts.insert(file.size * i / 100);
        for (std::int64_t i = 1; i <= 4; ++i)
            cuts.insert(file.size - i);
        ASSERT_GE(cuts.size(), 200u) << file.name;
        for (std::int64_t cut : cuts) {
            if (cut < 0 || cut > file.size)
                continue;
            const std::string what = std::string(file.name) + " cut at " + std::to_string(cut);
            errors.clear();
            const std::int32_t loaded = loadNistBuffer(std::span(bytes.data(), static_cast<std::size_t>(cut)));
            if (loaded == 1 && cut < file.size) {
                // Something of the file is missing, so something must have been reported.
                EXPECT_FALSE(errors.isEmpty()) << what;
            }
            expectSoundState(what);
            expectGoodFileLoads();
        }
    }
}

TEST_F(BadInput, RandomByteChangesAreReportedOrParsed)
{
    std::mt19937 random(20261214);
    const std::uint8_t interesting[] = {0x1c, 0x1d, 0x1e, 0x1f, '.', ':', '0', '1', '9', 0x00, 0xff, 0x7f};
    for (const ExpectedFile& file : expectedFiles()) {
        auto bytes = test_support::read_file(test_support::testdata_dir() / "ansi" / file.name);
        std::vector<std::int64_t> starts{0};
        for (const ExpectedRecord& record : file.records)
            starts.push_back(record.start);
        for (int round = 0; round < 250; ++round) {
            std::vector<std::pair<std::size_t, std::uint8_t>> changed;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c) {
                std::size_t at = 0;
                if (random() % 4 != 0) {  // mostly where the structure is: near record starts
                    const std::int64_t start = starts[random() % starts.size()];
                    at = static_cast<std::size_t>(std::min<std::int64_t>(start + random() % 64, file.size - 1));
                } else {
                    at = random() % bytes.size();
                }
                changed.push_back({at, bytes[at]});
                bytes[at] = random() % 2 ? interesting[random() % sizeof(interesting)] : static_cast<std::uint8_t>(random());
            }
            const std::string what = std::string(file.name) + " round " + std::to_string(round);
            errors.clear();
            loadBytes(bytes);
            expectSoundState(what);
            for (auto it = changed.rbegin(); it != changed.rend(); ++it)
                bytes[it->first] = it->second;
            if (round % 10 == 0)
                expectGoodFileLoads();
        }
        expectGoodFileLoads();
    }
}

}  // namespace
}  // namespace record_library::testing
