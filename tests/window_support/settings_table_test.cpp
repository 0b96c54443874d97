// Settings declared as table rows: what a stored text reads as, and when a value is written.
#include "window_support/settings_table.h"

#include "support/ini_file_test.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using window_support::IntegerSetting;

constexpr bool isEvenPercent(int value) { return value > 0 && value % 2 == 0; }

constexpr IntegerSetting kPlain{"View", "zoom", 100, {10, 1600}};
constexpr IntegerSetting kOwnOutside{"View", "mode", 1, {0, 2}, 0};
constexpr IntegerSetting kByPredicate{"View", "even", 2, {0, 0}, 4, isEvenPercent};

class SettingsTable : public test_support::IniFileTest {
protected:
    SettingsTable() : IniFileTest("Window.ini") {}
};

TEST_F(SettingsTable, StoredTextsReadAsTheRowSays)
{
    struct Case {
        const char* stored;  // the [View] line, nullptr: no key
        const IntegerSetting* setting;
        int read;
    };
    const Case cases[] = {
        {nullptr, &kPlain, 100},          {"zoom=250", &kPlain, 250},      {"zoom=1600", &kPlain, 1600},
        {"zoom=1601", &kPlain, 100},      {"zoom=9", &kPlain, 100},        {"zoom=ten", &kPlain, 100},
        {nullptr, &kOwnOutside, 1},       {"mode=2", &kOwnOutside, 2},     {"mode=3", &kOwnOutside, 0},
        {"mode=", &kOwnOutside, 1},       {"even=8", &kByPredicate, 8},    {"even=7", &kByPredicate, 4},
        {"even=0", &kByPredicate, 4},     {nullptr, &kByPredicate, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(no key)");
        writeIni(c.stored ? (std::string("[View]\n") + c.stored + "\n").c_str() : "[View]\n");
        const record_library::IniFile ini(iniPath());
        EXPECT_EQ(window_support::readSetting(ini, *c.setting), c.read);
    }
}

TEST_F(SettingsTable, WritesOnlyWhatDiffersFromTheFile)
{
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        int value;
        const char* after;   // nullptr: no file
    };
    const Case cases[] = {
        {"the default with no file makes none", nullptr, 100, nullptr},
        {"another value makes the file", nullptr, 200, "[View]\nzoom=200\n"},
        {"the stored value leaves the file as it was", "[View]\r\nzoom=200\r\n", 200, "[View]\r\nzoom=200\r\n"},
        {"a stored value out of range is rewritten", "[View]\nzoom=9999\n", 100, "[View]\nzoom=100\n"},
        {"other lines are kept", "; note\n[View]\nother=x\n", 300, "; note\n[View]\nother=x\nzoom=300\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath());
        if (c.before)
            writeIni(c.before);
        EXPECT_TRUE(window_support::rewriteSettingsFile(iniPath(), [&](record_library::IniFile& ini) {
            window_support::writeWhenDifferent(ini, kPlain, c.value);
        }));
        EXPECT_EQ(QFile::exists(iniPath()), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(readIni(), QByteArray(c.after));
        }
    }
}

// Switches read any integer, true when not 0, and are written as 1 or 0; a text is the value
// after '=' without blanks. Each is written only when the file yields another value.
TEST_F(SettingsTable, SwitchesAndTextsReadAndWriteOnlyWhatDiffers)
{
    constexpr window_support::BooleanSetting kSwitch{"Show", "toolbar"};
    constexpr window_support::TextSetting kFolder{"Converter", "input_directory"};
    writeIni("[Show]\ntoolbar=5\n[Converter]\ninput_directory = C:\\temp\\in \n");
    EXPECT_TRUE(window_support::rewriteSettingsFile(iniPath(), [&](record_library::IniFile& ini) {
        EXPECT_TRUE(window_support::readSetting(ini, kSwitch));
        EXPECT_EQ(window_support::readSetting(ini, kFolder), QStringLiteral("C:\\temp\\in"));
        window_support::writeWhenDifferent(ini, kSwitch, true);
        window_support::writeWhenDifferent(ini, kFolder, QStringLiteral("C:\\temp\\in"));
        EXPECT_FALSE(ini.modified());
        window_support::writeWhenDifferent(ini, kSwitch, false);
        window_support::writeWhenDifferent(ini, kFolder, QStringLiteral("/home/in"));
    }));
    EXPECT_EQ(readIni(), QByteArray("[Show]\ntoolbar=0\n[Converter]\ninput_directory=/home/in\n"));
    writeIni("[Show]\ntoolbar=yes\n");
    const record_library::IniFile ini(iniPath());
    EXPECT_FALSE(window_support::readSetting(ini, kSwitch));
    EXPECT_EQ(window_support::readSetting(ini, kFolder), QString());
}

// Under umask 002, as many desktops set it, a settings file and the folders made for it still
// leave group and others without write: the update check would refuse them otherwise. A folder
// already there keeps its mode; a stricter file mode stays. A file others may write is not the
// user's settings at all: neither read nor written, and the user is told.
TEST_F(SettingsTable, WritesNothingGroupOrOthersMayChangeWhateverTheUmask)
{
    const struct RestoredUmask {
        mode_t previous;
        ~RestoredUmask() { ::umask(previous); }
    } restored{::umask(002)};
    const QString base = QFileInfo(iniPath()).absolutePath();
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    struct Case {
        const char* name;
        QString path;
        int before;  // the file's mode before, -1 for none
        int after;   // -1: left alone
    };
    for (const Case& c : {Case{"new, in a new folder", base + QStringLiteral("/one/Window.ini"), -1, 0644},
                          Case{"new, in new folders", base + QStringLiteral("/a/b/Window.ini"), -1, 0644},
                          Case{"new", iniPath(), -1, 0644}, Case{"was 0664", iniPath(), 0664, 0644},
                          Case{"was 0666", iniPath(), 0666, -1}, Case{"was 0600", iniPath(), 0600, 0600}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(c.path);
        if (c.before >= 0) {
            writeIni("[A]\nb=1\n");
            ASSERT_EQ(::chmod(QFile::encodeName(c.path).constData(), static_cast<mode_t>(c.before)), 0);
        }
        const window_support::SettingsWrite written =
            window_support::rewriteSettingsFile(c.path, [](record_library::IniFile& ini) {
                window_support::writeWhenDifferent(ini, kPlain, 200);
            });
        struct stat info {};
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_EQ(::stat(QFile::encodeName(c.path).constData(), &info), 0);
        if (c.after < 0) {
            EXPECT_FALSE(written.written);
            EXPECT_TRUE(written.leftAlone.contains(QStringLiteral("others may change it"))) << written.leftAlone.toStdString();
            EXPECT_EQ(file.readAll(), QByteArray("[A]\nb=1\n"));
            EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(c.before));
            continue;
        }
        EXPECT_TRUE(written.written);
        EXPECT_TRUE(written.leftAlone.isEmpty());
        EXPECT_TRUE(file.readAll().endsWith("[View]\nzoom=200\n"));
        EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(c.after));
    }
    for (const QString& folder : {base + QStringLiteral("/one"), base + QStringLiteral("/a"), base + QStringLiteral("/a/b")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(base).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// Two or three copies of the program saving their settings at once (each a key of its own, over and
// over) lose nothing, also in a folder of the user's own that the group may write: each save is
// written, and every value saved is in the file afterwards. The file system gives the number of a
// file one copy replaced to the next new file, and a copy that read before the other wrote would
// otherwise write back what it read.
TEST_F(SettingsTable, CopiesSavingAtOnceLoseNothing)
{
    struct Case {
        mode_t folderMode;
        int copies;
        int saves;  // by each copy
    };
    const QByteArray folder = QFile::encodeName(QFileInfo(iniPath()).absolutePath());
    for (const Case& c : {Case{0700, 2, 300}, Case{0770, 2, 150}, Case{0770, 3, 150}}) {
        SCOPED_TRACE(std::to_string(c.copies) + " copies, folder " + std::to_string(c.folderMode));
        ASSERT_EQ(::chmod(folder.constData(), c.folderMode), 0);
        // No new settings file is made where the group may write: one is there already.
        writeIni("[Seed]\nx=1\n");
        std::vector<pid_t> copies(static_cast<std::size_t>(c.copies));
        for (int copy = 0; copy < c.copies; ++copy) {
            std::fflush(nullptr);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int notWritten = 0;
                for (int save = 0; save < c.saves; ++save)
                    notWritten += !window_support::rewriteSettingsFile(iniPath(), [&](record_library::IniFile& ini) {
                                       ini.writeInteger(QStringLiteral("Copy%1").arg(copy), QStringLiteral("save%1").arg(save), 1);
                                   }).written;
                ::_exit(notWritten == 0 ? 0 : 1);
            }
            copies[static_cast<std::size_t>(copy)] = child;
        }
        for (const pid_t copy : copies) {
            int status = 0;
            ASSERT_EQ(::waitpid(copy, &status, 0), copy);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save was not written";
        }
        const record_library::IniFile ini(iniPath());
        int lost = 0;
        for (int copy = 0; copy < c.copies; ++copy)
            for (int save = 0; save < c.saves; ++save)
                lost += ini.readInteger(QStringLiteral("Copy%1").arg(copy), QStringLiteral("save%1").arg(save), 0) != 1;
        EXPECT_EQ(lost, 0);
        struct stat lock {};
        ASSERT_EQ(::lstat((folder + "/.settings-lock").constData(), &lock), 0);
        EXPECT_EQ(lock.st_mode & 07777, 0600u);
    }
    ::chmod(folder.constData(), 0700);
}

// Anyone who may read the settings folder can lock the folder itself; a save no longer waits on
// that, or goes on without its turn: it holds a lock on a file that only the user can open.
TEST_F(SettingsTable, ALockOnTheFolderKeepsNoSaveFromItsTurn)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(iniPath()).absolutePath());
    const int onTheFolder = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(onTheFolder, 0);
    ASSERT_EQ(::flock(onTheFolder, LOCK_EX | LOCK_NB), 0);
    bool turnHeld = false;
    const window_support::SettingsWrite written =
        window_support::rewriteSettingsFile(iniPath(), [&](record_library::IniFile& ini) {
            // Another copy of the program, trying the lock meanwhile, finds it taken.
            const int another = ::open((folder + "/.settings-lock").constData(), O_RDONLY | O_CLOEXEC);
            turnHeld = another >= 0 && ::flock(another, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            if (another >= 0)
                ::close(another);
            window_support::writeWhenDifferent(ini, kPlain, 200);
        });
    ::close(onTheFolder);
    EXPECT_TRUE(written.written);
    EXPECT_TRUE(turnHeld);
    EXPECT_TRUE(readIni().endsWith("[View]\nzoom=200\n"));
}

}  // namespace
