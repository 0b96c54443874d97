// The program's own settings folders and files, as the update check then judges them: whatever the
// umask, nobody but the user may place or change them, so the program never refuses what it wrote.

#include "tests/window_support/window_fakes.h"

#include "dialogs/batch_extraction.h"
#include "dialogs/nist_batch_extractor_form.h"
#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/viewer_settings.h"
#include "image_viewer/viewer_tools.h"
#include "main_window/main_nist_form.h"
#include "main_window/main_window_settings.h"
#include "codec/files/rename_hook.h"
#include "record_library/model/ini_file.h"
#include "record_library/model/library_state.h"
#include "record_library/model/settings_folder.h"
#include "window_support/settings_table.h"
#include "window_support/update_check.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// Permission bits of the entry; -1 when it is not there.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST(SettingsFiles, TheProgramsOwnAreTheUsersAloneWhateverTheUmask)
{
    const ScopedUmask editorsUmask(002);
    test_support::ScopedConfigHome home;
    const QString config = QString::fromStdString(home.path().string());
    const QString quorstel = config + QStringLiteral("/Marlivox/Quorstel/");
    const QString glimmerset = config + QStringLiteral("/Marlivox/Glimmerset/");
    record_library::resetRecordLibrary();
    record_library::initRecordLibrary();
    ASSERT_EQ(record_library::library().viewer_ini_path, quorstel + QStringLiteral("Quorstel.ini"));
    const QString quorstelIni = record_library::library().viewer_ini_path;

    struct Writer {
        const char* name;
        QString file;
        std::function<bool()> write;
    };
    const Writer writers[] = {
        {"the main window", quorstelIni,
         [&] {
             main_window::MainWindowSettings settings;
             settings.activePage = 10;
             return main_window::writeMainWindowSettings(quorstelIni, settings, [](int) { return true; }).written;
         }},
        {"the batch extractor", quorstelIni,
         [&] {
             dialogs::BatchExtractorSettings settings;
             settings.inputDirectory = QStringLiteral("/in");
             return dialogs::writeBatchExtractorSettings(quorstelIni, settings).written;
         }},
        {"the image viewer", glimmerset + QStringLiteral("Glimmerset.ini"),
         [] {
             image_viewer::ViewerSettings settings;
             settings.showZoomToolbar = true;
             return image_viewer::writeViewerSettings(image_viewer::prepareViewerSettingsLocation(), settings).written;
         }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        // A file an editor left 0664 is written back without the others' write.
        for (const bool editedBefore : {false, true}) {
            SCOPED_TRACE(editedBefore ? "a 0664 file there" : "no file there");
            QFile::remove(writer.file);
            if (editedBefore) {
                QFile file(writer.file);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("[Other]\nkey=1\n");
                file.close();
                ASSERT_EQ(modeOf(writer.file), 0664);
            }
            ASSERT_TRUE(writer.write());
            EXPECT_EQ(modeOf(writer.file), 0644);
        }
    }
    for (const QString& folder : {config + QStringLiteral("/Marlivox"), quorstel, glimmerset}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(modeOf(folder), 0700);
    }

    // The update check takes a server named in the file the program wrote, in the folder it made.
    ASSERT_TRUE(window_support::rewriteSettingsFile(quorstelIni, [](record_library::IniFile& ini) {
        ini.writeString(QStringLiteral("Update"), QStringLiteral("UpdateServer"), QStringLiteral("https://own.example"));
    }));
    const window_support::UpdateServerSettings read =
        window_support::updateServerSettingsIn(quorstel, QUrl(QStringLiteral("https://publisher.invalid")));
    EXPECT_EQ(read.updateServer, QUrl(QStringLiteral("https://own.example")));
    EXPECT_TRUE(read.settingsNotice.isEmpty()) << read.settingsNotice.toStdString();
    record_library::resetRecordLibrary();
}

// Bytes of the file; empty when it cannot be read.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           (file.close(), ::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

struct Entry {
    bool present = false;
    struct stat info {};
};
Entry entryOf(const QString& path)
{
    Entry entry;
    entry.present = ::lstat(QFile::encodeName(path).constData(), &entry.info) == 0;
    return entry;
}

void expectSameEntry(const Entry& before, const Entry& after)
{
    ASSERT_TRUE(after.present);
    EXPECT_EQ(after.info.st_ino, before.info.st_ino);
    EXPECT_EQ(after.info.st_mode, before.info.st_mode);
    EXPECT_EQ(after.info.st_uid, before.info.st_uid);
}

bool renamed(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool linked(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// The program's windows over scripted services, created as the program creates them; File > Exit
// also closes the batch extractor when it is open, as the program does.
struct ProgramWindows {
    window_fakes::ScriptedMessages messages;
    window_fakes::ScriptedFiles files;
    window_fakes::ScriptedFolders folders;
    window_fakes::RecordingLinks links;
    std::unique_ptr<main_window::MainNISTForm> mainWindow = std::make_unique<main_window::MainNISTForm>(
        QString(), main_window::MainWindowServices{&messages, &files, &links});
    dialogs::NISTbatchExtractorForm batchExtractor{mainWindow.get(), dialogs::BatchExtractorServices{&messages, &folders}};
    image_viewer::GlimmersetMainForm viewer{image_viewer::ViewerServices{&messages, &files}};

    ProgramWindows()
    {
        QObject::connect(mainWindow.get(), &main_window::MainNISTForm::closed, &batchExtractor, [this] {
            if (batchExtractor.isVisible())
                batchExtractor.close();
        });
        new image_viewer::ViewerTools(viewer);
        mainWindow->show();
    }
    void exitMainWindow() { mainWindow->findChild<QAction*>(QStringLiteral("MenuExitNIST"))->trigger(); }
    // A transaction with Type-3 records, its page shown.
    void showType3Page()
    {
        ASSERT_TRUE(mainWindow->FileOpen1Accept(
            QString::fromStdString((test_support::testdata_dir() / "ansi" / "type-3.an2").string())));
        auto* pages = mainWindow->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        pages->setCurrentWidget(mainWindow->findChild<QWidget*>(QStringLiteral("TabSheet3")));
    }
    void closeBatchExtractorWithAnInputFolder()
    {
        batchExtractor.show();
        batchExtractor.findChild<QLineEdit*>(QStringLiteral("InputDirectoryEdit"))->setText(QStringLiteral("/in"));
        batchExtractor.findChild<QPushButton*>(QStringLiteral("CloseButton"))->click();
    }
    void closeViewerWithTheZoomToolbar()
    {
        viewer.show();
        viewer.setZoomToolbarVisible(true);
        viewer.close();
    }
    // The texts of the boxes shown after the first `shownBefore`.
    std::vector<QString> toldSince(std::size_t shownBefore) const
    {
        std::vector<QString> told;
        for (std::size_t i = shownBefore; i < messages.shown.size(); ++i)
            told.push_back(messages.shown[i].text);
        return told;
    }
};

// A "Quorstel.ini" that the update check ignores but that names a server is never made the user's
// own by the windows' settings writers: rewritten, the check would trust the server next time.
// It stays byte for byte (and so keeps mode and owner), and the user is told once which file was
// left alone and why; a file that names no server is written as ever. Where there is no file yet,
// none is made in a folder the check refuses (one the group may write), and the user is told once.
// A link of the user's own at the folder (a dotfile manager's) is followed as the folder itself.
// Another user's folder, or one reached through another user's link, is not used at all: whatever
// the file says, nothing is written, the check takes the built-in server, and the user is told
// once which folder was not used.
TEST(SettingsFiles, AFileTheCheckIgnoresButThatNamesAServerIsLeftAlone)
{
    struct Weakness {
        const char* name;
        const char* reason;  // the check's own; nullptr: none, the folder is the user's
        bool ofTheFolder;    // a weakness of the folder, also where there is no file
        std::function<bool(const QString& folder, const QString& file)> make;  // false: cannot be made here
        bool unused = false;  // the folder is not used at all: `reason` is the folder's
        bool unusedFile = false;  // the file is not used at all: `reason` is the file's
    };
    const bool root = ::getuid() == 0;
    // The folder moved away and a link to it put in its place, the link given to `owner`.
    auto linkTheFolder = [](const QString& folder, uid_t owner) {
        const QString real = folder + QStringLiteral(".real");
        return renamed(folder, real) && linked(real, folder) &&
               ::lchown(QFile::encodeName(folder).constData(), owner, owner) == 0;
    };
    const char* kFolderNotYours = "its folder is not yours alone (it must be your own and writable by you only)";
    const Weakness weaknesses[] = {
        {"a file the group may write (0664)", "others may change it (it must be writable by you alone)", false,
         [](const QString&, const QString& file) { return ::chmod(QFile::encodeName(file).constData(), 0664) == 0; }},
        {"another user's file", "it is not your own", false,
         [root](const QString&, const QString& file) {
             return root && ::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0;
         },
         false, true},
        {"a folder the group may write (0770)", kFolderNotYours, true,
         [](const QString& folder, const QString&) { return ::chmod(QFile::encodeName(folder).constData(), 0770) == 0; }},
        {"another user's folder", "it is not your own", true,
         [root](const QString& folder, const QString&) {
             return root && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
         },
         true},
        {"another user's link at the folder, to a folder of the user's",
         "it is reached through a symbolic link that is not yours", true,
         [root, linkTheFolder](const QString& folder, const QString&) { return root && linkTheFolder(folder, 65534); },
         true},
        {"the user's own link at the folder", nullptr, true,
         [linkTheFolder](const QString& folder, const QString&) { return linkTheFolder(folder, ::getuid()); }},
    };
    // Each window closes as the user closes it; File > Exit also closes the batch extractor when it
    // is open, as the program does, and both would write.
    enum class Close { MainWindowExit, BatchExtractorCloseButton, ExitWithBatchExtractorOpen, Viewer };
    const std::pair<Close, const char*> closings[] = {
        {Close::MainWindowExit, "the main window's File > Exit"},
        {Close::BatchExtractorCloseButton, "the batch extractor's Close"},
        {Close::ExitWithBatchExtractorOpen, "File > Exit with the batch extractor open"},
        {Close::Viewer, "the viewer closing"},
    };
    // The server lines as each editor ends them: the check, the writers and the editor see the same lines.
    struct Content {
        const char* name;
        bool namesServer;
        std::optional<QByteArray> bytes;  // none: no file
    };
    const Content contents[] = {
        {"naming a server", true, "[Update]\nUpdateServer=https://elsewhere.example\n\n[View]\nactive_page=5\n"},
        {"naming a server, lines ended by CR alone", true,
         "[Update]\rUpdateServer=https://elsewhere.example\r\r[View]\ractive_page=5\r"},
        {"naming a server, lines ended by CR LF", true,
         "[Update]\r\nUpdateServer=https://elsewhere.example\r\n\r\n[View]\r\nactive_page=5\r\n"},
        {"naming none", false, "[View]\nactive_page=5\n"},
        {"no file yet", false, std::nullopt},
    };

    for (const Weakness& weakness : weaknesses) {
        for (const auto& [close, closeName] : closings) {
            for (const Content& content : contents) {
                const bool namesServer = content.namesServer;
                if (!content.bytes && !weakness.ofTheFolder)
                    continue;
                SCOPED_TRACE(std::string(weakness.name) + ", " + closeName + ", " + content.name);
                test_support::ScopedConfigHome home;
                record_library::resetRecordLibrary();
                const QString folder = QString::fromStdString(home.path().string()) + QStringLiteral("/Marlivox/Quorstel");
                const QString ini = folder + QStringLiteral("/Quorstel.ini");
                ASSERT_TRUE(record_library::makeSettingsFolder(folder));
                if (content.bytes) {
                    ASSERT_TRUE(writeBytes(ini, *content.bytes, 0644));
                }
                if (!weakness.make(folder, ini)) {
                    std::printf("(not made here, needs root: %s)\n", weakness.name);
                    continue;
                }
                const Entry before = entryOf(ini);
                const QByteArray bytesBefore = content.bytes.value_or(QByteArray());

                ProgramWindows windows;
                ASSERT_EQ(record_library::library().viewer_ini_path, ini);
                auto& messages = windows.messages;
                auto& batchExtractor = windows.batchExtractor;
                const std::size_t shownBefore = messages.shown.size();
                switch (close) {
                case Close::MainWindowExit:
                    // With a page to save also where no file holds one.
                    windows.showType3Page();
                    windows.exitMainWindow();
                    break;
                case Close::BatchExtractorCloseButton:
                    windows.closeBatchExtractorWithAnInputFolder();
                    break;
                case Close::ExitWithBatchExtractorOpen:
                    batchExtractor.show();
                    windows.exitMainWindow();
                    EXPECT_FALSE(batchExtractor.isVisible());
                    break;
                case Close::Viewer:
                    windows.closeViewerWithTheZoomToolbar();
                    EXPECT_TRUE(QFile::exists(QString::fromStdString(home.path().string()) +
                                              QStringLiteral("/Marlivox/Glimmerset/Glimmerset.ini")));
                    break;
                }
                const std::vector<QString> told = windows.toldSince(shownBefore);
                const Entry after = entryOf(ini);
                const QByteArray bytesAfter = bytesOf(ini);
                if (close == Close::Viewer) {  // the viewer keeps its own file, which the check never reads
                    EXPECT_EQ(after.present, before.present);
                    EXPECT_EQ(bytesAfter.toStdString(), bytesBefore.toStdString());
                    EXPECT_TRUE(told.empty());
                    continue;
                }
                if (weakness.unusedFile) {
                    // Not read when the windows opened, not written when they close: said once, at the start.
                    expectSameEntry(before, after);
                    EXPECT_EQ(bytesAfter.toStdString(), bytesBefore.toStdString());
                    const QString notice = record_library::readSettingsFile(ini).notice;
                    EXPECT_TRUE(notice.contains(QString::fromLatin1(weakness.reason))) << notice.toStdString();
                    EXPECT_EQ(windows.toldSince(0), std::vector<QString>{notice});
                    const window_support::UpdateServerSettings read = window_support::updateServerSettingsIn(
                        folder + QLatin1Char('/'), QUrl(QStringLiteral("https://publisher.invalid")));
                    EXPECT_EQ(read.settingsNotice.isEmpty(), !namesServer);
                    continue;
                }
                if (weakness.unused) {
                    EXPECT_EQ(after.present, before.present);
                    if (before.present)
                        expectSameEntry(before, after);
                    EXPECT_EQ(bytesAfter.toStdString(), bytesBefore.toStdString());
                    const record_library::SettingsFolder judged = record_library::openSettingsFolder(folder);
                    EXPECT_EQ(judged.verdict, record_library::FolderVerdict::NotUsed);
                    EXPECT_TRUE(judged.reason.startsWith(QString::fromLatin1(weakness.reason)));
                    const QString notice = record_library::unusedSettingsFolderNotice(judged);
                    // Said once in the run: when the main window read its settings.
                    EXPECT_EQ(windows.toldSince(0), std::vector<QString>{notice});
                    const window_support::UpdateServerSettings read = window_support::updateServerSettingsIn(
                        folder + QLatin1Char('/'), QUrl(QStringLiteral("https://publisher.invalid")));
                    EXPECT_EQ(read.updateServer, QUrl(QStringLiteral("https://publisher.invalid")));
                    EXPECT_TRUE(read.settingsNotice.isEmpty());
                    EXPECT_EQ(read.tokenNotice, notice);
                    EXPECT_TRUE(read.token.isEmpty());
                    continue;
                }
                if (!weakness.reason || (content.bytes && !namesServer)) {
                    ASSERT_TRUE(after.present);
                    EXPECT_NE(bytesAfter.toStdString(), bytesBefore.toStdString());
                    EXPECT_EQ(after.info.st_uid, ::getuid());
                    EXPECT_TRUE(told.empty());
                    continue;
                }
                EXPECT_EQ(after.present, before.present);
                if (before.present) {
                    expectSameEntry(before, after);
                    EXPECT_EQ(after.info.st_gid, before.info.st_gid);
                }
                EXPECT_EQ(bytesAfter.toStdString(), bytesBefore.toStdString());
                ASSERT_EQ(told.size(), 1u);
                const QString reason = QString::fromLatin1(weakness.reason);
                if (content.bytes) {
                    EXPECT_EQ(told[0], window_support::refusedSettingsFileNotice(ini, reason));
                    EXPECT_TRUE(told[0].startsWith(QStringLiteral("The settings file \"") + ini +
                                                   QStringLiteral("\" is left as it is and your settings are not saved in it: ")));
                } else {
                    EXPECT_EQ(told[0], window_support::newSettingsFileNotice(ini, reason));
                }
                EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Quorstel"));
                EXPECT_EQ(messages.shown.back().icon, QMessageBox::Warning);
                // The check sees the same server line, and refuses it.
                const window_support::UpdateServerSettings read =
                    window_support::updateServerSettingsIn(folder + QLatin1Char('/'), QUrl(QStringLiteral("https://publisher.invalid")));
                EXPECT_EQ(read.settingsNotice.toStdString(),
                          namesServer ? QStringLiteral("The settings file \"%1\" names an update or download server but is ignored: %2.")
                                            .arg(ini, reason)
                                            .toStdString()
                                      : std::string());

                // Once in a run: closing again leaves the file alone without a word.
                batchExtractor.show();
                batchExtractor.close();
                EXPECT_EQ(messages.shown.size(), shownBefore + 1);
                EXPECT_EQ(bytesOf(ini).toStdString(), bytesBefore.toStdString());
                EXPECT_EQ(entryOf(ini).present, before.present);
            }
        }
    }
    record_library::resetRecordLibrary();
}

const QByteArray kNamingAServer = "[Update]\nUpdateServer=https://elsewhere.example\n\n[View]\nactive_page=5\n";
const QByteArray kPicture("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00;", 19);
const QUrl kBuiltInServer(QStringLiteral("https://publisher.invalid"));

// The settings folders of one run, under a fresh configuration folder.
struct SettingsHome {
    test_support::ScopedConfigHome home;
    QString config = QString::fromStdString(home.path().string());
    QString quorstel = config + QStringLiteral("/Marlivox/Quorstel/");
    QString glimmerset = config + QStringLiteral("/Marlivox/Glimmerset/");
    QString quorstelIni = quorstel + QStringLiteral("Quorstel.ini");
    QString glimmersetIni = glimmerset + QStringLiteral("Glimmerset.ini");
    QString elsewhere = config + QStringLiteral("/elsewhere/");
    SettingsHome()
    {
        record_library::makeSettingsFolder(quorstel);
        record_library::makeSettingsFolder(glimmerset);
        QDir().mkpath(elsewhere);
    }
};

// Every writer of settings, as its window is closed offscreen, with a symbolic link at its file's
// name: the link stays, the file it names keeps its bytes, mode and inode, the user is told once
// which file was left alone and why, and the update check still takes no server from it. Lines
// that are not UTF-8 in a file of the user's own come back byte for byte.
TEST(SettingsFiles, EveryWriterLeavesALinkAndTheFileItNamesAlone)
{
    enum class Writer { MainWindow, BatchExtractor, Viewer };
    const std::pair<Writer, const char*> writers[] = {{Writer::MainWindow, "the main window's File > Exit"},
                                                      {Writer::BatchExtractor, "the batch extractor's Close"},
                                                      {Writer::Viewer, "the viewer closing"}};
    enum class At { LinkToARefusedFileNamingAServer, LinkToAnotherFileOfTheUsers, LinesThatAreNotUtf8 };
    const std::pair<At, const char*> cases[] = {
        {At::LinkToARefusedFileNamingAServer, "a link to a 0664 file naming a server"},
        {At::LinkToAnotherFileOfTheUsers, "a link to a picture of the user's"},
        {At::LinesThatAreNotUtf8, "a file of the user's with lines that are not UTF-8"},
    };
    const QByteArray notUtf8 = "; caf\xE9 notes\n[Directories]\npath=/data/caf\xE9\n[Converter]\npath=/data/caf\xE9\n";

    for (const auto& [writer, writerName] : writers) {
        for (const auto& [at, caseName] : cases) {
            SCOPED_TRACE(std::string(writerName) + ", " + caseName);
            SettingsHome home;
            record_library::resetRecordLibrary();
            const QString file = writer == Writer::Viewer ? home.glimmersetIni : home.quorstelIni;
            // For the viewer, the link names the main window's refused Quorstel.ini in the folder beside its own.
            QString linked;     // the file the link names
            QString linkText;   // what the link says
            QByteArray linkedBytes;
            switch (at) {
            case At::LinkToARefusedFileNamingAServer:
                linked = writer == Writer::Viewer ? home.quorstelIni : home.elsewhere + QStringLiteral("team.ini");
                linkText = writer == Writer::Viewer ? QStringLiteral("../Quorstel/Quorstel.ini") : linked;
                linkedBytes = kNamingAServer;
                ASSERT_TRUE(writeBytes(linked, linkedBytes, 0664));
                break;
            case At::LinkToAnotherFileOfTheUsers:
                linked = home.elsewhere + QStringLiteral("logo.gif");
                linkText = linked;
                linkedBytes = kPicture;
                ASSERT_TRUE(writeBytes(linked, linkedBytes, 0644));
                break;
            case At::LinesThatAreNotUtf8:
                ASSERT_TRUE(writeBytes(file, notUtf8, 0644));
                break;
            }
            if (!linked.isEmpty()) {
                ASSERT_EQ(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(file).constData()), 0);
            }
            const Entry linkBefore = entryOf(file);
            const Entry linkedBefore = entryOf(linked);

            ProgramWindows windows;
            ASSERT_EQ(record_library::library().viewer_ini_path, home.quorstelIni);
            // Each closes with a value to save: the page of Type-3 records, a folder, the zoom toolbar.
            auto close = [&windows, writer] {
                switch (writer) {
                case Writer::MainWindow: {
                    auto* pages = windows.mainWindow->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
                    pages->setCurrentWidget(windows.mainWindow->findChild<QWidget*>(QStringLiteral("TabSheet3")));
                    windows.exitMainWindow();
                    break;
                }
                case Writer::BatchExtractor:
                    windows.closeBatchExtractorWithAnInputFolder();
                    break;
                case Writer::Viewer:
                    windows.closeViewerWithTheZoomToolbar();
                    break;
                }
            };

            if (writer == Writer::MainWindow) {
                ASSERT_TRUE(windows.mainWindow->FileOpen1Accept(
                    QString::fromStdString((test_support::testdata_dir() / "ansi" / "type-3.an2").string())));
            }
            const std::size_t shownBefore = windows.messages.shown.size();
            close();
            const std::vector<QString> told = windows.toldSince(shownBefore);
            if (at == At::LinesThatAreNotUtf8) {
                // The lines read are all there, in their order, among the lines the writer added.
                const QList<QByteArray> after = bytesOf(file).split('\n');
                const QList<QByteArray> read = notUtf8.split('\n');
                qsizetype next = 0;
                for (const QByteArray& line : after)
                    if (next < read.size() && line == read[next])
                        ++next;
                EXPECT_EQ(next, read.size()) << bytesOf(file).toStdString();
                EXPECT_GT(after.size(), read.size());
                EXPECT_FALSE(bytesOf(file).contains("\xEF\xBF\xBD"));
                EXPECT_TRUE(told.empty());
                continue;
            }
            expectSameEntry(linkBefore, entryOf(file));
            EXPECT_EQ(QFile::symLinkTarget(file), QFileInfo(linked).canonicalFilePath());
            expectSameEntry(linkedBefore, entryOf(linked));
            EXPECT_EQ(bytesOf(linked).toHex().toStdString(), linkedBytes.toHex().toStdString());
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], window_support::linkedSettingsFileNotice(file, linkText));

            // Once in a run: closing again writes nothing and says nothing.
            close();
            EXPECT_EQ(windows.messages.shown.size(), shownBefore + 1);
            EXPECT_EQ(bytesOf(linked).toHex().toStdString(), linkedBytes.toHex().toStdString());

            // The update check afterwards: the token goes to no server named there.
            const window_support::UpdateServerSettings read =
                window_support::updateServerSettingsIn(home.quorstel, kBuiltInServer);
            EXPECT_EQ(read.updateServer, kBuiltInServer);
            if (at == At::LinkToARefusedFileNamingAServer) {
                EXPECT_FALSE(read.settingsNotice.isEmpty());
            }
        }
    }
    record_library::resetRecordLibrary();
}

// What each writer saves is what it read and judged: a file changed on disk after the writer read
// it (the test changes it between reading and writing, as a timed attacker would) never turns a
// refused file that names a server into the user's own, and a link put at the name then is found.
// Each writer of settings as it changes what was read (a value of its own to save).
struct SettingsWriter {
    const char* name;
    bool viewer;
    std::function<void(record_library::IniFile&)> apply;
};
std::vector<SettingsWriter> settingsWriters()
{
    return {
        {"the main window", false,
         [](record_library::IniFile& ini) {
             main_window::MainWindowSettings settings;
             settings.activePage = 10;
             main_window::applyMainWindowSettings(ini, settings, [](int) { return true; });
         }},
        {"the batch extractor", false,
         [](record_library::IniFile& ini) {
             dialogs::BatchExtractorSettings settings;
             settings.inputDirectory = QStringLiteral("/in");
             dialogs::applyBatchExtractorSettings(ini, settings);
         }},
        {"the viewer", true,
         [](record_library::IniFile& ini) {
             image_viewer::ViewerSettings settings;
             settings.showZoomToolbar = true;
             image_viewer::applyViewerSettings(ini, settings);
         }},
    };
}

TEST(SettingsFiles, EveryWriterWritesFromTheOneReadingItJudged)
{
    enum class Change { Emptied, OthersFileEmptied, LinkPutInItsPlace, AnotherOwnFileInItsPlace };
    const std::pair<Change, const char*> changes[] = {
        {Change::Emptied, "a 0664 file naming a server, emptied"},
        {Change::OthersFileEmptied, "another user's 0666 file naming a server, emptied"},
        {Change::LinkPutInItsPlace, "a file of the user's, a link to a picture put in its place"},
        {Change::AnotherOwnFileInItsPlace, "a file of the user's, another put in its place"},
    };
    for (const SettingsWriter& writer : settingsWriters()) {
        for (const auto& [change, changeName] : changes) {
            SCOPED_TRACE(std::string(writer.name) + ", " + changeName);
            SettingsHome home;
            const QString file = writer.viewer ? home.glimmersetIni : home.quorstelIni;
            const QString picture = home.elsewhere + QStringLiteral("logo.gif");
            ASSERT_TRUE(writeBytes(picture, kPicture, 0644));
            const bool refused = change == Change::Emptied || change == Change::OthersFileEmptied;
            ASSERT_TRUE(writeBytes(file, refused ? kNamingAServer : QByteArray("[View]\nactive_page=5\n"),
                                   change == Change::OthersFileEmptied ? 0666 : refused ? 0664 : 0644));
            if (change == Change::OthersFileEmptied &&
                (::getuid() != 0 || ::chown(QFile::encodeName(file).constData(), 65534, 65534) != 0)) {
                std::printf("(not made here, needs root: %s)\n", changeName);
                continue;
            }
            const Entry before = entryOf(file);

            int readings = 0;
            const window_support::SettingsWrite written =
                window_support::rewriteSettingsFile(file, [&](record_library::IniFile& ini) {
                    if (readings++ == 0) {
                        switch (change) {
                        case Change::Emptied:
                        case Change::OthersFileEmptied:
                            EXPECT_EQ(::truncate(QFile::encodeName(file).constData(), 0), 0);
                            break;
                        case Change::LinkPutInItsPlace: {
                            const QString link = file + QStringLiteral(".new");
                            EXPECT_EQ(::symlink(QFile::encodeName(picture).constData(), QFile::encodeName(link).constData()), 0);
                            EXPECT_EQ(::rename(QFile::encodeName(link).constData(), QFile::encodeName(file).constData()), 0);
                            break;
                        }
                        case Change::AnotherOwnFileInItsPlace: {
                            // As another copy of the program saves: a new file renamed over the name.
                            const QString other = file + QStringLiteral(".new");
                            EXPECT_TRUE(writeBytes(other, "[Other]\nkept=1\n", 0644));
                            EXPECT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
                            break;
                        }
                        }
                    }
                    writer.apply(ini);
                });

            EXPECT_EQ(bytesOf(picture).toHex().toStdString(), kPicture.toHex().toStdString());
            switch (change) {
            case Change::Emptied:
            case Change::OthersFileEmptied: {
                // Another user's file is not read at all, and said so as the windows say it when they read.
                EXPECT_FALSE(written.written);
                EXPECT_EQ(written.leftAlone,
                          change == Change::Emptied
                              ? window_support::refusedSettingsFileNotice(
                                    file, QStringLiteral("others may change it (it must be writable by you alone)"))
                              : record_library::readSettingsFile(file).notice);
                EXPECT_TRUE(written.leftAlone.contains(change == Change::Emptied ? QStringLiteral("others may change it")
                                                                                 : QStringLiteral("it is not your own")));
                EXPECT_TRUE(bytesOf(file).isEmpty());
                expectSameEntry(before, entryOf(file));
                const window_support::UpdateServerSettings read =
                    window_support::updateServerSettingsIn(home.quorstel, kBuiltInServer);
                EXPECT_EQ(read.updateServer, kBuiltInServer);
                break;
            }
            case Change::LinkPutInItsPlace:
                EXPECT_FALSE(written.written);
                EXPECT_EQ(written.leftAlone, window_support::linkedSettingsFileNotice(file, picture));
                EXPECT_EQ(QFile::symLinkTarget(file), picture);
                EXPECT_EQ(readings, 2);
                break;
            case Change::AnotherOwnFileInItsPlace:
                EXPECT_TRUE(written.written);
                EXPECT_TRUE(written.leftAlone.isEmpty());
                EXPECT_TRUE(bytesOf(file).startsWith("[Other]\nkept=1\n")) << bytesOf(file).toStdString();
                EXPECT_EQ(readings, 2);
                break;
            }
        }
    }
}

// Runs `act` once, at the last moment before a writer gives its new file the name; a renaming
// step that fails as `failing` says (EINVAL for Exchange: a file system that cannot swap names).
class AtTheLastMoment {
public:
    struct Failing {
        codec::RenameStep step = codec::RenameStep::Exchange;
        int error = 0;
    };
    AtTheLastMoment(std::function<void()> act, Failing failing)
    {
        codec::set_rename_hook_for_tests([this, failing, act = std::move(act)](codec::RenameStep step, std::string_view) {
            if (step == codec::RenameStep::Exchange && !done_) {
                done_ = true;
                act();
            }
            return step == failing.step ? failing.error : 0;
        });
    }
    ~AtTheLastMoment() { codec::set_rename_hook_for_tests({}); }
    AtTheLastMoment(const AtTheLastMoment&) = delete;
    AtTheLastMoment& operator=(const AtTheLastMoment&) = delete;
    bool done() const { return done_; }

private:
    bool done_ = false;
};

// Whoever may write the folder above the settings folder may put another folder in its place at
// any moment; whoever runs the program may put another file at the name. Each writer writes into
// the folder it judged and read, as the name it judged there: changed between the check and the
// write (the test does it at the last moment before the naming), no picture is overwritten through
// a link, the user's own file never takes the lines of someone else's, and a file another copy of
// the program saved meanwhile is read again, not overwritten.
TEST(SettingsFiles, EveryWriterWritesIntoTheFolderItJudged)
{
    enum class Swap {
        FolderForOneWithALinkToAPicture,
        AnotherFolderBackForTheUsers,
        LinkToAPictureAtTheName,
        LinkToAPictureAtTheNameWhereNamesCannotBeSwapped,
        AnotherOwnFileAtTheName,
        AnotherOwnFileMadeAfterTheOneReadWasRemoved,
        AnotherOwnFileAtTheNameNotSwappedBack,
        AnotherOwnFileWhereNoneWas,
    };
    const std::pair<Swap, const char*> swaps[] = {
        {Swap::FolderForOneWithALinkToAPicture, "the folder swapped for one whose settings file links to a picture"},
        {Swap::AnotherFolderBackForTheUsers, "a folder with a refused file read, the user's own put back in its place"},
        {Swap::LinkToAPictureAtTheName, "a link to a picture put at the name"},
        {Swap::LinkToAPictureAtTheNameWhereNamesCannotBeSwapped,
         "a link to a picture put at the name, on a file system that cannot swap names"},
        {Swap::AnotherOwnFileAtTheName, "another file of the user's put at the name"},
        // The file system gives a freed number to the next new file: the file read is held open.
        {Swap::AnotherOwnFileMadeAfterTheOneReadWasRemoved,
         "the file read removed, then another of the user's made at the name"},
        {Swap::AnotherOwnFileAtTheNameNotSwappedBack, "another file of the user's put at the name, the swap back failing"},
        {Swap::AnotherOwnFileWhereNoneWas, "another file of the user's put where there was none"},
    };
    const QByteArray own = "[Update]\nUpdateServer=https://own.example\n";
    const QByteArray refused = "; theirs\n[Other]\nkey=1\n";  // 0664, names no server: read and written
    for (const SettingsWriter& writer : settingsWriters()) {
        for (const auto& [swap, swapName] : swaps) {
            SCOPED_TRACE(std::string(writer.name) + ", " + swapName);
            SettingsHome home;
            const QString folder = writer.viewer ? home.glimmerset.chopped(1) : home.quorstel.chopped(1);
            const QString name = writer.viewer ? QStringLiteral("/Glimmerset.ini") : QStringLiteral("/Quorstel.ini");
            const QString file = folder + name;
            const QString moved = folder + QStringLiteral(".moved");
            const QString other = folder + QStringLiteral(".other");
            const QString picture = home.elsewhere + QStringLiteral("logo.gif");
            ASSERT_TRUE(writeBytes(picture, kPicture, 0644));
            if (swap != Swap::AnotherOwnFileWhereNoneWas) {
                ASSERT_TRUE(writeBytes(file, own, 0644));
            }
            if (swap == Swap::AnotherFolderBackForTheUsers) {
                // The folder read is someone else's with their file; the user's is elsewhere till the write.
                ASSERT_TRUE(renamed(folder, moved));
                ASSERT_TRUE(record_library::makeSettingsFolder(folder));
                ASSERT_TRUE(writeBytes(file, refused, 0664));
            }
            const Entry usersBefore = entryOf(swap == Swap::AnotherFolderBackForTheUsers ? moved + name : file);

            int readings = 0;
            window_support::SettingsWrite written;
            {
                const AtTheLastMoment race([&] {
                    switch (swap) {
                    case Swap::FolderForOneWithALinkToAPicture:
                        EXPECT_TRUE(renamed(folder, moved));
                        EXPECT_TRUE(record_library::makeSettingsFolder(folder));
                        EXPECT_TRUE(linked(picture, file));
                        break;
                    case Swap::AnotherFolderBackForTheUsers:
                        EXPECT_TRUE(renamed(folder, other));
                        EXPECT_TRUE(renamed(moved, folder));
                        break;
                    case Swap::LinkToAPictureAtTheName:
                    case Swap::LinkToAPictureAtTheNameWhereNamesCannotBeSwapped:
                        EXPECT_TRUE(linked(picture, file + QStringLiteral(".new")));
                        EXPECT_TRUE(renamed(file + QStringLiteral(".new"), file));
                        break;
                    case Swap::AnotherOwnFileAtTheName:
                    case Swap::AnotherOwnFileAtTheNameNotSwappedBack:
                    case Swap::AnotherOwnFileWhereNoneWas:
                        EXPECT_TRUE(writeBytes(file + QStringLiteral(".new"), "[Other]\nkept=1\n", 0644));
                        EXPECT_TRUE(renamed(file + QStringLiteral(".new"), file));
                        break;
                    case Swap::AnotherOwnFileMadeAfterTheOneReadWasRemoved:
                        EXPECT_TRUE(QFile::remove(file));
                        EXPECT_TRUE(writeBytes(file, "[Other]\nkept=1\n", 0644));
                        break;
                    }
                }, swap == Swap::LinkToAPictureAtTheNameWhereNamesCannotBeSwapped
                       ? AtTheLastMoment::Failing{codec::RenameStep::Exchange, EINVAL}
                       : swap == Swap::AnotherOwnFileAtTheNameNotSwappedBack
                       ? AtTheLastMoment::Failing{codec::RenameStep::SwapBack, EIO}
                       : AtTheLastMoment::Failing{});
                written = window_support::rewriteSettingsFile(file, [&](record_library::IniFile& ini) {
                    ++readings;
                    writer.apply(ini);
                });
                EXPECT_TRUE(race.done());
            }

            EXPECT_EQ(bytesOf(picture).toHex().toStdString(), kPicture.toHex().toStdString());
            switch (swap) {
            case Swap::FolderForOneWithALinkToAPicture:
                // Written where the folder judged now is; the link put in its place is left alone.
                EXPECT_TRUE(written.written);
                EXPECT_EQ(QFile::symLinkTarget(file), picture);
                EXPECT_TRUE(bytesOf(moved + name).startsWith(own)) << bytesOf(moved + name).toStdString();
                EXPECT_NE(bytesOf(moved + name), own);
                break;
            case Swap::AnotherFolderBackForTheUsers: {
                // The refused file's lines went back into its own folder, not over the user's file.
                EXPECT_TRUE(written.written);
                expectSameEntry(usersBefore, entryOf(file));
                EXPECT_EQ(bytesOf(file).toStdString(), own.toStdString());
                EXPECT_TRUE(bytesOf(other + name).startsWith(refused)) << bytesOf(other + name).toStdString();
                const window_support::UpdateServerSettings read = window_support::updateServerSettingsIn(
                    home.quorstel, kBuiltInServer);
                EXPECT_EQ(read.updateServer, writer.viewer ? kBuiltInServer : QUrl(QStringLiteral("https://own.example")));
                EXPECT_TRUE(read.settingsNotice.isEmpty()) << read.settingsNotice.toStdString();
                break;
            }
            case Swap::LinkToAPictureAtTheName:
            case Swap::LinkToAPictureAtTheNameWhereNamesCannotBeSwapped:
                EXPECT_FALSE(written.written);
                EXPECT_EQ(written.leftAlone, window_support::linkedSettingsFileNotice(file, picture));
                EXPECT_EQ(QFile::symLinkTarget(file), picture);
                EXPECT_EQ(readings, 2);
                break;
            case Swap::AnotherOwnFileAtTheName:
            case Swap::AnotherOwnFileMadeAfterTheOneReadWasRemoved:
            case Swap::AnotherOwnFileWhereNoneWas:
                EXPECT_TRUE(written.written);
                EXPECT_TRUE(bytesOf(file).startsWith("[Other]\nkept=1\n")) << bytesOf(file).toStdString();
                EXPECT_EQ(readings, 2);
                break;
            case Swap::AnotherOwnFileAtTheNameNotSwappedBack: {
                // The name holds the new file, and the user is told so: the other file, which could not
                // be put back, is kept where no later save removes it.
                EXPECT_TRUE(written.written);
                EXPECT_EQ(written.leftAlone, window_support::keptBesideNotice(file));
                EXPECT_TRUE(bytesOf(file).startsWith(own)) << bytesOf(file).toStdString();
                EXPECT_NE(bytesOf(file), own);
                const QStringList kept = QDir(folder).entryList({QStringLiteral("*~quorstel-kept-*")}, QDir::Files);
                ASSERT_EQ(kept.size(), 1);
                EXPECT_EQ(bytesOf(folder + QLatin1Char('/') + kept[0]), QByteArray("[Other]\nkept=1\n"));
                EXPECT_EQ(readings, 1);
                break;
            }
            }
            // Nothing the writer made is left beside the names.
            for (const QString& where : {folder, moved, other}) {
                for (const QString& entry : QDir(where).entryList(QDir::AllEntries | QDir::System | QDir::Hidden))
                    EXPECT_FALSE(entry.contains(QStringLiteral("~quorstel-part-"))) << entry.toStdString();
            }
        }
    }
}

}  // namespace
