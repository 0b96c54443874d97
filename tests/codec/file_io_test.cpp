/*
 * Tests the UTF-8 and UTF-16 conversions used for file names and the whole-file read and write
 * helpers. Each malformed UTF-8 sequence becomes one U+FFFD; utf16_to_utf8 is first called with no
 * buffer to learn the size, then again to fill it. File tests run in a temporary folder and use a
 * name outside ASCII.
 */
#include "codec/file_io.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// utf8_path_to_wide yields null-terminated 16-bit text, copied here so results compare as strings.
std::u16string wide(const std::string& utf8)
{
    return std::u16string(codec::utf8_path_to_wide(utf8.c_str()));
}

TEST(Utf8Names, ConvertsValidTextAndReplacesEachBadSequence)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string expected;
    } cases[] = {
        {"ascii", "abc", u"abc"},
        {"two and three byte forms", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"outside the BMP as a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"truncated sequence keeps the next byte", "\xE2\x82z", u"\uFFFDz"},
        {"overlong form", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"lead byte F8", "\xF8x", u"\uFFFDx"},
    };
    // For "\xE2\x82z" the lead E2 expects two continuation bytes, z cuts it short, so one U+FFFD
    // is written and z is kept; overlong C0 AF and the encoded surrogate ED A0 80 each give one
    // U+FFFD, not one per byte.
    for (const auto& test : cases)
        EXPECT_EQ(wide(test.utf8), test.expected) << test.name;
}

TEST(Utf8Names, Utf16BackToUtf8RoundTripsAndReplacesLoneSurrogates)
{
    const std::u16string text = u"x\u00E9\U0001F600";
    // With a null buffer and zero size the call returns the bytes needed: x 1, é 2, the emoji 4,
    // so 7.
    std::vector<std::uint8_t> out(codec::utf16_to_utf8(text.data(), text.size(), nullptr, 0));
    codec::utf16_to_utf8(text.data(), text.size(), out.data(), out.size());
    EXPECT_EQ(std::string(out.begin(), out.end()), "x\xC3\xA9\xF0\x9F\x98\x80");
    // A lone low surrogate first and a lone high surrogate last each become EF BF BD.
    const char16_t lone[] = {0xDC00, u'a', 0xD800};
    std::vector<std::uint8_t> replaced(codec::utf16_to_utf8(lone, 3, nullptr, 0));
    codec::utf16_to_utf8(lone, 3, replaced.data(), replaced.size());
    EXPECT_EQ(std::string(replaced.begin(), replaced.end()), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
}

TEST(WholeFiles, WriteThenReadByANameOutsideAscii)
{
    test_support::TempDir dir;
    const std::string name = (dir.path() / "Fingerabdr\xC3\xBC" "cke.wsq").string();
    const std::vector<std::uint8_t> bytes{1, 2, 3, 0xFF, 0};
    // Zero means success; the ü is given as its two UTF-8 bytes.
    ASSERT_EQ(codec::write_raw_from_memsize(name.c_str(), bytes.data(), 5), 0);
    EXPECT_EQ(codec::filesize(name.c_str()), 5);
    // The stale byte shows that a read replaces the vector's contents rather than appending to
    // them.
    std::vector<std::uint8_t> read{9};
    std::int32_t length = -1;
    ASSERT_EQ(codec::read_raw_from_filesize(name.c_str(), read, length), 0);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

TEST(WholeFiles, EmptyFileReadsAsZeroBytesAndMissingFileLeavesOutputs)
{
    test_support::TempDir dir;
    const std::string empty = (dir.path() / "empty").string();
    // A null pointer with zero length is accepted and writes an empty file.
    ASSERT_EQ(codec::write_raw_from_memsize(empty.c_str(), nullptr, 0), 0);
    std::vector<std::uint8_t> read{7};
    std::int32_t length = -1;
    ASSERT_EQ(codec::read_raw_from_filesize(empty.c_str(), read, length), 0);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(length, 0);

    std::vector<std::uint8_t> untouched{7};
    std::int32_t kept = 42;
    const std::string missing = (dir.path() / "missing").string();
    // A missing file gives -2 and leaves both outputs at their earlier values, unlike the empty
    // file, which clears them.
    EXPECT_EQ(codec::read_raw_from_filesize(missing.c_str(), untouched, kept), -2);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>{7});
    EXPECT_EQ(kept, 42);
    const std::string into_missing_folder = (dir.path() / "no" / "file").string();
    // Writing into a folder that does not exist also returns -2.
    EXPECT_EQ(codec::write_raw_from_memsize(into_missing_folder.c_str(), untouched.data(), 1), -2);
}

}  // namespace
