// The compression-code table as its readers meet it: which texts name a code under each spelling,
// which file names declare one, and that a picture exported under a code's extension is read back
// down the same decoding path.

#include "record_library/model/compression_codes.h"

#include <gtest/gtest.h>

#include <QString>

#include <set>
#include <string>

namespace record_library {
namespace {

// Each row names a text, a spelling and the other-names flag. The number spelling takes only the
// exact decimal text of a table number from 0 to 6, so "7", "01" and digits with a space find
// nothing. The name spelling takes "NONE" and "WSQ20". Plain "WSQ" is found only when other_names
// is true. Lower case is never found. number_or_name accepts both kinds of text, and an empty text
// finds no code.
TEST(CompressionCodes, TextsNameACodeOnlyInTheirSpelling)
{
    struct Case {
        const char* text;
        CodeSpelling spelling;
        bool other_names;
        // Because -1 stands for "no code", no row can expect a code numbered -1.
        std::int32_t expected;  // -1: no code
    };
    const Case cases[] = {
        {"0", CodeSpelling::number, false, 0},
        {"6", CodeSpelling::number, false, 6},
        {"7", CodeSpelling::number, false, -1},
        {"01", CodeSpelling::number, false, -1},
        {" 1", CodeSpelling::number, false, -1},
        {"1 ", CodeSpelling::number, false, -1},
        {"", CodeSpelling::number_or_name, true, -1},
        {"WSQ20", CodeSpelling::number, false, -1},
        {"1", CodeSpelling::name, true, -1},
        {"NONE", CodeSpelling::name, false, 0},
        {"WSQ20", CodeSpelling::name, false, 1},
        {"WSQ", CodeSpelling::name, false, -1},
        {"WSQ", CodeSpelling::name, true, 1},
        {"WSQ", CodeSpelling::number_or_name, true, 1},
        {"wsq20", CodeSpelling::name, true, -1},
        {"JPEGL", CodeSpelling::number_or_name, false, 3},
        {"JP2L", CodeSpelling::name, false, 5},
        {"JP2", CodeSpelling::name, false, 4},
        {"PNG", CodeSpelling::number_or_name, false, 6},
        {"png", CodeSpelling::number_or_name, true, -1},
        {"5", CodeSpelling::number_or_name, false, 5},
    };
    // A null result is turned into -1, so one comparison covers both a found code and an absent
    // one.
    for (const Case& c : cases) {
        const CompressionCode* code = greyCompressionCode(c.text, c.spelling, c.other_names);
        EXPECT_EQ(code ? code->number : -1, c.expected) << '"' << c.text << '"';
    }
    // The binary table is looked up by text alone, with no spelling argument: "0" to "2" name
    // codes, while "3", "NONE" and the empty text do not.
    const std::pair<const char*, std::int32_t> binary[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", -1}, {"NONE", -1}, {"", -1}};
    for (const auto& [text, expected] : binary) {
        const CompressionCode* code = binaryCompressionCode(std::string_view(text));
        EXPECT_EQ(code ? code->number : -1, expected) << '"' << text << '"';
    }
}

// Only the text after the last dot counts, compared without case. "archive.png.gz" finds nothing
// though it holds ".png", and "scan.tar.png" gives 6. A dot in a folder name is ignored, a
// trailing dot leaves an empty extension, and a name that is only ".png" still counts.
TEST(CompressionCodes, FileNamesDeclareACodeByTheirLastExtension)
{
    const std::pair<const char*, std::int32_t> cases[] = {
        {"print.wsq", 1},          {"PRINT.WSQ", 1},       {"face.jpg", 2},       {"face.JPEG", 2},
        {"iris.jp2", 4},           {"palm.png", 6},        {"archive.png.gz", -1}, {"scan.tar.png", 6},
        {"stream.jpc", -1},        {"raw.bin", -1},        {"noextension", -1},   {"folder.wsq/print", -1},
        {"/data/x.y/print.Wsq", 1}, {"print.wsq.", -1},    {".png", 6},
    };
    for (const auto& [name, expected] : cases) {
        const CompressionCode* code = compressionCodeOfFile(QString::fromLatin1(name));
        EXPECT_EQ(code ? code->number : -1, expected) << name;
    }
}

// Over the grey table, no extension may belong to two codes. Each code's export extension must
// lead back to a code with the same decode path, except raw codes, whose export extension must
// lead to none.
TEST(CompressionCodes, ExtensionsLeadToOneCodeAndBackDownTheSamePath)
{
    std::set<std::string_view> declared;
    for (const CompressionCode& code : kGreyCompressionCodes) {
        SCOPED_TRACE(std::string(code.name));
        for (std::string_view extension : code.file_extensions) {
            // Empty entries are skipped, so they are never counted as one extension shared by two
            // codes.
            if (!extension.empty()) {
                EXPECT_TRUE(declared.insert(extension).second) << extension << " declares two codes";
            }
        }
        // An exported picture inserted again from its file decodes as it did in the record.
        const CompressionCode* again = compressionCodeOfExtension(code.export_extension);
        if (code.path == DecodePath::raw) {
            EXPECT_EQ(again, nullptr);
            continue;
        }
        // ASSERT ends the test here, so the next line never reads through a null pointer.
        ASSERT_NE(again, nullptr) << code.export_extension;
        EXPECT_EQ(again->path, code.path);
    }
}

}  // namespace
}  // namespace record_library
