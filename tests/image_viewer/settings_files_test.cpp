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
#include "record_library/model/ini_file.h"
#include "record_library/model/library_state.h"
#include "window_support/update_check.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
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
             return image_viewer::writeViewerSettings(image_viewer::prepareViewerSettingsLocation(), settings);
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
    record_library::IniFile ini(quorstelIni);
    ini.writeString(QStringLiteral("Update"), QStringLiteral("UpdateServer"), QStringLiteral("https://own.example"));
    ASSERT_TRUE(ini.save());
    const window_support::UpdateServerSettings read =
        window_support::updateServerSettingsIn(quorstel, QUrl(QStringLiteral("https://publisher.invalid")));
    EXPECT_EQ(read.updateServer, QUrl(QStringLiteral("https://own.example")));
    EXPECT_TRUE(read.settingsNotice.isEmpty()) << read.settingsNotice.toStdString();
    record_library::resetRecordLibrary();
}

// A "Quorstel.ini" that the update check ignores but that names a server is never made the user's
// own by the windows' settings writers: rewritten, the check would trust the server next time.
// It stays byte for byte (and so keeps mode and owner), and the user is told once which file was
// left alone and why; a file that names no server is written as ever.
TEST(SettingsFiles, AFileTheCheckIgnoresButThatNamesAServerIsLeftAlone)
{
    struct Weakness {
        const char* name;
        const char* reason;  // the check's own
        std::function<bool(const QString& folder, const QString& file)> make;  // false: cannot be made here
    };
    const Weakness weaknesses[] = {
        {"a file the group may write (0664)", "others may change it (it must be writable by you alone)",
         [](const QString&, const QString& file) { return ::chmod(QFile::encodeName(file).constData(), 0664) == 0; }},
        {"another user's file", "it is not your own",
         [](const QString&, const QString& file) {
             return ::getuid() == 0 && ::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0;
         }},
        {"a folder the group may write (0770)",
         "its folder is not yours alone (it must be your own and writable by you only)",
         [](const QString& folder, const QString&) { return ::chmod(QFile::encodeName(folder).constData(), 0770) == 0; }},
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
    const QByteArray namingAServer = "[Update]\nUpdateServer=https://elsewhere.example\n\n[View]\nactive_page=5\n";
    const QByteArray namingNone = "[View]\nactive_page=5\n";

    for (const Weakness& weakness : weaknesses) {
        for (const auto& [close, closeName] : closings) {
            for (const bool namesServer : {true, false}) {
                SCOPED_TRACE(std::string(weakness.name) + ", " + closeName + (namesServer ? ", naming a server" : ", naming none"));
                test_support::ScopedConfigHome home;
                record_library::resetRecordLibrary();
                const QString folder = QString::fromStdString(home.path().string()) + QStringLiteral("/Marlivox/Quorstel");
                const QString ini = folder + QStringLiteral("/Quorstel.ini");
                ASSERT_TRUE(record_library::makeSettingsFolder(folder));
                {
                    QFile file(ini);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(namesServer ? namingAServer : namingNone);
                }
                ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0644), 0);
                if (!weakness.make(folder, ini)) {
                    std::printf("(not made here, needs root: %s)\n", weakness.name);
                    continue;
                }
                struct stat before {};
                ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &before), 0);
                const QByteArray bytesBefore = namesServer ? namingAServer : namingNone;

                window_fakes::ScriptedMessages messages;
                window_fakes::ScriptedFiles files;
                window_fakes::ScriptedFolders folders;
                window_fakes::RecordingLinks links;
                auto mainWindow = std::make_unique<main_window::MainNISTForm>(
                    QString(), main_window::MainWindowServices{&messages, &files, &links});
                ASSERT_EQ(record_library::library().viewer_ini_path, ini);
                dialogs::NISTbatchExtractorForm batchExtractor(mainWindow.get(), dialogs::BatchExtractorServices{&messages, &folders});
                QObject::connect(mainWindow.get(), &main_window::MainNISTForm::closed, &batchExtractor, [&batchExtractor] {
                    if (batchExtractor.isVisible())
                        batchExtractor.close();
                });
                image_viewer::GlimmersetMainForm viewer(image_viewer::ViewerServices{&messages, &files});
                new image_viewer::ViewerTools(viewer);
                mainWindow->show();
                const int shownBefore = static_cast<int>(messages.shown.size());
                switch (close) {
                case Close::MainWindowExit:
                    mainWindow->findChild<QAction*>(QStringLiteral("MenuExitNIST"))->trigger();
                    break;
                case Close::BatchExtractorCloseButton:
                    batchExtractor.show();
                    batchExtractor.findChild<QLineEdit*>(QStringLiteral("InputDirectoryEdit"))->setText(QStringLiteral("/in"));
                    batchExtractor.findChild<QPushButton*>(QStringLiteral("CloseButton"))->click();
                    break;
                case Close::ExitWithBatchExtractorOpen:
                    batchExtractor.show();
                    mainWindow->findChild<QAction*>(QStringLiteral("MenuExitNIST"))->trigger();
                    EXPECT_FALSE(batchExtractor.isVisible());
                    break;
                case Close::Viewer:
                    viewer.show();
                    viewer.setZoomToolbarVisible(true);
                    viewer.close();
                    EXPECT_TRUE(QFile::exists(QString::fromStdString(home.path().string()) +
                                              QStringLiteral("/Marlivox/Glimmerset/Glimmerset.ini")));
                    break;
                }
                std::vector<QString> told;
                for (std::size_t i = static_cast<std::size_t>(shownBefore); i < messages.shown.size(); ++i)
                    told.push_back(messages.shown[i].text);

                struct stat after {};
                ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &after), 0);
                QFile file(ini);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                const QByteArray bytesAfter = file.readAll();
                if (close == Close::Viewer) {  // the viewer keeps its own file, which the check never reads
                    EXPECT_EQ(bytesAfter.toStdString(), bytesBefore.toStdString());
                    EXPECT_TRUE(told.empty());
                    continue;
                }
                if (!namesServer) {
                    EXPECT_NE(bytesAfter.toStdString(), bytesBefore.toStdString());
                    EXPECT_EQ(after.st_uid, ::getuid());
                    EXPECT_TRUE(told.empty());
                    continue;
                }
                EXPECT_EQ(bytesAfter.toStdString(), bytesBefore.toStdString());
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(after.st_uid, before.st_uid);
                EXPECT_EQ(after.st_gid, before.st_gid);
                ASSERT_EQ(told.size(), 1u);
                EXPECT_EQ(told[0], window_support::refusedSettingsFileNotice(ini, QString::fromLatin1(weakness.reason)));
                EXPECT_TRUE(told[0].startsWith(QStringLiteral("The settings file \"") + ini +
                                               QStringLiteral("\" is left as it is and your settings are not saved in it: ")));
                EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Quorstel"));
                EXPECT_EQ(messages.shown.back().icon, QMessageBox::Warning);

                // Once in a run: closing again leaves the file alone without a word.
                batchExtractor.show();
                batchExtractor.close();
                EXPECT_EQ(messages.shown.size(), static_cast<std::size_t>(shownBefore) + 1);
                QFile again(ini);
                ASSERT_TRUE(again.open(QIODevice::ReadOnly));
                EXPECT_EQ(again.readAll().toStdString(), bytesBefore.toStdString());
            }
        }
    }
    record_library::resetRecordLibrary();
}

}  // namespace
