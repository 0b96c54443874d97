// A new transaction's exact bytes for a given date, saving byte for byte, and saves that fail
// without touching the file already there.

#include "library_fixture.h"

#include "codec/files/temporary_names.h"
#include "record_library/model/new_transaction.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace record_library {
namespace {

using testing::LibraryTest;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes loadedFile()
{
    const auto& lib = library();
    return Bytes(lib.buffer.begin(), lib.buffer.begin() + lib.buffer_length);
}

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

const std::string kThreeDigitRecord =
    "1.001:97\x1d" "1.002:0300\x1d" "1.003:1\x1f" "0\x1d" "1.004:\x1d" "1.005:20270103\x1d" "1.007:\x1d"
    "1.008:\x1d" "1.009:\x1d" "1.011:19.69\x1d" "1.012:19.69\x1c";

// Runs `write` while the process may not write files larger than `bytes`: writes fail part-way.
template <typename Write>
void withFileSizeLimit(rlim_t bytes, Write write)
{
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    write();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);
}

using NewTransaction = LibraryTest;

TEST_F(NewTransaction, ThreeDigitTagsWithTheGivenDate)
{
    ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);
    EXPECT_EQ(loadedFile(), bytesOf(kThreeDigitRecord));
    EXPECT_EQ(library().buffer_length, 97);
    EXPECT_EQ(library().record_present[1], 1);
    EXPECT_EQ(library().type1_record.len, 97);
    EXPECT_EQ(library().type1_record.cnt, QByteArray("1\x1f" "0"));
    EXPECT_EQ(getFieldValue(1, 0, 5, {}), QByteArray("20270103"));
    for (std::int32_t type = 2; type <= 99; ++type)
        EXPECT_EQ(recordListCount(type), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
}

TEST_F(NewTransaction, TwoDigitTagsFromEitherSetting)
{
    for (int which = 0; which < 2; ++which) {
        auto& lib = library();
        lib.type1_record_1_01 = which == 0 ? 1 : 0;
        lib.type1_record_1_01_IDC_double_digit = which == 1 ? 1 : 0;
        ASSERT_EQ(createNewNistFile(QDate(2026, 12, 14)), 1);
        EXPECT_EQ(loadedFile(), bytesOf("1.01:87\x1d" "1.02:0300\x1d" "1.03:1\x1f" "0\x1d" "1.04:\x1d"
                                        "1.05:20261214\x1d" "1.07:\x1d" "1.08:\x1d" "1.09:\x1d" "1.11:19.69\x1d"
                                        "1.12:19.69\x1c"));
        EXPECT_EQ(library().type1_record.len, 87);
    }
}

TEST_F(NewTransaction, TodayFromTheLocalClock)
{
    const QDate before = QDate::currentDate();
    ASSERT_EQ(createNewNistFile(), 1);
    const QDate after = QDate::currentDate();
    const auto date = getFieldValue(1, 0, 5, {});
    ASSERT_TRUE(date.has_value());
    EXPECT_TRUE(*date == before.toString("yyyyMMdd").toLatin1() || *date == after.toString("yyyyMMdd").toLatin1());
}

// With a Type-1 field count setting of 5 or less the grid has no DAT row: the date cannot be set,
// the record keeps its placeholder date and the field setter's refusal says so.
TEST_F(NewTransaction, GridWithoutDateRowKeepsThePlaceholderAndSaysSo)
{
    const auto folder = config_home.path() / "Marlivox" / "Quorstel";
    for (const int fields : {6, 5, 2}) {
        SCOPED_TRACE(fields);
        resetRecordLibrary();
        test_support::write_file(folder / "Tessarine.ini",
                                 bytesOf("[Tessarine]\ntype1_record_number_of_fields=" + std::to_string(fields) + "\n"));
        initRecordLibrary();
        ASSERT_EQ(library().type1_field_grid.rowCount(), fields);
        errors.clear();
        ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);
        std::string expected = kThreeDigitRecord;
        if (fields <= 5)
            expected.replace(expected.find("20270103"), 8, "20081231");
        EXPECT_EQ(loadedFile(), bytesOf(expected));
        const QString refusal = QStringLiteral("Error: Type-1 record with record_field_number := 5 is invalid.\r\n"
                                               "Unable to Insert Type-1 Record");
        EXPECT_EQ(errors.contains(refusal), fields <= 5) << errors.join("|").toStdString();
        if (fields <= 5) {
            EXPECT_EQ(errors.back(), refusal);
        }
    }
}

TEST_F(NewTransaction, ReplacesTheLoadedFile)
{
    ASSERT_EQ(loadBytes(test_support::read_file(test_support::testdata_dir() / "ansi" / "type-4-slaps.an2")), 1);
    ASSERT_EQ(recordListCount(4), 4);
    ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);
    EXPECT_EQ(recordListCount(4), 0);
    EXPECT_EQ(library().record_present[4], 0);
    EXPECT_EQ(loadedFile(), bytesOf(kThreeDigitRecord));
}

using SaveNistFile = LibraryTest;

TEST_F(SaveNistFile, NewTransactionSavedByteForByte)
{
    test_support::TempDir dir;
    ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);
    const auto path = dir.path() / "new.nist";
    ASSERT_EQ(saveNistFile(qpath(path)), 1);
    EXPECT_EQ(test_support::read_file(path), bytesOf(kThreeDigitRecord));
    EXPECT_EQ(library().last_library_error, "OK. No error");
}

TEST_F(SaveNistFile, LoadSaveLoadIsByteIdenticalForEverySharedFile)
{
    test_support::TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(test_support::testdata_dir() / "ansi")) {
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes original = test_support::read_file(entry.path());
        ASSERT_EQ(readNistFile(qpath(entry.path())), 1);
        const auto first = dir.path() / "first.an2";
        ASSERT_EQ(saveNistFile(qpath(first)), 1);
        EXPECT_EQ(test_support::read_file(first), original);
        ASSERT_EQ(readNistFile(qpath(first)), 1);
        const auto second = dir.path() / "second.an2";
        ASSERT_EQ(saveNistFile(qpath(second)), 1);
        EXPECT_EQ(test_support::read_file(second), original);
    }
}

// Also the temporary file that a save of it killed part-way left beside it goes, under the
// program's own mark; the user's files named alike stay.
TEST_F(SaveNistFile, ReplacesAWholeLongerFile)
{
    test_support::TempDir dir;
    const auto path = dir.path() / "old.nist";
    test_support::write_file(path, Bytes(5000, 'x'));
    const std::string stale = "old.nist" + std::string(codec::kTemporaryMark) + "k1LLedSave01";
    test_support::write_file(dir.path() / stale, Bytes(2500, 'x'));
    const std::set<std::string> users = {"old.nist.tmp-backup", "old.nist.tmp-k1LLed"};
    for (const std::string& name : users)
        test_support::write_file(dir.path() / name, Bytes(10, 'u'));
    ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);
    ASSERT_EQ(saveNistFile(qpath(path)), 1);
    EXPECT_EQ(test_support::read_file(path), bytesOf(kThreeDigitRecord));
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    std::set<std::string> expected = users;
    expected.insert("old.nist");
    EXPECT_EQ(left, expected);
    for (const std::string& name : users)
        EXPECT_EQ(test_support::read_file(dir.path() / name), Bytes(10, 'u'));
}

// A pipe, socket or device at the name, or named by a link there, is no file to save into: the
// save is refused with the reader's words and the node stays as it was (the device row needs root;
// its node is the test's own).
TEST_F(SaveNistFile, ATargetThatIsNoRegularFileIsRefusedAndKept)
{
    using test_support::SpecialFile;
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        SpecialFile kind;
        bool through_link;
        fs::file_type type;
    };
    const Case cases[] = {
        {"a FIFO", SpecialFile::Fifo, false, fs::file_type::fifo},
        {"a link to a FIFO", SpecialFile::Fifo, true, fs::file_type::fifo},
        {"a socket", SpecialFile::Socket, false, fs::file_type::socket},
        {"a device", SpecialFile::CharacterDevice, false, fs::file_type::character},
        {"a link to a device", SpecialFile::CharacterDevice, true, fs::file_type::character},
    };
    ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test_support::TempDir dir;
        const fs::path node = dir.path() / "node";
        if (!test_support::make_special_file(node, test.kind)) {
            ASSERT_EQ(test.kind, SpecialFile::CharacterDevice);
            ASSERT_NE(geteuid(), 0u);
            continue;  // device nodes are made by root only
        }
        fs::path target = node;
        if (test.through_link) {
            target = dir.path() / "link.nist";
            fs::create_symlink(node, target);
        }
        errors.clear();
        EXPECT_EQ(saveNistFile(qpath(target)), 0);
        EXPECT_EQ(errors, QStringList{"Error: unable to save file:\r\n" + qpath(target) +
                                      "\r\nnot a regular file (a pipe, socket or device)"});
        EXPECT_EQ(fs::symlink_status(node).type(), test.type);
        if (test.through_link) {
            EXPECT_TRUE(fs::is_symlink(target));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), test.through_link ? 2 : 1);
    }
}

// Two saves of one file started at the same moment, in two processes, a hundred times: both
// succeed and the file is the whole of one of them (neither takes the other's temporary file).
TEST_F(SaveNistFile, TwoSavesOfOneFileAtOnceBothSucceed)
{
    test_support::TempDir dir;
    const auto path = dir.path() / "shared.nist";
    const Bytes first = test_support::read_file(test_support::testdata_dir() / "ansi" / "type-4-slaps.an2");
    const Bytes second = test_support::read_file(test_support::testdata_dir() / "ansi" / "type-14-tip-eji-wsq.an2");
    constexpr int kRounds = 100;
    int both = 0;
    for (int round = 0; round < kRounds; ++round) {
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        pid_t children[2];
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(loadNistBuffer(k == 0 ? first : second), 1);
            children[k] = fork();
            ASSERT_GE(children[k], 0);
            if (children[k] == 0) {
                close(gate[1]);
                char start = 0;
                while (read(gate[0], &start, 1) < 0 && errno == EINTR) {
                }
                _exit(saveNistFile(qpath(path)) == 1 ? 0 : 1);
            }
        }
        close(gate[0]);
        close(gate[1]);  // both start
        int succeeded = 0;
        for (const pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            succeeded += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        both += succeeded == 2;
        const Bytes saved = test_support::read_file(path);
        EXPECT_TRUE(saved == first || saved == second) << "round " << round;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "round " << round;
    }
    EXPECT_EQ(both, kRounds);
}

TEST_F(SaveNistFile, CreatesMissingFolders)
{
    test_support::TempDir dir;
    ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);
    const auto path = dir.path() / "a" / "b" / "new.nist";
    ASSERT_EQ(saveNistFile(qpath(path)), 1);
    EXPECT_EQ(test_support::read_file(path), bytesOf(kThreeDigitRecord));
}

// Only "/" separates folders: a ':' or a backslash in the name is part of it (no drive letters
// here), so no folder "c:" is made beside the file.
TEST_F(SaveNistFile, ColonsAndBackslashesBelongToTheFileName)
{
    ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);
    for (const char* name : {"c:d.an2", "a\\b.an2", "x:\\y:z.nist"}) {
        SCOPED_TRACE(name);
        test_support::TempDir dir;
        ASSERT_EQ(saveNistFile(qpath(dir.path() / name)), 1) << library().last_library_error.toStdString();
        std::vector<std::filesystem::directory_entry> entries(std::filesystem::directory_iterator(dir.path()), {});
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].path().filename(), name);
        EXPECT_TRUE(entries[0].is_regular_file());
        EXPECT_EQ(test_support::read_file(entries[0].path()), bytesOf(kThreeDigitRecord));
    }
}

TEST_F(SaveNistFile, RefusedPaths)
{
    test_support::TempDir dir;
    test_support::write_file(dir.path() / "plain-file", Bytes{1});
    ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);
    const QString cases[] = {
        QStringLiteral("out.nist"),                              // no folder part
        QStringLiteral("c:out.nist"),                            // nor here: ':' is no separator
        QString(),                                               // empty
        qpath(dir.path() / "plain-file" / "sub" / "out.nist"),  // the folder cannot be made
    };
    for (const QString& path : cases) {
        errors.clear();
        EXPECT_EQ(saveNistFile(path), 0) << path.toStdString();
        EXPECT_EQ(errors, QStringList{"Error: invalid filename for file saving."});
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("out.nist")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("c:")));
}

TEST_F(SaveNistFile, NothingLoaded)
{
    test_support::TempDir dir;
    EXPECT_EQ(saveNistFile(qpath(dir.path() / "x.nist")), 0);
    EXPECT_EQ(errors, QStringList{"Error: NIST file is not yet created or read.\r\nPlease create or read NIST file at "
                                  "first."});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.nist"));
}

// The write fails part-way (the process may not write files larger than 40 bytes): the save
// reports it and the file already there keeps its content.
TEST_F(SaveNistFile, FailedWriteLeavesTheOldFileIntact)
{
    test_support::TempDir dir;
    const auto path = dir.path() / "kept.nist";
    const Bytes old_content = bytesOf("old content");
    test_support::write_file(path, old_content);
    ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);

    std::int32_t result = 0;
    withFileSizeLimit(40, [&] { result = saveNistFile(qpath(path)); });

    EXPECT_EQ(result, 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Error: unable to save file:\r\n" + qpath(path) + "\r\n")) << errors[0].toStdString();
    EXPECT_EQ(test_support::read_file(path), old_content);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

// A folder the user may not write to (not testable as root, who may write anywhere).
TEST_F(SaveNistFile, UnwritableFolderLeavesTheOldFileIntact)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    test_support::TempDir dir;
    const auto path = dir.path() / "kept.nist";
    const Bytes old_content = bytesOf("old content");
    test_support::write_file(path, old_content);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ASSERT_EQ(createNewNistFile(QDate(2027, 1, 3)), 1);
    const std::int32_t result = saveNistFile(qpath(path));
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(test_support::read_file(path), old_content);
}

// Both ways of writing a whole file (synced for a save, unsynced for the many files of an export)
// leave either the old file or the whole new one, and never a temporary file.
TEST(WriteWholeFile, TheTargetIsTheOldFileOrTheWholeNewOne)
{
    const Bytes content = bytesOf("the new content, longer than forty bytes in all");
    for (const WriteDurability durability : {WriteDurability::Synced, WriteDurability::Unsynced}) {
        SCOPED_TRACE(durability == WriteDurability::Synced ? "synced" : "unsynced");
        test_support::TempDir dir;
        const auto path = dir.path() / "target.txt";
        auto entries = [&dir] {
            return std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator());
        };

        test_support::write_file(path, Bytes(1000, 'x'));
        FileWriteResult result = writeWholeFile(qpath(path), content, durability);
        EXPECT_TRUE(result.written);
        EXPECT_EQ(test_support::read_file(path), content);
        EXPECT_EQ(entries(), 1);

        // Cut short by the file-size limit.
        withFileSizeLimit(40, [&] { result = writeWholeFile(qpath(path), Bytes(100, 'y'), durability); });
        EXPECT_FALSE(result.written);
        EXPECT_TRUE(result.created);
        EXPECT_FALSE(result.reason.isEmpty());
        EXPECT_EQ(test_support::read_file(path), content);
        EXPECT_EQ(entries(), 1);

        // A folder of that name: the file cannot be created.
        std::filesystem::create_directory(dir.path() / "folder");
        result = writeWholeFile(qpath(dir.path() / "folder"), content, durability);
        EXPECT_FALSE(result.written);
        EXPECT_FALSE(result.created);
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder"));
        EXPECT_EQ(entries(), 2);
    }
}

}  // namespace
}  // namespace record_library
