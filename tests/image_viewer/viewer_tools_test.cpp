// The tools pages inside the viewer window: the converter page's run control, the Type-8 page,
// the settings kept in "Glimmerset.ini", the About page and the developer page.

#include "tests/image_viewer/viewer_fixture.h"
#include "tests/window_support/unreachable_update_server.h"

#include "codec/codec_settings.h"
#include "codec/files/descriptor.h"
#include "codec/image_file.h"
#include "image_viewer/image_formats.h"
#include "image_viewer/wsq_properties_form.h"
#include "image_viewer/viewer_tools.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/record_library.h"
#include "image_viewer/viewer_settings.h"
#include "window_support/update_check.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cstring>

#include <fcntl.h>

namespace {

using image_viewer::GlimmersetMainForm;

// Adds the tools pages to the viewer fixture's window and offers helpers to restart the window and
// inspect the ini file those pages write.
class ToolsTest : public ViewerTest {
public:
    void SetUp() override
    {
        ViewerTest::SetUp();
        makeTools();
    }
    void makeTools()
    {
        image_viewer::ViewerToolsServices services;
        services.folders = &folders;
        // The tools are built over the current viewer with the scripted folder picker, so browse
        // buttons take their answers from `folders.answers` and record each request in
        // `folders.asked`.
        tools = new image_viewer::ViewerTools(*viewer, services);
    }
    // A fresh window over the same settings folder, as at the next start.
    void restart()
    {
        // Replacing the `unique_ptr` destroys the old window, and `makeTools` is called again so
        // `tools` refers to the new window's pages rather than the old ones.
        viewer = std::make_unique<GlimmersetMainForm>(image_viewer::ViewerServices{&messages, &files});
        makeTools();
    }
    bool tabVisible(GlimmersetMainForm::Page page) const
    {
        QTabWidget* pages = viewer->GlimmersetPageControl();
        // Visibility is looked up by the tab index of the page's widget in the window's tab
        // control.
        return pages->isTabVisible(pages->indexOf(viewer->page(page)));
    }
    QString iniPath() const { return tools->settingsLocation().iniPath; }
    // Returns an empty array when no ini file exists, the case where nothing was ever written.
    QByteArray iniText() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    window_fakes::ScriptedFolders folders;
    image_viewer::ViewerTools* tools = nullptr;  // owned by the window
};

// --- settings

TEST_F(ToolsTest, NoSettingsFileGivesTheDefaultsAndClosingWritesNothing)
{
    // With no ini file, the zoom toolbar, the include-subdirectories box and the developer
    // ("Menu") page all start off, and the input directory is empty.
    EXPECT_FALSE(viewer->zoomToolbarVisible());
    EXPECT_FALSE(tools->converter().IncludeSubdirectoriesCheckBox->isChecked());
    EXPECT_TRUE(tools->converter().InputDirectoryNameEdit->text().isEmpty());
    EXPECT_FALSE(tabVisible(GlimmersetMainForm::Page::Menu));
    viewer->close();
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
}

TEST_F(ToolsTest, SettingsAreReadAtCreationAndOnlyChangesAreWritten)
{
    viewer->setZoomToolbarVisible(true);
    viewer->close();
    // Closing writes only the one changed key, with LF endings under a `[Show]` section.
    EXPECT_EQ(iniText(), QByteArray("[Show]\nshow_zoom_toolbar=1\n"));
    restart();
    EXPECT_TRUE(viewer->zoomToolbarVisible());
    viewer->close();
    // After a restart that reads the value back, closing again with nothing changed leaves the
    // file byte for byte the same.
    EXPECT_EQ(iniText(), QByteArray("[Show]\nshow_zoom_toolbar=1\n"));

    // The converter's keys, from its page.
    tools->converter().IncludeSubdirectoriesCheckBox->setChecked(true);
    tools->converter().InputDirectoryNameEdit->setText(QStringLiteral("/scans/"));
    viewer->close();
    // The converter's keys go in a new `[Converter]` section after a blank line.
    // `output_directory` is still empty, its default, so it is not written.
    EXPECT_EQ(iniText(), QByteArray("[Show]\nshow_zoom_toolbar=1\n\n[Converter]\ninclude_subdirectories=1\n"
                                    "input_directory=/scans/\n"));
    restart();
    EXPECT_TRUE(tools->converter().IncludeSubdirectoriesCheckBox->isChecked());
    EXPECT_EQ(tools->converter().InputDirectoryNameEdit->text(), QStringLiteral("/scans/"));
    // After the restart the output edit is empty, because no `output_directory` key was ever
    // written.
    EXPECT_TRUE(tools->converter().OutputDirectoryNameEdit->text().isEmpty());
}

TEST_F(ToolsTest, DeveloperPageOnlyWithTheDebugKey)
{
    EXPECT_FALSE(tabVisible(GlimmersetMainForm::Page::Menu));
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The ini file is written by hand before the restart, so the new window reads the debug key at
    // creation.
    file.write("[Converter]\ndebug_Glimmerset=1\n");
    file.close();
    restart();
    EXPECT_TRUE(tabVisible(GlimmersetMainForm::Page::Menu));
    viewer->close();
    // The debug key turns the developer page on. Closing without changes leaves the hand-written
    // file untouched.
    EXPECT_EQ(iniText(), QByteArray("[Converter]\ndebug_Glimmerset=1\n"));
}

TEST_F(ToolsTest, CheckForUpdatesGoesThroughTheSharedRoutine)
{
    // Points the update check at an unreachable server under the config path, so the check ends in
    // an error.
    ASSERT_TRUE(window_fakes::pointUpdateCheckNowhere(config.path()));

    QAction* item = viewer->menuItem("MenuCheckForUpdates");
    // Triggering the menu item starts an `UpdateCheck` object as a child of the window. While it
    // runs, the item is disabled and no message is shown yet.
    item->trigger();
    auto* running = viewer->findChild<window_support::UpdateCheck*>();
    ASSERT_NE(running, nullptr);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
    QSignalSpy done(running, &window_support::UpdateCheck::done);
    // Waits up to 20 s for `done`. After that the item is enabled again and exactly one error box
    // has appeared, parented to the viewer window.
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(item->isEnabled());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Error: unable to get latest version information from server."));
    EXPECT_EQ(messages.shown[0].parent, viewer.get());
}

}  // namespace

namespace {

// --- converter page

class ConverterPageTest : public ToolsTest {
public:
    image_viewer::BatchConverterPage& page() { return tools->converter(); }
    // Checks the format list row at the given index. Row 0 acts as "All" and row 20 is Type-8 (see
    // the first converter test).
    void tick(int item)
    {
        page().InputFileFormatsCheckListBox->item(item)->setCheckState(Qt::Checked);
    }
    // One entry per row of the format list, true where that row is checked.
    QList<bool> ticks()
    {
        QList<bool> result;
        for (int row = 0; row < page().InputFileFormatsCheckListBox->count(); ++row)
            result.append(page().InputFileFormatsCheckListBox->item(row)->checkState() == Qt::Checked);
        return result;
    }
    // A folder of `count` small PNG files.
    QString pngFolder(const char* name, int count)
    {
        // Builds images p0 to p(count-1), each 16+i pixels wide. Odd i go into "sub" and even i
        // into the top folder: with count 4, p0 and p2 are at the top and p1 and p3 in "sub".
        const QString folder = tempFile(QString::fromLatin1(name));
        QDir().mkpath(folder + QStringLiteral("/sub"));
        for (int i = 0; i < count; ++i) {
            QImage image(16 + i, 9, QImage::Format_RGB32);
            image.fill(qRgb(i * 20, 100, 200));
            EXPECT_TRUE(image.save(folder + (i % 2 ? QStringLiteral("/sub/") : QStringLiteral("/")) +
                                       QStringLiteral("p%1.png").arg(i),
                                   "PNG"));
        }
        return folder;
    }
    // The page counts as idle only when all of these hold: Start, Close and the input edit are
    // enabled, Stop is disabled, the window handles keys again, and it is out of batch mode.
    bool idle()
    {
        return page().StartBatchConversionButton->isEnabled() && page().CloseCoverterButton->isEnabled() &&
               page().InputDirectoryNameEdit->isEnabled() && !page().StopBatchConversionButton->isEnabled() &&
               viewer->keyHandlingEnabled() && !viewer->BatchMode();
    }
};

TEST_F(ConverterPageTest, AllTicksEveryFormatButType8)
{
    // Checking row 0 leaves 20 rows checked but not row 20, the Type-8 row. Unchecking row 0
    // clears them all, and row 20 can be checked on its own.
    tick(0);
    QList<bool> all = ticks();
    EXPECT_EQ(all.count(true), 20);
    EXPECT_FALSE(all[20]);
    page().InputFileFormatsCheckListBox->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(ticks().count(true), 0);
    tick(20);
    EXPECT_EQ(ticks().count(true), 1);
    // The output type box offers 14 types, with the first one selected.
    EXPECT_EQ(page().OutputFileTypeComboBox->count(), 14);
    EXPECT_EQ(page().OutputFileTypeComboBox->currentIndex(), 0);
}

TEST_F(ConverterPageTest, BrowsingTheInputProposesTheOutput)
{
    // The scripted answer has no trailing slash. The page adds one and proposes a sibling output
    // folder with an "_out" suffix.
    folders.answers.push_back(QStringLiteral("/data/scans"));
    page().OpenInputDirectorySpeedButton->click();
    EXPECT_EQ(folders.asked.back().caption, QStringLiteral("Select input directory"));
    EXPECT_EQ(page().InputDirectoryNameEdit->text(), QStringLiteral("/data/scans/"));
    EXPECT_EQ(page().OutputDirectoryNameEdit->text(), QStringLiteral("/data/scans_out/"));
    // A cancelled output browse (`nullopt`) starts from the proposed output folder and leaves the
    // edit unchanged.
    folders.answers.push_back(std::nullopt);
    page().OpenOutputDirectorySpeedButton->click();
    EXPECT_EQ(folders.asked.back().startFolder, QStringLiteral("/data/scans_out/"));
    EXPECT_EQ(page().OutputDirectoryNameEdit->text(), QStringLiteral("/data/scans_out/"));
}

TEST_F(ConverterPageTest, FolderChecksLeaveThePageUsable)
{
    // Each case gives the two edits, the first message expected after Start, and whether the
    // status bar receives a line.
    struct Case {
        QString input;
        QString output;
        QString message;
        bool completionLine;
    };
    const QString existing = pngFolder("in", 1);
    // A folder that is still a folder to the page's check but gone when the run opens it: removed
    // while a descriptor keeps it, and named through that descriptor.
    const QString removed = tempFile(QStringLiteral("removed"));
    ASSERT_TRUE(QDir().mkpath(removed));
    // The directory is opened read-only with `O_DIRECTORY`, then removed by name while the
    // descriptor keeps it. The `/proc/self/fd/N` path still has to count as a folder to
    // `QFileInfo`, as the assertion checks.
    const codec::Descriptor kept(::open(removed.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(kept.isOpen());
    ASSERT_TRUE(QDir().rmdir(removed));
    const QString gone = QStringLiteral("/proc/self/fd/%1").arg(kept.get());
    ASSERT_TRUE(QFileInfo(gone).isDir());
    // A plain file holding "x". The last part of the test checks that this content is never
    // changed.
    const QString plain = tempFile(QStringLiteral("plain"));
    QFile plainFile(plain);
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.write("x");
    plainFile.close();
    for (const Case& c : {
             Case{QString(), QStringLiteral("/x"), QStringLiteral("Please select input directory."), false},
             Case{tempFile(QStringLiteral("none")), QStringLiteral("/x"),
                  QStringLiteral("Error: input directory\r\n") + tempFile(QStringLiteral("none")) +
                      QStringLiteral("\r\ndoes not exist"),
                  true},
             Case{existing, QString(), QStringLiteral("Please select output directory."), false},
             // The same folder by another spelling.
             Case{existing, existing + QStringLiteral("/./"),
                  QStringLiteral("Error: output directory must differ from input directory\r\n") + existing, false},
             Case{existing, gone, QStringLiteral("Error: output directory\r\n") + gone + QStringLiteral("\r\ndoes not exist"),
                  false},
             // A file at the output's name is no folder to be made: nothing is promised or written.
             Case{existing, plain,
                  QStringLiteral("Error: output directory\r\n") + plain + QStringLiteral("\r\nis not a folder; nothing is written."),
                  false},
         }) {
        SCOPED_TRACE(c.message.toStdString());
        // Messages and the status bar are cleared so each case is judged only on what its own
        // Start produced.
        messages.shown.clear();
        page().ConverterStatusBar->clear();
        page().InputDirectoryNameEdit->setText(c.input);
        page().OutputDirectoryNameEdit->setText(c.output);
        page().StartBatchConversionButton->click();
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_TRUE(idle());
        // Only the missing-input case expects a status line. Every other case must leave the
        // status bar empty.
        EXPECT_EQ(page().ConverterStatusBar->text().isEmpty(), !c.completionLine);
    }
    // A folder that cannot be made (below that file) says why, in the system's words.
    messages.shown.clear();
    // A path below the plain file cannot be created. The first message announces the creation, and
    // the second carries the system text for `ENOTDIR`.
    page().OutputDirectoryNameEdit->setText(plain + QStringLiteral("/sub"));
    page().StartBatchConversionButton->click();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[0].text.endsWith(QStringLiteral("The directory will be created.")));
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("Error: failed to create\r\n") + plain +
                                          QStringLiteral("/sub\r\ndirectory.\r\n") + QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    EXPECT_TRUE(idle());
    // The plain file still holds its single "x" after every case.
    QFile unchanged(plain);
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), QByteArray("x"));
}

TEST_F(ConverterPageTest, RunConvertsCountsFailuresAndComesBackToIdle)
{
    // Four good PNGs (two at the top, two in "sub") plus one file in "sub" that is not a picture,
    // so the run ends with 4 converted and 1 failed.
    const QString input = pngFolder("scans", 4);
    QFile broken(input + QStringLiteral("/sub/broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // The nested output path does not exist, so the page announces that it will make it before the
    // run starts.
    const QString output = tempFile(QStringLiteral("made/here"));
    page().InputDirectoryNameEdit->setText(input);
    page().OutputDirectoryNameEdit->setText(output);
    page().IncludeSubdirectoriesCheckBox->setChecked(true);
    tick(5);  // PNG
    // The combo index is the save constant minus one; the same mapping is used for WSQ and BMP
    // below.
    page().OutputFileTypeComboBox->setCurrentIndex(image_viewer::kSavePgm - 1);
    // The window's current picture is kept so the test can show that the batch run never replaced
    // it.
    const QImage shown = viewer->ImageBitmap();

    QSignalSpy finished(&page(), &image_viewer::BatchConverterPage::conversionFinished);
    page().StartBatchConversionButton->click();
    // The output folder is made after saying so; then the run goes on its own.
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Output directory\r\n")));
    EXPECT_TRUE(page().running());
    EXPECT_FALSE(page().StartBatchConversionButton->isEnabled());
    EXPECT_TRUE(viewer->BatchMode());
    // Start again while running does nothing.
    page().StartBatchConversionButtonClick();
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_TRUE(idle());
    EXPECT_EQ(page().ConverterStatusBar->text(), QStringLiteral("Conversion completed.\r\nNumber of converted files: 4, failed: 1"));
    EXPECT_EQ(page().ConvertProgressBar->value(), 100);
    EXPECT_EQ(page().ConvertProgressLabel->text(), QStringLiteral("Conversion progress: 100 % of \"png\" extension files"));
    // p1 was odd and so saved into "sub". Its output lands in the matching subfolder of the
    // output, with a `.pgm` extension.
    EXPECT_TRUE(QFileInfo::exists(output + QStringLiteral("/sub/p1.pgm")));
    EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral("/sub/broken.pgm")));
    EXPECT_TRUE(messages.shown.back().text.startsWith(QStringLiteral("These files were not converted:")));
    EXPECT_TRUE(messages.shown.back().text.contains(QStringLiteral("broken.png")));
    // The window's own picture was never touched.
    EXPECT_EQ(viewer->ImageBitmap(), shown);
}

// The WSQ dialog runs once before the first file; its resolution and comment are written into
// every output, although reading each WSQ input puts the input's own into the codec settings.
TEST_F(ConverterPageTest, WsqOptionsAreAskedOnceAndApplyToEveryFile)
{
    const QString input = tempFile(QStringLiteral("prints"));
    QDir().mkpath(input);
    // Two WSQ inputs are copied from the shared test data. `tick(1)` then selects the WSQ row of
    // the format list.
    for (const char* name : {"fp-1.wsq", "fp-4.wsq"})
        ASSERT_TRUE(QFile::copy(shared((std::string("wsq/") + name).c_str()), input + QLatin1Char('/') + QLatin1String(name)));
    const QString output = tempFile(QStringLiteral("prints_out"));
    QDir().mkpath(output);
    page().InputDirectoryNameEdit->setText(input);
    page().OutputDirectoryNameEdit->setText(output);
    tick(1);  // WSQ
    page().OutputFileTypeComboBox->setCurrentIndex(image_viewer::kSaveWsq - 1);

    int asked = 0;
    // Queued for an event-loop turn, this fills the WSQ form with 1000 ppi and "chosen" and
    // accepts it, scripting the dialog's answer. Being single-shot it fires at most once, so
    // `asked` equal to 1 shows it ran.
    QTimer::singleShot(0, viewer.get(), [&] {
        ++asked;
        viewer->wsqPropertiesForm()->ppiEdit()->setText(QStringLiteral("1000"));
        viewer->wsqPropertiesForm()->commentTextEdit()->setText(QStringLiteral("chosen"));
        viewer->wsqPropertiesForm()->accept();
    });
    QSignalSpy finished(&page(), &image_viewer::BatchConverterPage::conversionFinished);
    page().StartBatchConversionButton->click();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(page().ConverterStatusBar->text(), QStringLiteral("Conversion completed.\r\nNumber of converted files: 2, failed: 0"));
    for (const char* name : {"fp-1.wsq", "fp-4.wsq"}) {
        SCOPED_TRACE(name);
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint8_t> planes;
        // `read_image_file` returns 1 on success here. It leaves that file's ppi and comment in
        // the codec state that the two getters below report.
        ASSERT_EQ(codec::read_image_file((output + QLatin1Char('/') + QLatin1String(name)).toUtf8().constData(), width,
                                         height, planes),
                  1);
        // Both outputs carry the chosen 1000 ppi and comment, not the values from their own
        // inputs.
        EXPECT_EQ(codec::get_image_ppi(), 1000);
        EXPECT_STREQ(codec::get_image_comment(), "chosen");
    }
}

TEST_F(ConverterPageTest, StopOnlySetsTheFlagAndClosingStopsTheRun)
{
    // Eight PNGs, four of them in "sub". The output folder is made beforehand so the run needs no
    // creation step.
    const QString input = pngFolder("many", 8);
    page().InputDirectoryNameEdit->setText(input);
    page().OutputDirectoryNameEdit->setText(tempFile(QStringLiteral("out")));
    QDir().mkpath(tempFile(QStringLiteral("out")));
    page().IncludeSubdirectoriesCheckBox->setChecked(true);
    tick(5);
    page().OutputFileTypeComboBox->setCurrentIndex(image_viewer::kSaveBmp - 1);

    window_support::BatchSummary summary;
    // Copies each finished run's summary into the local, which outlives both runs.
    QObject::connect(&page(), &image_viewer::BatchConverterPage::conversionFinished,
                     [&summary](const window_support::BatchSummary& done) { summary = done; });
    QSignalSpy finished(&page(), &image_viewer::BatchConverterPage::conversionFinished);
    page().StartBatchConversionButton->click();
    // Stop is pressed straight after Start. Both buttons stay disabled until the run reaches its
    // end.
    page().StopBatchConversionButton->click();
    // Still running until the run reaches its end; the inputs stay locked until then.
    EXPECT_FALSE(page().StopBatchConversionButton->isEnabled());
    EXPECT_FALSE(page().StartBatchConversionButton->isEnabled());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(summary.stopped);
    // The spy is emptied so the second run's finish can be counted on its own.
    finished.clear();

    // Closing the window during a run ends the run first; the settings are written after it.
    // A file has failed by then, but no summary box comes up over a closing window.
    QFile broken(input + QStringLiteral("/a-broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    messages.shown.clear();
    page().StartBatchConversionButton->click();
    ASSERT_TRUE(page().running());
    // Processes events up to 100 times until the progress bar moves, so the close below lands in
    // the middle of a run.
    for (int turn = 0; turn < 100 && page().ConvertProgressBar->value() == 0; ++turn)
        QCoreApplication::processEvents();
    ASSERT_GT(page().ConvertProgressBar->value(), 0);
    // Close ends the run inside the call: exactly one finish, the failure recorded, no summary box
    // shown and the page idle.
    viewer->close();
    EXPECT_FALSE(page().running());
    EXPECT_EQ(finished.size(), 1);  // the run ended within close, not later
    EXPECT_EQ(summary.failures.size(), 1u);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(idle());
    // Settings are written during close, including the include-subdirectories choice made on the
    // page.
    EXPECT_TRUE(iniText().contains("include_subdirectories=1"));
}

}  // namespace
