/*
 * Exercises the codec's file layer on a real file system: converting UTF-8 path text to UTF-16 and
 * back, reading a whole file or learning why it cannot be read, and the atomic writer, by path and
 * into an open folder. Each test makes its own TempDir, builds the situation (old files, links,
 * FIFOs, locked folders, a file size limit standing in for a full disk), calls a reader or writer,
 * then checks the result fields, the bytes on disk, the permission bits and the folder's entry
 * count. The entry count is what proves no temporary file was left. The codec's older entry points
 * are checked for their integer and raster codes alongside.
 */
#include "codec/files/atomic_write.h"
#include "codec/files/descriptor.h"
#include "codec/files/temporary_names.h"
#include "codec/files/utf_conversion.h"
#include "codec/files/whole_file_read.h"
#include "codec/raw_file_io.h"
#include "codec/diagnostics.h"
#include "codec/raster/raster_file.h"

#include "tests/codec/files/file_writing_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using file_writing_test::entries;
using file_writing_test::FileSizeLimit;
using file_writing_test::mode_of;
using file_writing_test::names_in;

// Holds its own copy of the converted text, so each expectation compares a plain std::u16string.
std::u16string wide(const std::string& utf8)
{
    return std::u16string(codec::utf8_path_to_wide(utf8.c_str()));
}

// Each malformed sequence becomes exactly one U+FFFD, and the byte that ends a short sequence is
// decoded again rather than swallowed: in "truncated sequence keeps the next byte" the two-byte
// stub becomes one replacement and the 'z' survives.
TEST(Utf8Names, ConvertsValidTextAndReplacesEachBadSequence)
{
    // name only labels a failing row in the expectation's message.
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
    for (const auto& test : cases)
        EXPECT_EQ(wide(test.utf8), test.expected) << test.name;
}

// Sizes the output with a first call given no buffer and zero room, then fills a buffer of exactly
// that length with a second call. For "x", é and the emoji that is 1 + 2 + 4 = 7 bytes.
TEST(Utf8Names, Utf16BackToUtf8RoundTripsAndReplacesLoneSurrogates)
{
    const std::u16string text = u"x\u00E9\U0001F600";
    std::vector<std::uint8_t> out(codec::utf16_to_utf8(text.data(), text.size(), nullptr, 0));
    codec::utf16_to_utf8(text.data(), text.size(), out.data(), out.size());
    EXPECT_EQ(std::string(out.begin(), out.end()), "x\xC3\xA9\xF0\x9F\x98\x80");
    // A low surrogate with no high one before it, and a high surrogate at the very end. Each
    // becomes the three-byte replacement, so the output is 3 + 1 + 3 = 7 bytes.
    const char16_t lone[] = {0xDC00, u'a', 0xD800};
    std::vector<std::uint8_t> replaced(codec::utf16_to_utf8(lone, 3, nullptr, 0));
    codec::utf16_to_utf8(lone, 3, replaced.data(), replaced.size());
    EXPECT_EQ(std::string(replaced.begin(), replaced.end()), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
}

// The name holds a two-byte UTF-8 letter, and the data holds 0xFF and a zero byte, so neither the
// name nor the length may be handled as plain C text.
TEST(WholeFiles, WriteThenReadByANameOutsideAscii)
{
    test_support::TempDir dir;
    const std::string name = (dir.path() / "Fingerabdr\xC3\xBC" "cke.wsq").string();
    const std::vector<std::uint8_t> bytes{1, 2, 3, 0xFF, 0};
    ASSERT_EQ(codec::write_raw_from_memsize(name.c_str(), bytes.data(), 5), 0);
    EXPECT_EQ(codec::filesize(name.c_str()), 5);
    // Braces make a one-element vector holding 9, and length starts at -1; both must be
    // overwritten by a successful read.
    std::vector<std::uint8_t> read{9};
    std::int32_t length = -1;
    ASSERT_EQ(codec::read_raw_from_filesize(name.c_str(), read, length), 0);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(length, 5);
    // Exactly one entry in the folder means the write went through no temporary that stayed
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

TEST(WholeFiles, EmptyFileReadsAsZeroBytesAndMissingFileLeavesOutputs)
{
    test_support::TempDir dir;
    const std::string empty = (dir.path() / "empty").string();
    // A null data pointer with a size of zero must still create an empty file and succeed.
    ASSERT_EQ(codec::write_raw_from_memsize(empty.c_str(), nullptr, 0), 0);
    std::vector<std::uint8_t> read{7};
    std::int32_t length = -1;
    ASSERT_EQ(codec::read_raw_from_filesize(empty.c_str(), read, length), 0);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(length, 0);

    // The same sentinel pattern as above: a failed read must leave both outputs exactly as they
    // were.
    std::vector<std::uint8_t> untouched{7};
    std::int32_t kept = 42;
    const std::string missing = (dir.path() / "missing").string();
    // A missing file is reported as -2 before either output is touched.
    EXPECT_EQ(codec::read_raw_from_filesize(missing.c_str(), untouched, kept), -2);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>{7});
    EXPECT_EQ(kept, 42);
    const std::string into_missing_folder = (dir.path() / "no" / "file").string();
    // Writing into a folder that does not exist gives the same -2 code as reading a missing file.
    EXPECT_EQ(codec::write_raw_from_memsize(into_missing_folder.c_str(), untouched.data(), 1), -2);
}

// The one whole-file reader: the bytes of a regular file, or the reason, decided before anything is
// read; a FIFO nobody writes to and a device are refused at once instead of waiting.
TEST(WholeFiles, TheReaderGivesTheBytesOfARegularFileOrItsReason)
{
    test_support::TempDir dir;
    const auto folder = dir.path();
    test_support::write_file(folder / "five", {1, 2, 3, 4, 5});
    test_support::write_file(folder / "empty", {});
    // A FIFO with no writer would block an ordinary open for reading, so this row only finishes if
    // the reader looks at the file type first.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        std::int64_t limit;
        codec::ReadFailure failure;
        std::vector<std::uint8_t> bytes;
    };
    // The limit is inclusive: five bytes pass a limit of 5, but the same file fails a limit of 4
    // with TooLarge. A folder has its own reason, separate from NotRegular.
    const Case cases[] = {
        {"a regular file", (folder / "five").string(), 5, codec::ReadFailure::None, {1, 2, 3, 4, 5}},
        {"an empty file", (folder / "empty").string(), 5, codec::ReadFailure::None, {}},
        {"more bytes than the limit", (folder / "five").string(), 4, codec::ReadFailure::TooLarge, {}},
        {"no such name", (folder / "missing").string(), 5, codec::ReadFailure::NotFound, {}},
        {"a folder", folder.string(), 5, codec::ReadFailure::Folder, {}},
        {"a FIFO nobody writes to", (folder / "fifo").string(), 5, codec::ReadFailure::NotRegular, {}},
        {"a device", "/dev/null", 5, codec::ReadFailure::NotRegular, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Pre-filled with 9 so a successful read must replace it. On failure the buffer's contents
        // are not checked.
        std::vector<std::uint8_t> bytes{9};
        const codec::WholeFileRead read = codec::read_whole_file(test.path.c_str(), bytes, test.limit);
        EXPECT_EQ(read.failure, test.failure);
        if (read.ok()) {
            EXPECT_EQ(bytes, test.bytes);
            // read reports the byte count, which for the empty file is 0.
            EXPECT_EQ(read.read, static_cast<std::int64_t>(test.bytes.size()));
        }
    }
    // The overload that takes an allocator asks it for a buffer of the needed size. A null return
    // must give NoMemory rather than a write through a null pointer.
    const codec::WholeFileRead refused =
        codec::read_whole_file((folder / "five").c_str(), 5, [](std::size_t) -> std::uint8_t* { return nullptr; });
    EXPECT_EQ(refused.failure, codec::ReadFailure::NoMemory);

    // The codec's own readers refuse the FIFO by their codes, outputs untouched.
    const std::string fifo = (folder / "fifo").string();
    std::vector<std::uint8_t> untouched{7};
    std::int32_t kept = 42;
    // The FIFO gives -5 from the raw reader, unlike -2 for a missing file.
    EXPECT_EQ(codec::read_raw_from_filesize(fifo.c_str(), untouched, kept), -5);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>{7});
    EXPECT_EQ(kept, 42);
    // filesize reports the FIFO with -2, the same code as a missing name.
    EXPECT_EQ(codec::filesize(fifo.c_str()), -2);
    EXPECT_EQ(codec::load_raster_file(fifo.c_str(), untouched), codec::kRasterNotRegularFile);
}

// Turns one vector into the single-span argument; elsewhere write_file_atomically is given a
// vector of spans instead.
std::span<const std::uint8_t> span_of(const std::vector<std::uint8_t>& bytes) { return bytes; }

TEST(AtomicWriter, ReplacesTheFileKeepingItsPermissionsAndLeavesNoTemporaryFile)
{
    test_support::TempDir dir;
    const auto target = dir.path() / "a.nist";
    test_support::write_file(target, {'o', 'l', 'd'});
    chmod(target.c_str(), 0640);
    const std::vector<std::uint8_t> bytes(5000, 0x5A);
    const codec::AtomicWriteResult result = codec::write_file_atomically(target.string(), span_of(bytes));
    EXPECT_TRUE(result.written);
    // created is true even though the target existed before, so it reports that the temporary file
    // was made, not that the name was new.
    EXPECT_TRUE(result.created);
    EXPECT_EQ(test_support::read_file(target), bytes);
    // The replacement keeps the old file's 0640, where a freshly made file would get its bits from
    // the umask.
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(entries(dir.path()), 1u);

    // A new file, written the synced way and the unsynced way (no fsync): both through a temporary file.
    for (const codec::FileSync sync : {codec::FileSync::Synced, codec::FileSync::Unsynced}) {
        const auto fresh = dir.path() / (sync == codec::FileSync::Synced ? "fresh.wsq" : "fresh-unsynced.wsq");
        // With umask 022 a new file gets 0666 & ~022 = 0644. The mask is restored right after the
        // write so later tests see the process's own umask.
        const mode_t mask = umask(022);
        EXPECT_TRUE(codec::write_file_atomically(fresh.string(), span_of(bytes), sync).written);
        umask(mask);
        EXPECT_EQ(test_support::read_file(fresh), bytes);
        EXPECT_EQ(mode_of(fresh), 0644u) << "as a file made by open() would be";
    }
    // a.nist plus the two fresh files, and nothing else.
    EXPECT_EQ(entries(dir.path()), 3u);
}

TEST(AtomicWriter, WritesThroughASymbolicLinkAndKeepsTheLink)
{
    test_support::TempDir dir;
    const auto real = dir.path() / "real.ini";
    const auto link = dir.path() / "link.ini";
    test_support::write_file(real, {'o', 'l', 'd'});
    std::filesystem::create_symlink(real, link);
    const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
    // The write goes to the file the link names. The link itself is not replaced by a regular
    // file.
    EXPECT_TRUE(codec::write_file_atomically(link.string(), span_of(bytes)).written);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test_support::read_file(real), bytes);
    // The link and its target, with no temporary beside them.
    EXPECT_EQ(entries(dir.path()), 2u);
}

// Each way a write can fail, synced or not: reported as a failure (with whether the temporary or new
// file could be made and the system's reason), the old file as it was and no file left behind.
TEST(AtomicWriter, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    test_support::TempDir dir;
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    const std::vector<std::uint8_t> large(64 * 1024, 0xA5);
    struct Case {
        const char* name;
        // Run anew for every pass, so each sync mode meets the situation freshly made. Making the
        // folder or file a second time simply finds it there.
        std::function<std::string()> target;  // makes the situation, gives the path to write
        bool created;
        int error;                            // 0: any reason
    };
    const auto folder = dir.path();
    const std::vector<Case> cases = {
        {"a folder that does not exist", [&] { return (folder / "missing" / "a.wsq").string(); }, false, ENOENT},
        {"a folder that is a file",
         [&] {
             test_support::write_file(folder / "plain", old);
             return (folder / "plain" / "a.wsq").string();
         },
         false, ENOTDIR},
        {"a folder nobody may write to (the process table)", [] { return std::string("/proc/quorstel.tmp"); }, false, 0},
        {"a target that is a folder",
         [&] {
             std::filesystem::create_directory(folder / "sub.nist");
             return (folder / "sub.nist").string();
         },
         false, EISDIR},
        {"the disk fills part-way",
         [&] {
             test_support::write_file(folder / "full.nist", old);
             return (folder / "full.nist").string();
         },
         true, EFBIG},
        {"the disk fills part-way through a new file", [&] { return (folder / "new.nist").string(); }, true, EFBIG},
    };
    for (const codec::FileSync sync : {codec::FileSync::Synced, codec::FileSync::Unsynced}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            SCOPED_TRACE(sync == codec::FileSync::Synced ? "synced" : "unsynced");
            const std::string target = test.target();
            // Counted after target() has made its files, so only entries the writer adds or
            // removes change the count.
            const std::size_t before = entries(folder);
            // The old bytes are compared only where a regular file stood at the name; the
            // missing-folder and folder rows have none.
            const bool target_was_file = std::filesystem::is_regular_file(target);
            codec::AtomicWriteResult result;
            {
                // Scoped to the write alone, so the limit is lifted before the checks read or
                // count anything.
                std::optional<FileSizeLimit> limit;
                if (test.created)
                    limit.emplace(4096);
                // 64 KiB of data against a 4096-byte limit makes the write fail part-way.
                result = codec::write_file_atomically(target, span_of(large), sync);
            }
            EXPECT_FALSE(result.written);
            EXPECT_EQ(result.created, test.created);
            if (test.error != 0) {
                EXPECT_EQ(result.error, test.error);
            } else {
                EXPECT_NE(result.error, 0);
            }
            if (target_was_file) {
                EXPECT_EQ(test_support::read_file(target), old);
            }
            EXPECT_EQ(entries(folder), before);
        }
    }
}

TEST(AtomicWriter, UnwritableFolderIsRefusedBeforeAnythingIsWritten)
{
    // Permission bits do not stop the superuser, so the locked folder would not refuse the write.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser; the process-table case covers it";
    test_support::TempDir dir;
    const auto locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    test_support::write_file(locked / "a.nist", {'o', 'l', 'd'});
    // 0555 lets the folder be listed and entered but not written, so no temporary can be created
    // beside a.nist.
    chmod(locked.c_str(), 0555);
    const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
    const codec::AtomicWriteResult result = codec::write_file_atomically((locked / "a.nist").string(), span_of(bytes));
    // Write permission is given back before the checks, so TempDir can still remove the folder's
    // contents even if an expectation fails.
    chmod(locked.c_str(), 0755);
    EXPECT_FALSE(result.written);
    // created is false: the refusal comes before any file is made.
    EXPECT_FALSE(result.created);
    EXPECT_EQ(result.error, EACCES);
    EXPECT_EQ(test_support::read_file(locked / "a.nist"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(entries(locked), 1u);
}

// A file given in pieces is their bytes one after the other, however many pieces (more than one
// gathered write takes), empty ones among them, and whichever writer makes it.
TEST(AtomicWriter, PiecesAreWrittenOneAfterTheOther)
{
    test_support::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {"no pieces", {}},
        {"one piece", {5000}},
        {"empty pieces around and between", {0, 3, 0, 0, 70000, 0}},
        {"more pieces than one write gathers", std::vector<std::size_t>(40, 333)},
    };
    // Counts every target made, so each case and each way writes a name not used before.
    int made = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::vector<std::uint8_t>> pieces;
        std::vector<std::uint8_t> whole;
        for (const std::size_t size : test.sizes) {
            pieces.emplace_back(size);
            for (std::uint8_t& byte : pieces.back())
                byte = static_cast<std::uint8_t>(whole.size() * 7 + pieces.size());
            whole.insert(whole.end(), pieces.back().begin(), pieces.back().end());
        }
        // The spans view the vectors in pieces, which therefore must not change while they are
        // used.
        const std::vector<std::span<const std::uint8_t>> spans(pieces.begin(), pieces.end());
        for (const codec::FileSync sync : {codec::FileSync::Synced, codec::FileSync::Unsynced}) {
            const auto target = dir.path() / ("f" + std::to_string(made++));
            EXPECT_TRUE(codec::write_file_atomically(target.string(), spans, sync).written);
            EXPECT_EQ(test_support::read_file(target), whole);
        }
        const std::string name = "n" + std::to_string(made++);
        // An O_PATH descriptor is enough to name the folder for write_new_file_in, which creates
        // by name inside it.
        const int folder = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        // Both the unnamed file and the temporary name must give the same bytes. The suffix keeps
        // their targets apart.
        for (const codec::NewFileWay way : {codec::NewFileWay::Unnamed, codec::NewFileWay::TemporaryName}) {
            const std::string way_name = name + (way == codec::NewFileWay::Unnamed ? "u" : "t");
            EXPECT_TRUE(codec::write_new_file_in(folder, way_name.c_str(), spans, way).written);
            EXPECT_EQ(test_support::read_file(dir.path() / way_name), whole);
        }
        close(folder);
    }
}


// A file in an open folder, as a file without a name and the way taken where the file system has
// none (a temporary name, renamed when whole): the same bytes either way. What stands at the name
// already is replaced by a rename inside the folder, never written through: a file (its permissions
// kept), a link to nothing, a link to a file outside (which stays as it was). A folder, FIFO,
// socket or device there refuses it untouched. A write that fails part-way leaves nothing behind,
// and neither way leaves a temporary.
TEST(AtomicWriter, FileInAnOpenFolder)
{
    test_support::TempDir dir;
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    std::vector<std::uint8_t> large(64 * 1024);
    // A position-dependent pattern, so a misplaced block shows up. At k = 256, 256*31 + 1 = 7937,
    // which is 1 as a byte.
    for (std::size_t k = 0; k < large.size(); ++k)
        large[k] = static_cast<std::uint8_t>(k * 31 + k / 256);
    // The file is 64 KiB of pattern followed by the three old bytes.
    const std::span<const std::uint8_t> pieces[] = {large, old};
    std::vector<std::uint8_t> whole = large;
    whole.insert(whole.end(), old.begin(), old.end());
    // Sits outside the test folder and is named by outlink. It must keep its old bytes after
    // outlink is replaced.
    const auto outside = dir.path() / "outside.txt";
    test_support::write_file(outside, old);

    for (const codec::NewFileWay way : {codec::NewFileWay::Unnamed, codec::NewFileWay::TemporaryName}) {
        const bool unnamed = way == codec::NewFileWay::Unnamed;
        SCOPED_TRACE(unnamed ? "a file without a name" : "a temporary name");
        // Each way gets its own folder, so the names and the final listing of one way cannot
        // affect the other.
        const auto place = dir.path() / (unnamed ? "unnamed" : "temporary");
        std::filesystem::create_directory(place);
        test_support::write_file(place / "taken", old);
        chmod((place / "taken").c_str(), 0640);
        std::filesystem::create_directory(place / "folder");
        std::filesystem::create_symlink(place / "nowhere", place / "link");
        std::filesystem::create_symlink(outside, place / "outlink");
        // A link to a folder is replaced like any other link, while a real folder at the name
        // refuses the write further down.
        std::filesystem::create_symlink(dir.path(), place / "folderlink");
        ASSERT_TRUE(test_support::make_special_file(place / "fifo", test_support::SpecialFile::Fifo));
        ASSERT_TRUE(test_support::make_special_file(place / "socket", test_support::SpecialFile::Socket));
        // Making a device node can fail without root; the result decides whether the device rows
        // run.
        const bool device = test_support::make_special_file(place / "device", test_support::SpecialFile::CharacterDevice);
        const int folder = open(place.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);

        const mode_t mask = umask(022);
        const codec::AtomicWriteResult fresh = codec::write_new_file_in(folder, "fresh", pieces, way);
        umask(mask);
        EXPECT_TRUE(fresh.written);
        EXPECT_TRUE(fresh.created);
        EXPECT_EQ(test_support::read_file(place / "fresh"), whole);
        EXPECT_EQ(mode_of(place / "fresh"), 0644u);

        // "fresh" comes last so a file the writer itself just made is replaced as well.
        for (const char* name : {"taken", "link", "outlink", "folderlink", "fresh"}) {
            SCOPED_TRACE(name);
            const codec::AtomicWriteResult replaced = codec::write_new_file_in(folder, name, pieces, way);
            EXPECT_TRUE(replaced.written);
            // symlink_status does not follow links, so this shows each link was replaced by a
            // regular file, not written through.
            EXPECT_EQ(std::filesystem::symlink_status(place / name).type(), std::filesystem::file_type::regular);
            EXPECT_EQ(test_support::read_file(place / name), whole);
        }
        EXPECT_EQ(mode_of(place / "taken"), 0640u);
        EXPECT_EQ(test_support::read_file(outside), old);
        EXPECT_FALSE(std::filesystem::exists(place / "nowhere"));

        struct Refused {
            const char* name;
            std::filesystem::file_type type;
            bool not_regular;
        };
        // Only the folder reports EISDIR without not_regular; the FIFO, socket and device all set
        // not_regular.
        const Refused refused[] = {
            {"folder", std::filesystem::file_type::directory, false},
            {"fifo", std::filesystem::file_type::fifo, true},
            {"socket", std::filesystem::file_type::socket, true},
            {"device", std::filesystem::file_type::character, true},
        };
        for (const Refused& entry : refused) {
            SCOPED_TRACE(entry.name);
            if (std::string(entry.name) == "device" && !device)
                continue;  // device nodes are made by root only
            const codec::AtomicWriteResult result = codec::write_new_file_in(folder, entry.name, pieces, way);
            EXPECT_FALSE(result.written);
            EXPECT_FALSE(result.created);
            EXPECT_EQ(result.not_regular, entry.not_regular);
            if (!entry.not_regular) {
                EXPECT_EQ(result.error, EISDIR);
            }
            // The node at the name is still of its old type.
            EXPECT_EQ(std::filesystem::symlink_status(place / entry.name).type(), entry.type);
        }
        // Nothing was written inside the folder that stood at the name.
        EXPECT_TRUE(std::filesystem::is_empty(place / "folder"));

        codec::AtomicWriteResult full;
        {
            // Limited to this write only. 64 KiB + 3 bytes cannot fit under 4096.
            FileSizeLimit limit(4096);
            full = codec::write_new_file_in(folder, "full", pieces, way);
        }
        close(folder);
        EXPECT_FALSE(full.written);
        EXPECT_TRUE(full.created);
        EXPECT_EQ(full.error, EFBIG);
        EXPECT_FALSE(std::filesystem::exists(place / "full"));
        // names_in sorts, so the list is in sorted order. "full" and "nowhere" must be absent.
        std::vector<std::string> expected = {"fifo",  "folder",  "folderlink", "fresh",
                                             "link",  "outlink", "socket",     "taken"};
        if (device)
            expected.insert(expected.begin(), "device");
        EXPECT_EQ(names_in(place), expected);
    }
}

// The one atomic writer writes only into a regular file: a target, or the file a link names, that
// is a FIFO, socket or device is refused before anything is made, and the node stays as it was
// (the device rows need root; the node is the test's own). The codec's writers give their
// not-a-regular-file codes.
TEST(AtomicWriter, ATargetThatIsNoRegularFileIsRefusedAndKept)
{
    using test_support::SpecialFile;
    struct Case {
        const char* name;
        SpecialFile kind;
        bool through_link;
        std::filesystem::file_type type;
    };
    const Case cases[] = {
        {"a FIFO", SpecialFile::Fifo, false, std::filesystem::file_type::fifo},
        {"a link to a FIFO", SpecialFile::Fifo, true, std::filesystem::file_type::fifo},
        {"a socket", SpecialFile::Socket, false, std::filesystem::file_type::socket},
        {"a link to a socket", SpecialFile::Socket, true, std::filesystem::file_type::socket},
        {"a device", SpecialFile::CharacterDevice, false, std::filesystem::file_type::character},
        {"a link to a device", SpecialFile::CharacterDevice, true, std::filesystem::file_type::character},
    };
    const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test_support::TempDir dir;
        const auto node = dir.path() / "node";
        // Only the device rows may fail to make their node; any other failure stops the test.
        if (!test_support::make_special_file(node, test.kind)) {
            ASSERT_EQ(test.kind, SpecialFile::CharacterDevice);
            continue;  // device nodes are made by root only
        }
        // The writers get either the node itself or a link naming it.
        auto target = node;
        if (test.through_link) {
            target = dir.path() / "link";
            std::filesystem::create_symlink(node, target);
        }
        for (const codec::FileSync sync : {codec::FileSync::Synced, codec::FileSync::Unsynced}) {
            const codec::AtomicWriteResult result = codec::write_file_atomically(target.string(), span_of(bytes), sync);
            EXPECT_FALSE(result.written);
            EXPECT_FALSE(result.created);
            EXPECT_TRUE(result.not_regular);
        }
        // The raw writer's not-a-regular-file code, -5, is the same number its reader gives a
        // FIFO.
        EXPECT_EQ(codec::write_raw_from_memsize(target.c_str(), bytes.data(), 3), -5);
        EXPECT_EQ(codec::save_raster_file(target.c_str(), bytes), codec::kRasterNotRegularFile);
        // The node was neither replaced nor turned into a regular file.
        EXPECT_EQ(std::filesystem::symlink_status(node).type(), test.type);
        if (test.through_link) {
            EXPECT_TRUE(std::filesystem::is_symlink(target));
        }
        // The node, plus the link when there is one: no temporary left in either case.
        EXPECT_EQ(entries(dir.path()), test.through_link ? 2u : 1u);
    }
}

// A save killed part-way may leave its temporary file behind, under the target's name + the
// program's mark + twelve letters or digits. The next synced write of the same target removes those
// that no running writer holds (regular files of this user, not locked); everything else stays: a
// temporary another writer holds, the user's own files that only look like temporary ones, other
// targets' temporaries, links, folders, FIFOs, other users' files.
TEST(AtomicWriter, TheNextSaveRemovesOnlyItsOwnTemporariesThatNoWriterHolds)
{
    test_support::TempDir dir;
    const auto folder = dir.path();
    const std::vector<std::uint8_t> left(5000, 0x11);
    test_support::write_file(folder / "a.nist", {'o', 'l', 'd'});
    // Temporary names are built from this mark, so the rows follow it rather than a fixed
    // spelling.
    const std::string mark(codec::kTemporaryMark);
    struct Entry {
        std::string name;
        bool removed;
    };
    // removed is true only for names with exactly twelve letters or digits after the mark, and
    // even then only for the plain regular files among them.
    const Entry entries_made[] = {
        {"a.nist" + mark + "Ab3xY9Cd0123", true},
        {"a.nist" + mark + "000000000000", true},
        {"a.nist" + mark + "HeldByWriter", false},  // locked below
        {"a.nist" + mark + "Ab3xY9Cd012", false},    // eleven characters
        {"a.nist" + mark + "Ab3xY9Cd01234", false},  // thirteen
        {"a.nist" + mark + "Ab3xY9Cd01_3", false},   // not a letter or digit
        {"b.nist" + mark + "Ab3xY9Cd0123", false},   // another target's
        {"a.nist.tmp-Ab3xY9", false},                // the user's own names
        {"a.nist.tmp-backup", false},
        {"a.nist.tmp-draft1", false},
        {"a.nist" + mark + "Link01Link01", false},   // a link
        {"a.nist" + mark + "Fold01Fold01", false},   // a folder
        {"a.nist" + mark + "Fifo01Fifo01", false},   // a FIFO
        {"a.nist" + mark + "Else01Else01", false},   // another user's
    };
    // Every name starts as a regular file of 5000 bytes. The link, folder and FIFO rows are then
    // remade as their own kind.
    for (const Entry& entry : entries_made)
        test_support::write_file(folder / entry.name, left);
    std::filesystem::remove(folder / ("a.nist" + mark + "Link01Link01"));
    std::filesystem::create_symlink(folder / ("b.nist" + mark + "Ab3xY9Cd0123"), folder / ("a.nist" + mark + "Link01Link01"));
    std::filesystem::remove(folder / ("a.nist" + mark + "Fold01Fold01"));
    std::filesystem::create_directory(folder / ("a.nist" + mark + "Fold01Fold01"));
    std::filesystem::remove(folder / ("a.nist" + mark + "Fifo01Fifo01"));
    ASSERT_EQ(mkfifo((folder / ("a.nist" + mark + "Fifo01Fifo01")).c_str(), 0600), 0);
    // Giving a file to another user works only as root; other_user lets the row be skipped
    // otherwise.
    const bool other_user = chown((folder / ("a.nist" + mark + "Else01Else01")).c_str(), geteuid() + 1, getegid()) == 0;
    // An exclusive flock held for the rest of the test stands in for a writer still using its
    // temporary.
    const codec::Descriptor held(open((folder / ("a.nist" + mark + "HeldByWriter")).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(held.get(), LOCK_EX), 0);

    // An unsynced write (an export's) leaves them: its folder is swept once, not per file.
    const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
    ASSERT_TRUE(codec::write_file_atomically((folder / "a.nist").string(), span_of(bytes), codec::FileSync::Unsynced).written);
    // The first leftover is still present after the unsynced write.
    EXPECT_TRUE(std::filesystem::exists(folder / entries_made[0].name));
    // Called without a FileSync argument, and expected to sweep, as a synced write does.
    ASSERT_TRUE(codec::write_file_atomically((folder / "a.nist").string(), span_of(bytes)).written);
    EXPECT_EQ(test_support::read_file(folder / "a.nist"), bytes);
    for (const Entry& entry : entries_made) {
        if (entry.name.ends_with("Else01Else01") && !other_user)
            continue;
        // symlink_status counts the link by itself, and counts the FIFO without opening it.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(folder / entry.name)), !entry.removed)
            << entry.name;
    }
    EXPECT_EQ(test_support::read_file(folder / ("b.nist" + mark + "Ab3xY9Cd0123")), left);
    EXPECT_EQ(test_support::read_file(folder / "a.nist.tmp-backup"), left);
}

// The codec's two writers keep their codes over the shared writer: cannot create, cannot write.
TEST(AtomicWriter, CodecWritersReportCreateAndWriteFailuresByTheirCodes)
{
    test_support::TempDir dir;
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    const std::vector<std::uint8_t> large(64 * 1024, 0xA5);
    const auto target = dir.path() / "kept.raw";
    test_support::write_file(target, old);
    const std::string missing = (dir.path() / "no" / "file").string();
    {
        FileSizeLimit limit(4096);
        // Collects the diagnostic lines the codec's writers emit, so the exact message can be
        // compared.
        codec::MessageCapture capture;
        // -3 means the file could be created but not written.
        EXPECT_EQ(codec::write_raw_from_memsize(target.c_str(), large.data(), static_cast<std::int32_t>(large.size())),
                  -3);
        // The file keeps none of the new bytes: the write is all or nothing.
        EXPECT_EQ(capture.take(), "ERROR: write_raw_from_memsize : fwrite : only 0 of 65536 bytes written from file " +
                                      target.string() + "\n");
        // The raster writer fails under the same limit with its own write-error code.
        EXPECT_EQ(codec::save_raster_file(target.c_str(), large), codec::kRasterWriteError);
    }
    // Outside the limit: a missing folder gives the raster writer's cannot-open code.
    EXPECT_EQ(codec::save_raster_file(missing.c_str(), large), codec::kRasterCannotOpen);
    // Neither failed write changed the old file.
    EXPECT_EQ(test_support::read_file(target), old);
    // And neither left a temporary beside it.
    EXPECT_EQ(entries(dir.path()), 1u);
}

}  // namespace
