// Every writer of the program, put over an existing file: the new file keeps the permission bits of
// the user's own file but never set-user-ID, set-group-ID or sticky. In place of another user's
// file it is that user's file again where the writer may give it to them (root), with their group
// and mode; where not, it is the writer's own and gets what a new file gets, less what the old file
// gave nobody. It keeps the old file's group where the user may give it, and otherwise has no
// group bits.

#include "viewer_fixture.h"

#include "dialogs/batch_extraction.h"
#include "image_viewer/batch_converter.h"
#include "image_viewer/image_formats.h"
#include "image_viewer/image_saving.h"

#include "record_library/images/folder_export.h"
#include "record_library/model/library_state.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/parser.h"
#include "window_support/settings_table.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cstdio>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

// The failures recorded so far in the running test.
int failedParts()
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int k = 0; k < result->total_part_count(); ++k)
        failed += result->GetTestPartResult(k).failed() ? 1 : 0;
    return failed;
}

std::shared_ptr<const codec::Descriptor> openFolder(const fs::path& folder)
{
    return std::make_shared<const codec::Descriptor>(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

class ReplacedFileModes : public ViewerTest {
public:
    struct Writer {
        const char* name;
        std::vector<const char*> targets;  // in `out`; the first may be the only one
        std::function<void(const fs::path& out)> write;
        mode_t withheld = 0;
        // Another user's settings file, or one others may write, is not read, so not rewritten
        // either (the settings tests).
        bool leavesOthersFiles = false;
    };

    // Read from the test's own folder: the rows of another user read it there, where the clone (a
    // home folder of mode 0700, say) may be closed to that user.
    fs::path transaction()
    {
        const fs::path input = temp.path() / "input" / "t.an2";
        if (!fs::exists(input)) {
            fs::create_directories(input.parent_path());
            fs::copy_file(test_support::testdata_dir() / "ansi" / "type-8-sig.an2", input);
            fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::others_read);
        }
        return input;
    }

    // A small picture: the modes are the point, not the pixels.
    static QImage picture() { return QImage(shared("wsq/fp-1.png")).copy(0, 0, 48, 32); }

    fs::path pictureFile()
    {
        const fs::path input = temp.path() / "input" / "p.png";
        if (!fs::exists(input)) {
            fs::create_directories(input.parent_path());
            EXPECT_TRUE(picture().save(qpath(input)));
        }
        return input;
    }

    void convert(const fs::path& out, const char* outputName, int code)
    {
        window_support::BatchItem item;
        item.inputPath = qpath(pictureFile());
        item.relativePath = QStringLiteral("p.png");
        item.outputPath = qpath(out / outputName);
        item.outputRelativePath = QString::fromLatin1(outputName);
        item.outputFolder = openFolder(out);
        image_viewer::ConversionOptions options;
        options.code = code;
        EXPECT_EQ(image_viewer::convertImageFile(item, options), QStringList());
    }

    static constexpr uid_t kUser = 65534;
    static constexpr gid_t kUsersGroup = 65534;
    static constexpr gid_t kProjectGroup = 4242;  // a group of nobody's but the rows'

    // The writer run by kUser (a member of kProjectGroup or not) in a child process, with the
    // failures of that child only: those of earlier rows came along with the fork.
    static void writeAsUser(const Writer& writer, const fs::path& out, bool userInGroup)
    {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const gid_t groups[] = {kProjectGroup};
            if (::setgroups(userInGroup ? 1 : 0, groups) != 0 || ::setgid(kUsersGroup) != 0 || ::setuid(kUser) != 0)
                ::_exit(2);
            const int before = failedParts();
            writer.write(out);
            std::fflush(nullptr);
            ::_exit(failedParts() > before ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the writer failed as that user; 2: the identity was refused";
    }

    // The test's folder open to the rows of another user, who read the inputs there.
    void openToOtherUsers()
    {
        pictureFile();
        transaction();
        fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    }

    std::vector<Writer> writers()
    {
        const QImage picture = ReplacedFileModes::picture();
        return {
            {"save", {"t.an2"},
             [this](const fs::path& out) {
                 ASSERT_EQ(record_library::readNistFile(qpath(transaction())), 1);
                 EXPECT_EQ(record_library::saveNistFile(qpath(out / "t.an2")), 1);
             }},
            {"export", {"type1.txt"},
             [this](const fs::path& out) {
                 ASSERT_EQ(record_library::readNistFile(qpath(transaction())), 1);
                 record_library::exportAllRecordsToFolder(qpath(out));
             }},
            {"batch extraction", {"x/type1.txt"},
             [this](const fs::path& out) {
                 dialogs::BatchExtraction extraction;
                 window_support::BatchItem item;
                 item.inputPath = qpath(transaction());
                 item.outputPath = qpath(out / "x");
                 item.outputRelativePath = QStringLiteral("x");
                 item.outputFolder = openFolder(out);
                 EXPECT_EQ(extraction.extractFile(item), QStringList());
                 extraction.endRun();
             }},
            {"converter", {"a.pgm"}, [this](const fs::path& out) { convert(out, "a.pgm", image_viewer::kSavePgm); }},
            {"converter to Type-8", {"a.bin", "a.txt"},
             [this](const fs::path& out) { convert(out, "a.bin", image_viewer::kSaveType8Packed); }},
            {"viewer save", {"v.png"},
             [picture](const fs::path& out) {
                 EXPECT_TRUE(image_viewer::saveImageFile(picture, qpath(out / "v.png"), image_viewer::kSavePng, false).written);
             }},
            {"viewer Type-8 save", {"v.bin", "v.txt"},
             [picture](const fs::path& out) {
                 EXPECT_TRUE(
                     image_viewer::saveImageFile(picture, qpath(out / "v.bin"), image_viewer::kSaveType8Packed, false)
                         .written);
             }},
            {"settings", {"s.ini"},
             [](const fs::path& out) {
                 EXPECT_TRUE(window_support::rewriteSettingsFile(qpath(out / "s.ini"), [](record_library::IniFile& ini) {
                     ini.writeString(QStringLiteral("Directories"), QStringLiteral("Input"), QStringLiteral("/in"));
                 }));
             },
             S_IWGRP | S_IWOTH, true},
        };
    }
};

TEST_F(ReplacedFileModes, EveryWriterGivesTheUsersPermissionsButNeverSetIdOrAnotherUsersMode)
{
    constexpr uid_t kOtherUser = 65534;
    constexpr mode_t kUmask = 022;
    struct Old {
        const char* what;
        mode_t mode;
        bool otherUser;
        mode_t expected;  // before the writer's withheld bits
    };
    // Root gives another user's file back to them, with their mode: they can still read a 0600 file.
    const Old olds[] = {
        {"own 6777", 06777, false, 0777},
        {"own 4750", 04750, false, 0750},
        {"own 0600", 0600, false, 0600},
        {"another user's 0666", 0666, true, 0666},
        {"another user's 0600", 0600, true, 0600},
        {"another user's 4640", 04640, true, 0640},
    };
    const mode_t mask = ::umask(kUmask);
    int row = 0;
    bool skipped = false;
    for (const Writer& writer : writers()) {
        for (const Old& old : olds) {
            SCOPED_TRACE(std::string(writer.name) + ", " + old.what);
            if (old.otherUser && ::geteuid() != 0) {
                skipped = true;
                continue;
            }
            if (writer.leavesOthersFiles && (old.otherUser || (old.mode & S_IWOTH)))
                continue;
            record_library::resetRecordLibrary();
            const fs::path out = temp.path() / ("out" + std::to_string(row++));
            for (const char* target : writer.targets) {
                const fs::path path = out / target;
                fs::create_directories(path.parent_path());
                test_support::write_file(path, {'o', 'l', 'd'});
                // chown first: it clears set-user-ID and set-group-ID.
                if (old.otherUser) {
                    ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
                }
                ASSERT_EQ(::chmod(path.c_str(), old.mode), 0);
            }
            writer.write(out);
            for (const char* target : writer.targets) {
                SCOPED_TRACE(target);
                struct stat after {};
                ASSERT_EQ(::lstat((out / target).c_str(), &after), 0);
                EXPECT_TRUE(S_ISREG(after.st_mode));
                EXPECT_NE(test_support::read_file(out / target), std::vector<std::uint8_t>({'o', 'l', 'd'}));
                EXPECT_EQ(after.st_mode & 07777, old.expected & ~writer.withheld);
                EXPECT_EQ(after.st_uid, old.otherUser ? kOtherUser : ::geteuid());
                EXPECT_EQ(after.st_gid, old.otherUser ? kOtherUser : ::getegid());
            }
        }
    }
    ::umask(mask);
    if (skipped)
        GTEST_SKIP() << "giving a file to another user (chown) needs root: the rows of another user's file were left out";
}

// The user's own file of a group, 0660: the new file keeps that group where the user may give it
// (root; a user who is a member of it) with the old mode, and where not (a user outside the group)
// it has the user's own group without any group bits, so that no group gains access it never had.
// The rows of another user run in a child process that takes that user's identity (65534); they
// and a group of root's own file need root to be made.
TEST_F(ReplacedFileModes, AReplacedFileKeepsItsGroupOrGivesNoOtherGroupItsBits)
{
    constexpr mode_t kOldMode = 0660;
    struct Row {
        const char* what;
        bool asUser;        // written by kUser in a child process, else by this process
        bool userInGroup;   // kUser is a member of kProjectGroup
        gid_t groupAfter;
        mode_t modeAfter;   // before the writer's withheld bits
    };
    const Row rows[] = {
        {"root's own file of another group", false, false, kProjectGroup, kOldMode},
        {"a user's own file of a group the user is in", true, true, kProjectGroup, kOldMode},
        {"a user's own file of a group the user is not in", true, false, kUsersGroup, kOldMode & ~mode_t{S_IRWXG}},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file a group its owner is not in, and running as another user, need root";
    // The other user reads the inputs and writes into the rows' folders.
    openToOtherUsers();
    const mode_t mask = ::umask(022);
    int row = 0;
    for (const Writer& writer : writers()) {
        for (const Row& old : rows) {
            SCOPED_TRACE(std::string(writer.name) + ", " + old.what);
            record_library::resetRecordLibrary();
            const fs::path out = temp.path() / ("group" + std::to_string(row++));
            const uid_t owner = old.asUser ? kUser : ::geteuid();
            for (const char* target : writer.targets) {
                const fs::path path = out / target;
                fs::create_directories(path.parent_path());
                for (fs::path folder = path.parent_path(); folder != temp.path(); folder = folder.parent_path())
                    ASSERT_EQ(::chown(folder.c_str(), owner, static_cast<gid_t>(-1)), 0);
                test_support::write_file(path, {'o', 'l', 'd'});
                ASSERT_EQ(::chown(path.c_str(), owner, kProjectGroup), 0);
                ASSERT_EQ(::chmod(path.c_str(), kOldMode), 0);
            }
            if (old.asUser)
                writeAsUser(writer, out, old.userInGroup);
            else
                writer.write(out);
            for (const char* target : writer.targets) {
                SCOPED_TRACE(target);
                struct stat after {};
                ASSERT_EQ(::lstat((out / target).c_str(), &after), 0);
                EXPECT_NE(test_support::read_file(out / target), std::vector<std::uint8_t>({'o', 'l', 'd'}));
                EXPECT_EQ(after.st_uid, owner);
                EXPECT_EQ(after.st_gid, old.groupAfter);
                EXPECT_EQ(after.st_mode & 07777, old.modeAfter & ~writer.withheld);
            }
        }
    }
    ::umask(mask);
}

// Another user's file of the group kProjectGroup, saved over by root (who gives the new file back
// to its owner, with its group and mode, as editors do) or by a user in that group or not (in a
// child process that takes that user's identity): whoever could not read the old file cannot read
// the new one. The user's new file takes of the group's and others' bits only what both a new file
// (0644 under the umask 022) and the old file give, and where it cannot keep the group, others (the
// old group's members among them now) only what the old group had too: a 0604 file's group gains
// no read.
TEST_F(ReplacedFileModes, AFileSavedOverAnotherUsersIsReadableByNobodyWhoCouldNotReadTheOld)
{
    constexpr uid_t kOldOwner = 4343;  // neither root nor kUser
    enum class By { Root, UserInGroup, UserNotInGroup };
    struct Row {
        mode_t oldMode;
        By by;
        mode_t modeAfter;  // before the writer's withheld bits
    };
    const Row rows[] = {
        {0600, By::Root, 0600},           {0604, By::Root, 0604},           {0640, By::Root, 0640},
        {0644, By::Root, 0644},           {0660, By::Root, 0660},           {0600, By::UserInGroup, 0600},
        {0604, By::UserInGroup, 0604},    {0640, By::UserInGroup, 0640},    {0644, By::UserInGroup, 0644},
        {0660, By::UserInGroup, 0640},    {0600, By::UserNotInGroup, 0600}, {0604, By::UserNotInGroup, 0600},
        {0640, By::UserNotInGroup, 0600}, {0644, By::UserNotInGroup, 0604}, {0660, By::UserNotInGroup, 0600},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user, and running as another user, need root";
    openToOtherUsers();
    const mode_t mask = ::umask(022);
    int row = 0;
    for (const Writer& writer : writers()) {
        for (const Row& old : rows) {
            const char* by = old.by == By::Root ? "root" : old.by == By::UserInGroup ? "a user in the group" : "a user outside the group";
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(old.oldMode));
            SCOPED_TRACE(std::string(writer.name) + ", " + mode + " by " + by);
            if (writer.leavesOthersFiles)
                continue;
            record_library::resetRecordLibrary();
            const fs::path out = temp.path() / ("other" + std::to_string(row++));
            const uid_t writerId = old.by == By::Root ? ::geteuid() : kUser;
            for (const char* target : writer.targets) {
                const fs::path path = out / target;
                fs::create_directories(path.parent_path());
                for (fs::path folder = path.parent_path(); folder != temp.path(); folder = folder.parent_path())
                    ASSERT_EQ(::chown(folder.c_str(), writerId, static_cast<gid_t>(-1)), 0);
                test_support::write_file(path, {'o', 'l', 'd'});
                ASSERT_EQ(::chown(path.c_str(), kOldOwner, kProjectGroup), 0);
                ASSERT_EQ(::chmod(path.c_str(), old.oldMode), 0);
            }
            if (old.by == By::Root)
                writer.write(out);
            else
                writeAsUser(writer, out, old.by == By::UserInGroup);
            for (const char* target : writer.targets) {
                SCOPED_TRACE(target);
                struct stat after {};
                ASSERT_EQ(::lstat((out / target).c_str(), &after), 0);
                EXPECT_NE(test_support::read_file(out / target), std::vector<std::uint8_t>({'o', 'l', 'd'}));
                EXPECT_EQ(after.st_uid, old.by == By::Root ? kOldOwner : writerId);
                EXPECT_EQ(after.st_gid, old.by == By::UserNotInGroup ? kUsersGroup : kProjectGroup);
                EXPECT_EQ(after.st_mode & 07777, old.modeAfter & ~writer.withheld);
            }
        }
    }
    ::umask(mask);
}

}  // namespace
