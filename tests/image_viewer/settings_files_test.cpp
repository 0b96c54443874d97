// The program's own settings folders and files, as the update check then judges them: whatever the
// umask, nobody but the user may place or change them, so the program never refuses what it wrote.

#include "dialogs/batch_extraction.h"
#include "image_viewer/viewer_settings.h"
#include "main_window/main_window_settings.h"
#include "record_library/model/ini_file.h"
#include "record_library/model/library_state.h"
#include "window_support/update_check.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <sys/stat.h>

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
             return main_window::writeMainWindowSettings(quorstelIni, settings, [](int) { return true; });
         }},
        {"the batch extractor", quorstelIni,
         [&] {
             dialogs::BatchExtractorSettings settings;
             settings.inputDirectory = QStringLiteral("/in");
             return dialogs::writeBatchExtractorSettings(quorstelIni, settings);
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

}  // namespace
