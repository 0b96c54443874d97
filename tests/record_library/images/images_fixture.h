/*
 * Gives the image tests a library fixture that parses a NIST buffer and keeps its bytes in
 * file_bytes, so tests can read records straight from the file and compare them with what the
 * library reports. Both loaders require loadNistBuffer to return 1 and then clear errors, so
 * errors holds only what a test's later calls report. checkDecodedRecords reloads and decodes only
 * when the file name changes between entries, so expected tables grouped by file parse each file
 * once.
 */
#pragma once
// The record library fixture of the model tests, with loading and decoding of the shared files.

#include "record_library/images/record_image_decoding.h"
#include "record_library/model/library_fixture.h"
#include "record_library/model/record_library.h"
#include "record_library/model/record_types.h"
#include "support/test_support.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace record_library::testing_support {

// The types whose records carry an image, in table order.
inline const std::vector<std::int32_t> kImageTypes = [] {
    std::vector<std::int32_t> types;
    for (const RecordTypeFacts& facts : allRecordTypes())
        if (facts.has_picture)
            types.push_back(facts.type);
    return types;
}();

// What a shared file's record decodes to, read off the file.
struct Expected {
    const char* file;
    std::int32_t type;
    std::int32_t index;
    int width;  // 0: an empty picture
    int height;
    std::int32_t ppi;
    std::int32_t bit_depth;
    bool has_comment;
};

class ImagesTest : public record_library::testing::LibraryTest {
protected:
    static std::filesystem::path ansiFile(const std::string& name) { return test_support::testdata_dir() / "ansi" / name; }

    // Loads a shared file and forgets the messages of the parse.
    void loadShared(const std::string& name)
    {
        file_bytes = test_support::read_file(ansiFile(name));
        // A failed ASSERT here returns only from this helper, so the calling test goes on and must
        // not assume a load happened.
        ASSERT_EQ(loadNistBuffer(file_bytes), 1) << name;
        errors.clear();
    }

    void loadBuilt(const std::vector<std::uint8_t>& bytes)
    {
        // file_bytes must be exactly the parsed buffer, because tests slice records out of it by
        // record_start and record_end.
        file_bytes = bytes;
        ASSERT_EQ(loadNistBuffer(file_bytes), 1);
        errors.clear();
    }

    static std::vector<std::string> sharedFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(test_support::testdata_dir() / "ansi"))
            if (entry.path().extension() == ".an2")
                names.push_back(entry.path().filename().string());
        // Sorted so the list does not depend on directory iteration order.
        std::sort(names.begin(), names.end());
        return names;
    }

    static void decodeAllTypes()
    {
        for (std::int32_t type : kImageTypes)
            decodeRecordImages(type);
    }

    static const ImageRecord& imageRecord(std::int32_t type, std::int32_t index)
    {
        // The cast is unchecked, so callers must pass a type from kImageTypes and an index below
        // recordListCount(type).
        return *static_cast<const ImageRecord*>(recordAt(type, index));
    }


    void checkDecodedRecords(std::span<const Expected> expected)
    {
        std::string loaded;
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string(e.file) + " Type-" + std::to_string(e.type) + " #" + std::to_string(e.index));
            // loaded starts empty, so the first entry always loads its file.
            if (loaded != e.file) {
                loadShared(e.file);
                decodeAllTypes();
                loaded = e.file;
            }
            ASSERT_LT(e.index, recordListCount(e.type));
            const ImageRecord& record = imageRecord(e.type, e.index);
            // A width of 0 checks only that the picture is null and skips the remaining fields.
            if (e.width == 0) {
                EXPECT_TRUE(record.bitmap.isNull());
                continue;
            }
            EXPECT_EQ(record.bitmap.size(), QSize(e.width, e.height));
            EXPECT_EQ(record.bitmap.format(), QImage::Format_RGB888);
            EXPECT_EQ(record.ppi, e.ppi);
            EXPECT_EQ(record.bit_depth, e.bit_depth);
            if (e.has_comment) {
                EXPECT_TRUE(record.wsq_comment.startsWith("NIST_COM ")) << record.wsq_comment.toStdString();
                // The comment must name the picture's width, e.g. 800 gives "PIX_WIDTH 800".
                EXPECT_TRUE(record.wsq_comment.contains("PIX_WIDTH " + QByteArray::number(e.width)));
            } else {
                EXPECT_TRUE(record.wsq_comment.isEmpty());
            }
        }
    }

    std::vector<std::uint8_t> file_bytes;
};

}  // namespace record_library::testing_support
