// "Glimmerset.ini": read at creation with defaults, written only where a value differs, and a
// settings folder that cannot be made keeps the settings in memory.

#include "image_viewer/viewer_settings.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

using image_viewer::ViewerSettings;

// Returns an empty array when the file cannot be opened, so a file that was never written reads as
// empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `ASSERT_TRUE` in a void helper returns only from this helper. A failed open is recorded as a
// failure, but the calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets its own scoped config home. Members are initialised in declaration order, so
// `config_` exists before `location_` is prepared, and the test below finds the ini path under
// `config_.path()`.
class ViewerSettingsTest : public ::testing::Test {
protected:
    test_support::ScopedConfigHome config_;
    image_viewer::ViewerSettingsLocation location_ = image_viewer::prepareViewerSettingsLocation();
};

TEST_F(ViewerSettingsTest, LivesUnderTheConfigHomeAndIsCreated)
{
    // The expected path is built from the scoped home's filesystem path, then converted to a
    // `QString` for comparison.
    const QString expected =
        QString::fromStdString((config_.path() / "Marlivox" / "Glimmerset" / "Glimmerset.ini").string());
    EXPECT_EQ(location_.iniPath, expected);
    EXPECT_TRUE(location_.writable);
    EXPECT_TRUE(QFileInfo(QFileInfo(expected).absolutePath()).isDir());
    EXPECT_FALSE(QFileInfo::exists(expected));  // made only when something is written
    EXPECT_EQ(image_viewer::viewerSettingsLocationText(location_), expected);
}

TEST_F(ViewerSettingsTest, NoFileGivesTheDefaults)
{
    const ViewerSettings settings = image_viewer::readViewerSettings(location_.iniPath);
    EXPECT_FALSE(settings.showZoomToolbar);
    EXPECT_FALSE(settings.includeSubdirectories);
    EXPECT_TRUE(settings.inputDirectory.isEmpty());
    EXPECT_TRUE(settings.outputDirectory.isEmpty());
    EXPECT_FALSE(settings.debugGlimmerset);
    // Defaults written back change nothing: no file appears.
    EXPECT_TRUE(image_viewer::writeViewerSettings(location_, settings));
    EXPECT_FALSE(QFileInfo::exists(location_.iniPath));
}

TEST_F(ViewerSettingsTest, ReadsEveryKeyWithoutRegardToCase)
{
    // Section and key names come in mixed case, with CRLF endings. The -1 shows that any non-zero
    // integer reads as true. The output value carries spaces around it that are trimmed, while the
    // inner space stays (see the expectation for `outputDirectory`).
    writeAll(location_.iniPath, "[Show]\r\nShow_Zoom_Toolbar=1\r\n[converter]\r\ninclude_subdirectories=-1\r\n"
                                "input_directory=/scans/in/\r\noutput_directory= /scans/out dir/ \r\n"
                                "debug_Glimmerset=1\r\n");
    const ViewerSettings settings = image_viewer::readViewerSettings(location_.iniPath);
    EXPECT_TRUE(settings.showZoomToolbar);
    EXPECT_TRUE(settings.includeSubdirectories);  // any integer but 0
    EXPECT_EQ(settings.inputDirectory, QStringLiteral("/scans/in/"));
    EXPECT_EQ(settings.outputDirectory, QStringLiteral("/scans/out dir/"));
    EXPECT_TRUE(settings.debugGlimmerset);
}

TEST_F(ViewerSettingsTest, WritesOnlyTheValuesThatDiffer)
{
    // The file has a comment line, CRLF endings, a `[Converter]` section and an unrelated
    // `[Other]` section holding backslashes. Writing back the unchanged settings must reproduce it
    // byte for byte.
    const QByteArray original = "; kept\r\n[Converter]\r\ninclude_subdirectories=0\r\ninput_directory=/a/\r\n"
                                "debug_Glimmerset=1\r\n[Other]\r\nx=\\path\\kept\r\n";
    writeAll(location_.iniPath, original);
    ViewerSettings settings = image_viewer::readViewerSettings(location_.iniPath);
    ASSERT_TRUE(image_viewer::writeViewerSettings(location_, settings));
    EXPECT_EQ(readAll(location_.iniPath), original);

    // Only this value changes from 0 to 1. The comment, line endings, key order and the `[Other]`
    // section must survive the rewrite.
    settings.includeSubdirectories = true;
    ASSERT_TRUE(image_viewer::writeViewerSettings(location_, settings));
    EXPECT_EQ(readAll(location_.iniPath),
              QByteArray("; kept\r\n[Converter]\r\ninclude_subdirectories=1\r\ninput_directory=/a/\r\n"
                         "debug_Glimmerset=1\r\n[Other]\r\nx=\\path\\kept\r\n"));

    settings.showZoomToolbar = true;
    settings.outputDirectory = QStringLiteral("/b/");
    // debug_Glimmerset is read only: clearing it in memory writes nothing.
    settings.debugGlimmerset = false;
    ASSERT_TRUE(image_viewer::writeViewerSettings(location_, settings));
    // Reading back shows the added `show_zoom_toolbar` and `output_directory`, the kept `/a/`, and
    // `debug_Glimmerset` still 1 from the file even though it was cleared in memory.
    const ViewerSettings reread = image_viewer::readViewerSettings(location_.iniPath);
    EXPECT_TRUE(reread.showZoomToolbar);
    EXPECT_TRUE(reread.includeSubdirectories);
    EXPECT_EQ(reread.inputDirectory, QStringLiteral("/a/"));
    EXPECT_EQ(reread.outputDirectory, QStringLiteral("/b/"));
    EXPECT_TRUE(reread.debugGlimmerset);
}

TEST_F(ViewerSettingsTest, DebugKeyIsNeverCreated)
{
    // Defaults plus a non-default input directory, so a file really is written; `debugGlimmerset`
    // is set to true as well.
    ViewerSettings settings;
    settings.debugGlimmerset = true;
    settings.inputDirectory = QStringLiteral("/in/");
    ASSERT_TRUE(image_viewer::writeViewerSettings(location_, settings));
    // No text containing "debug" may appear in the written file, even though the in-memory flag is
    // true.
    EXPECT_FALSE(readAll(location_.iniPath).contains("debug"));
}

TEST_F(ViewerSettingsTest, UncreatableFolderKeepsSettingsInMemory)
{
    // A file where the "Marlivox" folder should be: nothing can be made below it.
    test_support::ScopedConfigHome blocked;
    // `writeAll` creates an ordinary file named "Marlivox" directly under the second scoped home,
    // so the settings folder path passes through a file.
    writeAll(QString::fromStdString((blocked.path() / "Marlivox").string()), "not a folder");
    const auto location = image_viewer::prepareViewerSettingsLocation();
    EXPECT_FALSE(location.writable);
    // The location text gains the " (not writable)" suffix when the folder could not be made.
    EXPECT_TRUE(image_viewer::viewerSettingsLocationText(location).endsWith(QStringLiteral(" (not writable)")));
    ViewerSettings settings = image_viewer::readViewerSettings(location.iniPath);
    settings.includeSubdirectories = true;
    // Writing reports failure, yet the value set in memory is left as it was.
    EXPECT_FALSE(image_viewer::writeViewerSettings(location, settings));
    EXPECT_TRUE(settings.includeSubdirectories);
}

}  // namespace
