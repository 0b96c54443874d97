// The settings folders as every reader and writer judges them: a link on the way is followed only
// where it is the user's own, and a folder that is not the user's is neither read nor written.

#include "record_library/model/ini_file.h"
#include "record_library/model/library_state.h"
#include "record_library/model/settings_folder.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace record_library {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody
// chown and lchown to another user need root, so the rows that depend on them are skipped when
// this is false.
const bool kRoot = ::geteuid() == 0;

// A folder of the user's own, 0700, with settings files that say it was read.
void makeSettingsHere(const fs::path& folder)
{
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    // These values differ from the defaults the readers fall back on (page 1, empty folder), so a
    // value read back shows that the file was used.
    std::ofstream(folder / "Quorstel.ini") << "[View]\nactive_page=5\n[Directories]\noutput_directory=/theirs\n";
    std::ofstream(folder / "Tessarine.ini") << "[Tessarine]\ntype1_record_1_01=1\n";
}

// A link at `at` saying `target`, owned by `owner`.
bool linkAt(const fs::path& at, const std::string& target, uid_t owner)
{
    // lchown changes the owner of the link itself rather than its target, and the verdict depends
    // on who owns each link. A failure of either call returns false, which fails the row.
    return ::symlink(target.c_str(), at.c_str()) == 0 && ::lchown(at.c_str(), owner, owner) == 0;
}

// The configuration folder `top`/config and the way down to Marlivox/Quorstel, laid out as a row says.
struct Layout {
    const char* name;
    bool needsRoot;
    // The make function builds the row's layout under top and returns false if any step failed.
    std::function<bool(const fs::path& top)> make;
    // This is the verdict openSettingsFolder is expected to give for the layout.
    FolderVerdict verdict;
    const char* reason;  // part of the reason given; "" for none
};

class SettingsFolders : public ::testing::Test {
protected:
    // The library is reset on both sides so state from one test's init does not carry into the
    // next.
    void SetUp() override { resetRecordLibrary(); }
    void TearDown() override { resetRecordLibrary(); }

    test_support::ScopedConfigHome home;  // restores the configuration folder afterwards
    // Members are initialised in declaration order, so these paths can derive from home only
    // because they are declared after it.
    fs::path top = home.path();
    fs::path config = top / "config";
    fs::path marlivox = config / "Marlivox";
    fs::path quorstel = marlivox / "Quorstel";
    QString folder = QString::fromStdString(quorstel.string());
};

TEST_F(SettingsFolders, EveryReaderTakesOnlyAFolderOfTheUsersOwn)
{
    const fs::path elsewhere = top / "elsewhere";
    const uid_t me = ::geteuid();
    // Rows cover the user's folder at modes 0700, 0770 and 0777, folders and links owned by
    // another user at each of the three levels, the user's own links both absolute and relative, a
    // loop, a file in place of a folder, and nothing at all.
    const Layout layouts[] = {
        {"the user's own folders", false, [&](const fs::path&) { makeSettingsHere(quorstel); return true; },
         FolderVerdict::Yours, ""},
        {"a folder of the user's that the group may write", false,
         [&](const fs::path&) { makeSettingsHere(quorstel); return ::chmod(quorstel.c_str(), 0770) == 0; },
         FolderVerdict::GroupMayWrite, "its folder is not yours alone"},
        {"a folder of the user's that others may write", false,
         [&](const fs::path&) { makeSettingsHere(quorstel); return ::chmod(quorstel.c_str(), 0777) == 0; },
         FolderVerdict::NotUsed, "others may write it"},
        {"another user's folder, 0777", true,
         [&](const fs::path&) {
             makeSettingsHere(quorstel);
             return ::chmod(quorstel.c_str(), 0777) == 0 && ::chown(quorstel.c_str(), kOtherUser, kOtherUser) == 0;
         },
         FolderVerdict::NotUsed, "it is not your own"},
        {"another user's 0700 folder", true,
         [&](const fs::path&) {
             makeSettingsHere(quorstel);
             return ::chown(quorstel.c_str(), kOtherUser, kOtherUser) == 0;
         },
         FolderVerdict::NotUsed, "it is not your own"},
        {"another user's link at Quorstel, to a folder of the user's", true,
         [&](const fs::path&) {
             makeSettingsHere(elsewhere);
             fs::create_directories(marlivox);
             // The reason strings below end with a path, a quote and a closing parenthesis. The
             // notice quotes the link that was refused, so matching this tail shows which level of
             // the path was blamed.
             return linkAt(quorstel, elsewhere.string(), kOtherUser);
         },
         FolderVerdict::NotUsed, "/config/Marlivox/Quorstel\")"},
        {"another user's link at Marlivox", true,
         [&](const fs::path&) {
             makeSettingsHere(elsewhere / "Quorstel");
             fs::create_directories(config);
             return linkAt(marlivox, elsewhere.string(), kOtherUser);
         },
         FolderVerdict::NotUsed, "/config/Marlivox\")"},
        {"another user's link at the configuration folder", true,
         [&](const fs::path&) {
             makeSettingsHere(elsewhere / "Marlivox" / "Quorstel");
             return linkAt(config, elsewhere.string(), kOtherUser);
         },
         FolderVerdict::NotUsed, "/config\")"},
        {"the user's own relative link to a sibling that another user replaced by a link", true,
         [&](const fs::path&) {
             makeSettingsHere(top / "Downloads");
             fs::create_directories(marlivox);
             // The user's own link leads on to a link owned by someone else, and the notice names
             // that second link. Each link along the way is judged, not only the first.
             return linkAt(quorstel, "Quorstel.real", me) &&
                    linkAt(marlivox / "Quorstel.real", (top / "Downloads").string(), kOtherUser);
         },
         FolderVerdict::NotUsed, "/config/Marlivox/Quorstel.real\")"},
        {"the user's own link at Quorstel, to a folder of the user's", false,
         [&](const fs::path&) {
             makeSettingsHere(elsewhere);
             fs::create_directories(marlivox);
             return linkAt(quorstel, elsewhere.string(), me);
         },
         FolderVerdict::Yours, ""},
        {"the user's own relative link through another link of the user's", false,
         [&](const fs::path&) {
             makeSettingsHere(elsewhere / "Quorstel");
             fs::create_directories(marlivox);
             // "../sibling/./Quorstel" is read from Marlivox and reaches config/sibling/Quorstel.
             // The link sibling then points to ../elsewhere, read from config, which gives
             // top/elsewhere/Quorstel, where the settings were made.
             return linkAt(quorstel, "../sibling/./Quorstel", me) && linkAt(config / "sibling", "../elsewhere", me);
         },
         FolderVerdict::Yours, ""},
        {"the user's own link at Marlivox", false,
         [&](const fs::path&) {
             makeSettingsHere(elsewhere / "Quorstel");
             fs::create_directories(config);
             return linkAt(marlivox, elsewhere.string(), me);
         },
         FolderVerdict::Yours, ""},
        {"the user's own link at the configuration folder", false,
         [&](const fs::path&) {
             makeSettingsHere(elsewhere / "Marlivox" / "Quorstel");
             return linkAt(config, "elsewhere", me);
         },
         FolderVerdict::Yours, ""},
        {"the user's own link at Quorstel to another user's folder", true,
         [&](const fs::path&) {
             makeSettingsHere(elsewhere);
             fs::create_directories(marlivox);
             // The link is the user's own, but the folder it reaches belongs to another user, and
             // that alone refuses it.
             return ::chown(elsewhere.c_str(), kOtherUser, kOtherUser) == 0 && linkAt(quorstel, elsewhere.string(), me);
         },
         FolderVerdict::NotUsed, "it is not your own"},
        {"a loop of the user's links", false,
         [&](const fs::path&) {
             fs::create_directories(marlivox);
             // The two links point at each other, so the walk never reaches a folder. The verdict
             // is Unusable, with no reason given.
             return linkAt(quorstel, "Quorstel.b", me) && linkAt(marlivox / "Quorstel.b", "Quorstel", me);
         },
         FolderVerdict::Unusable, ""},
        {"a file at Marlivox", false,
         [&](const fs::path&) {
             fs::create_directories(config);
             std::ofstream(marlivox) << "x";
             return true;
         },
         FolderVerdict::Unusable, ""},
        {"nothing at Marlivox", false, [&](const fs::path&) { return fs::create_directories(config); },
         FolderVerdict::Absent, ""},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Every row starts from an empty config and no link targets, so nothing made for one row
        // leaks into the next.
        fs::remove_all(config);
        fs::remove_all(elsewhere);
        fs::remove_all(top / "Downloads");
        // Rows that need root are reported and skipped rather than failed.
        if (layout.needsRoot && !kRoot) {
            std::printf("(not made here, needs root: %s)\n", layout.name);
            continue;
        }
        ASSERT_TRUE(layout.make(top));
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

        // With XDG_CONFIG_HOME set to config, the folder judged is config/Marlivox/Quorstel.
        const SettingsFolder judged = openSettingsFolder(folder);
        EXPECT_EQ(judged.verdict, layout.verdict);
        // The path is given with a trailing slash whatever the verdict.
        EXPECT_EQ(judged.path, folder + QLatin1Char('/'));
        EXPECT_TRUE(judged.reason.contains(QString::fromUtf8(layout.reason))) << judged.reason.toStdString();
        // Only Yours and GroupMayWrite count as used. NotUsed, Unusable and Absent do not.
        const bool used = layout.verdict == FolderVerdict::Yours || layout.verdict == FolderVerdict::GroupMayWrite;
        EXPECT_EQ(judged.usable(), used);
        if (layout.verdict == FolderVerdict::NotUsed) {
            EXPECT_TRUE(unusedSettingsFolderNotice(judged).contains(QLatin1Char('"') + judged.path + QLatin1Char('"')));
        }

        // Every reader: the windows' keys, the extractor's output folder, the library's Type-1 setting.
        const IniFile ini(folder + QStringLiteral("/Quorstel.ini"));
        // A reader takes the file's value only when the folder is used; otherwise it returns the
        // default passed in.
        EXPECT_EQ(ini.readInteger(QStringLiteral("View"), QStringLiteral("active_page"), 1), used ? 5 : 1);
        EXPECT_EQ(ini.readString(QStringLiteral("Directories"), QStringLiteral("output_directory"), {}),
                  used ? QStringLiteral("/theirs") : QString());
        // Re-running init makes the library read its Tessarine.ini from the layout just built.
        resetRecordLibrary();
        initRecordLibrary();
        EXPECT_EQ(library().type1_record_1_01, used ? 1 : 0);
        // The writers are still given the path, to tell the user which folder was not used.
        EXPECT_EQ(library().viewer_ini_path, layout.verdict == FolderVerdict::Unusable
                                                 ? QString()
                                                 : folder + QStringLiteral("/Quorstel.ini"));
    }
}

// Making the folders makes each missing one 0700, and nothing past a link that is not the user's.
TEST_F(SettingsFolders, MakingStopsAtAnotherUsersLink)
{
    // Starting with nothing in config, every missing folder down to Quorstel is made, and Quorstel
    // ends up with mode exactly 0700.
    ASSERT_TRUE(makeSettingsFolder(folder));
    struct stat info {};
    ASSERT_EQ(::stat(quorstel.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(openSettingsFolder(folder).verdict, FolderVerdict::Yours);
    if (!kRoot)
        GTEST_SKIP() << "another user's link needs root";
    fs::remove_all(marlivox);
    const fs::path theirs = top / "theirs";
    fs::create_directories(theirs);
    // Marlivox becomes another user's link to a folder the test made, so making the folders must
    // stop there.
    ASSERT_TRUE(linkAt(marlivox, theirs.string(), kOtherUser));
    EXPECT_TRUE(makeSettingsFolder(folder));  // there, but not used
    // Nothing was made inside the folder the link points to.
    EXPECT_FALSE(fs::exists(theirs / "Quorstel"));
    EXPECT_EQ(openSettingsFolder(folder).verdict, FolderVerdict::NotUsed);
}

// A settings file is judged by the same rule as its folder, also through a link at its name (the
// link by the walk's rule, then the file it names and that file's folder): what is not used is not
// read by any reader, the library's "Tessarine.ini" included, and the reader says once which file
// and why. A pipe is not waited on.
TEST_F(SettingsFolders, AFileIsReadOnlyWhenItAndItsFolderAreTheUsersOwn)
{
    const fs::path ownFolder = top / "own";
    const fs::path openFolder = top / "open";
    const fs::path theirFolder = top / "theirs";
    // The settings `file`, its folder given `folderMode`.
    auto fileAt = [](const fs::path& file, mode_t folderMode, uid_t owner, mode_t mode) {
        const fs::path folder = file.parent_path();
        fs::create_directories(folder);
        std::ofstream(file) << "[View]\nactive_page=7\n[Tessarine]\ntype1_record_1_01=1\n";
        return ::chmod(folder.c_str(), folderMode) == 0 && ::chown(file.c_str(), owner, owner) == 0 &&
               ::chmod(file.c_str(), mode) == 0;
    };
    const uid_t me = ::geteuid();
    struct Row {
        const char* name;
        bool needsRoot;
        std::function<bool(const fs::path& at)> make;
        FolderVerdict verdict;
        const char* reason;  // part of what the user is told; "" when nothing is said
    };
    // A group-writable file is used without a notice, but a file others may write is not. A link
    // to a file is refused when the link is someone else's, or when the target's folder is another
    // user's or writable by others; the sticky bit of 01777 does not change that.
    const Row rows[] = {
        {"a file of the user's", false, [&](const fs::path& at) { return fileAt(at, 0700, me, 0644); },
         FolderVerdict::Yours, ""},
        {"a file of the user's that the group may write", false,
         [&](const fs::path& at) { return fileAt(at, 0700, me, 0664); }, FolderVerdict::GroupMayWrite, ""},
        {"a file of the user's that others may write", false,
         [&](const fs::path& at) { return fileAt(at, 0700, me, 0666); }, FolderVerdict::NotUsed,
         "others may change it"},
        {"another user's file", true, [&](const fs::path& at) { return fileAt(at, 0700, kOtherUser, 0644); },
         FolderVerdict::NotUsed, "it is not your own"},
        {"the user's own link to a file of the user's", false,
         [&](const fs::path& at) { return fileAt(ownFolder / "settings.ini", 0700, me, 0600) && linkAt(at, (ownFolder / "settings.ini").string(), me); },
         FolderVerdict::Yours, ""},
        {"the user's own link to another user's file", true,
         [&](const fs::path& at) {
             return fileAt(theirFolder / "settings.ini", 0755, kOtherUser, 0644) && ::chown(theirFolder.c_str(), kOtherUser, kOtherUser) == 0 &&
                    linkAt(at, (theirFolder / "settings.ini").string(), me);
         },
         FolderVerdict::NotUsed, "it is not your own"},
        {"the user's own link to a file of the user's in a folder others may write", false,
         [&](const fs::path& at) { return fileAt(openFolder / "settings.ini", 01777, me, 0600) && linkAt(at, (openFolder / "settings.ini").string(), me); },
         FolderVerdict::NotUsed, "a symbolic link to a file in a folder that others may write"},
        {"the user's own link to a file of the user's in another user's folder", true,
         [&](const fs::path& at) {
             return fileAt(theirFolder / "settings.ini", 0755, me, 0600) && ::chown(theirFolder.c_str(), kOtherUser, kOtherUser) == 0 &&
                    linkAt(at, (theirFolder / "settings.ini").string(), me);
         },
         FolderVerdict::NotUsed, "a symbolic link to a file in a folder that is not yours"},
        {"the user's own link to a file of the user's in a folder the group may write", false,
         [&](const fs::path& at) { return fileAt(ownFolder / "settings.ini", 0770, me, 0600) && linkAt(at, (ownFolder / "settings.ini").string(), me); },
         FolderVerdict::GroupMayWrite, ""},
        {"another user's link to a file of the user's", true,
         [&](const fs::path& at) { return fileAt(ownFolder / "settings.ini", 0700, me, 0600) && linkAt(at, (ownFolder / "settings.ini").string(), kOtherUser); },
         FolderVerdict::NotUsed, "a symbolic link that is not yours"},
        {"a pipe", false, [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }, FolderVerdict::Unusable, ""},
        {"a folder", false, [](const fs::path& at) { return fs::create_directory(at); }, FolderVerdict::Unusable, ""},
        {"nothing", false, [](const fs::path&) { return true; }, FolderVerdict::Absent, ""},
    };
    // Every row runs under a plain settings name and again under Tessarine.ini, which the library
    // reads itself.
    for (const char* name : {"Glimmerset.ini", "Tessarine.ini"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(name) + ": " + row.name);
            fs::remove_all(config);
            for (const fs::path& folder : {ownFolder, openFolder, theirFolder})
                fs::remove_all(folder);
            if (row.needsRoot && !kRoot)
                continue;
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            // Each row starts from a freshly made 0700 folder, so only the file or link at `at`
            // differs from one row to the next.
            ASSERT_TRUE(makeSettingsFolder(folder));
            const fs::path at = quorstel / name;
            ASSERT_TRUE(row.make(at));
            const QString path = QString::fromStdString(at.string());

            // The file is judged within the verdict already given for its folder, and it is passed
            // by its name as bytes.
            const SettingsFile judged = judgeSettingsFile(openSettingsFolder(folder), QFile::encodeName(at.filename().c_str()));
            EXPECT_EQ(judged.verdict, row.verdict);
            const bool used = judged.used();
            const IniFile ini(path);
            EXPECT_EQ(ini.readInteger(QStringLiteral("View"), QStringLiteral("active_page"), 1), used ? 7 : 1);
            // The reader's notice must equal the one built from the verdict, so the two places
            // that word the notice stay in step.
            EXPECT_EQ(ini.unusedNotice(), unusedSettingsNotice(path, judged));
            // A row that gives a reason expects the fixed opening with the quoted path. Rows
            // without one, Unusable and Absent included, expect no notice at all.
            if (*row.reason) {
                EXPECT_TRUE(ini.unusedNotice().startsWith(QStringLiteral("The settings file \"") + path +
                                                          QStringLiteral("\" is not used: ")))
                    << ini.unusedNotice().toStdString();
                EXPECT_TRUE(ini.unusedNotice().contains(QLatin1String(row.reason))) << ini.unusedNotice().toStdString();
            } else {
                EXPECT_TRUE(ini.unusedNotice().isEmpty()) << ini.unusedNotice().toStdString();
            }
            if (std::string(name) == "Tessarine.ini") {
                // Its keys took their defaults, and the main window has the words to say so once.
                resetRecordLibrary();
                initRecordLibrary();
                // The library's keys take their defaults when the file is not used, and it keeps
                // the same notice as the reader.
                EXPECT_EQ(library().type1_record_1_01, used ? 1 : 0);
                EXPECT_EQ(library().library_settings_notice, ini.unusedNotice());
            }
        }
    }
}

bool heldBySomeoneElse(const fs::path& file)
{
    // flock locks belong to an open file description, so this fresh open is refused with
    // EWOULDBLOCK while any other description holds the lock, even one in this same process. The
    // function returns false if the file cannot be opened.
    const codec::Descriptor other(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    return other.isOpen() && ::flock(other.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// The lock is a file only the user can open: anyone who may read the folder can hold a lock on
// the folder itself, which no longer keeps the program's turn from it.
TEST_F(SettingsFolders, TheLockIsAFileOnlyTheUserCanOpen)
{
    makeSettingsHere(quorstel);
    const fs::path lockFile = quorstel / ".settings-lock";
    const codec::Descriptor onTheFolder(::open(quorstel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A lock already held on the folder itself must not stop lockSettingsFolder, because it locks
    // a file inside the folder instead.
    ASSERT_EQ(::flock(onTheFolder.get(), LOCK_EX | LOCK_NB), 0);
    {
        // The descriptor closes at the end of this block and releases the lock, which the check
        // after the block confirms.
        const codec::Descriptor lock = lockSettingsFolder(openSettingsFolder(folder));
        ASSERT_TRUE(lock.isOpen());
        EXPECT_TRUE(heldBySomeoneElse(lockFile));
        struct stat info {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    EXPECT_FALSE(heldBySomeoneElse(lockFile));

    struct Row {
        const char* name;
        bool needsRoot;
        std::function<bool()> make;
    };
    const fs::path target = quorstel / "target";
    // Each of these takes the place of the lock file: a link, dangling or to the user's own file,
    // a file others may open, another user's file, or a folder. All of them must be refused.
    const Row refused[] = {
        {"a link of the user's to a file not there", false, [&] { return linkAt(lockFile, target.string(), ::geteuid()); }},
        {"a link of the user's to a file of the user's", false,
         [&] { return bool(std::ofstream(target) << "") && ::chmod(target.c_str(), 0600) == 0 &&
                      linkAt(lockFile, target.string(), ::geteuid()); }},
        {"a file others may open", false,
         [&] { return bool(std::ofstream(lockFile) << "") && ::chmod(lockFile.c_str(), 0644) == 0; }},
        {"another user's file", true,
         [&] { return bool(std::ofstream(lockFile) << "") && ::chmod(lockFile.c_str(), 0600) == 0 &&
                      ::chown(lockFile.c_str(), kOtherUser, kOtherUser) == 0; }},
        {"a folder", false, [&] { return fs::create_directory(lockFile); }},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        fs::remove_all(lockFile);
        fs::remove_all(target);
        if (row.needsRoot && !kRoot)
            continue;
        ASSERT_TRUE(row.make());
        struct stat before {};
        // The lstat taken before and after must match in inode and mode, so a refusal neither
        // replaces the entry nor changes its mode.
        ASSERT_EQ(::lstat(lockFile.c_str(), &before), 0);
        const bool targetBefore = fs::exists(target);
        EXPECT_FALSE(lockSettingsFolder(openSettingsFolder(folder)).isOpen());
        struct stat after {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // A dangling link must not lead to a target file being created, and an existing target
        // must not be left locked.
        EXPECT_EQ(fs::exists(target), targetBefore);
        if (targetBefore) {
            EXPECT_FALSE(heldBySomeoneElse(target));
        }
    }

    // Where the group may make files too: made 0600, the user's own, and held.
    fs::remove_all(lockFile);
    fs::remove_all(target);
    // With the folder group-writable, the lock file is still made at 0600, owned by the effective
    // user, and held.
    ASSERT_EQ(::chmod(quorstel.c_str(), 0770), 0);
    {
        const codec::Descriptor lock = lockSettingsFolder(openSettingsFolder(folder));
        EXPECT_TRUE(lock.isOpen());
        struct stat info {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_TRUE(heldBySomeoneElse(lockFile));
    }
}

}  // namespace
}  // namespace record_library
