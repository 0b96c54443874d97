// The Type-8 page inside the viewer window: open with the side file, the limits and the
// larger-than-expected warning, saves of both kinds reopened, and the reference signature.

#include "tests/image_viewer/viewer_fixture.h"

#include "app/app_links.h"

#include "image_viewer/handed_over_names.h"
#include "image_viewer/image_formats.h"
#include "image_viewer/save_questions.h"
#include "image_viewer/type8_converter_page.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/record_library.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <functional>

namespace {

using image_viewer::GlimmersetMainForm;

// --- Type-8 page

class Type8PageTest : public ViewerTest {
public:
    // The fixture's SetUp runs first so the viewer exists before the page is built on it. The page
    // is given lastGrey, a member of the fixture.
    void SetUp() override
    {
        ViewerTest::SetUp();
        page = new image_viewer::Type8ConverterPage(*viewer, lastGrey);
    }
    image_viewer::GreyPicture lastGrey;
    image_viewer::Type8ConverterPage* page = nullptr;  // owned by the window

    // A signature-like picture in 0 and 255.
    static QImage signature(int width, int height)
    {
        // The picture is white with a black wavy stroke and one black upright stroke, so it holds
        // only pure black and white and can pass through a 1-bit save unchanged.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        // x % 7 - 3 runs from -3 to 3. For a height of 61 the stroke stays in rows 27 to 33,
        // inside the picture.
        for (int x = 2; x < width - 2; ++x)
            image.setPixel(x, height / 2 + (x % 7) - 3, qRgb(0, 0, 0));
        for (int y = 1; y < height - 1; ++y)
            image.setPixel(width / 4, y, qRgb(0, 0, 0));
        return image;
    }
    QString pngOf(const QImage& image, const char* name)
    {
        const QString file = tempFile(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, so a failed save is reported and the test goes on with the
        // name.
        EXPECT_TRUE(image.save(file, "PNG"));
        return file;
    }
    QByteArray read(const QString& file)
    {
        QFile f(file);
        // Returns an empty array when the file cannot be opened, so a missing side file fails the
        // comparison instead of stopping the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(Type8PageTest, SavedBothWaysAndReopenedGivesThePictureAndSideFile)
{
    const QImage picture = signature(203, 61);
    // Opening the PNG fills the page's width and height edits with its size.
    openThroughDialog(pngOf(picture, "sig.png"));
    // The opened picture's size goes to the edits.
    EXPECT_EQ(page->NISTType8WidthEdit->text(), QStringLiteral("203"));
    EXPECT_EQ(page->NISTType8HeightEdit->text(), QStringLiteral("61"));
    viewer->menuItem("MenuNISTType8Converter")->trigger();
    EXPECT_TRUE(page->NISTType8SaveButton->isEnabled());

    // Entries 1 and 2 are the save dialog's filter choices. The side file's first line is entry -
    // 1: 0 for packed data and 1 for Group 4, as in "0\r\n203\r\n61\r\n".
    for (int entry : {1, 2}) {
        SCOPED_TRACE(entry);
        const QString data = tempFile(QStringLiteral("saved%1.bin").arg(entry));
        files.answers.push_back(window_support::FileChoice{data, entry});
        page->NISTType8SaveButton->click();
        ASSERT_FALSE(files.asked.empty());
        // The proposed name is the last opened file's, with ".bin".
        EXPECT_EQ(files.asked.back().fileName, tempFile(QStringLiteral("sig.bin")));
        EXPECT_EQ(read(image_viewer::changeFileExtension(data, QStringLiteral(".txt"))),
                  QByteArray::number(entry - 1) + "\r\n203\r\n61\r\n");

        // Reopened from the page, with a wrong size in the edits: the side file decides.
        page->NISTType8WidthEdit->setText(QStringLiteral("7"));
        // The combo is moved to the other entry (1 goes to index 1, 2 to index 0), so reopening
        // must take both the size and the compression from the side file.
        page->NISTType8ComboBox->setCurrentIndex(2 - entry);
        files.answers.push_back(window_support::FileChoice{data, 1});
        page->NISTType8OpenButton->click();
        EXPECT_EQ(page->NISTType8WidthEdit->text(), QStringLiteral("203"));
        EXPECT_EQ(page->NISTType8ComboBox->currentIndex(), entry - 1);
        // Compared in RGB32 because the reopened picture may come back in another format.
        EXPECT_EQ(viewer->ImageBitmap().convertToFormat(QImage::Format_RGB32), picture);
        // The status line names the compression with the combo item of the saved entry.
        EXPECT_EQ(viewer->statusText(),
                  QStringLiteral("Image info: width = 203, height = 61, compression = %1, depth = 1 bit")
                      .arg(page->NISTType8ComboBox->itemText(entry - 1)));
        EXPECT_TRUE(viewer->windowTitle().startsWith(QStringLiteral("saved%1.bin - ").arg(entry)));
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST_F(Type8PageTest, SizesOutsideTheLimitsAndLargerFilesWarn)
{
    const QString data = tempFile(QStringLiteral("raw.bin"));
    // 700 zero bytes.
    test_support::write_file(temp.path() / "raw.bin", std::vector<std::uint8_t>(700, 0));
    viewer->showPage(GlimmersetMainForm::Page::NISTType8Data);

    // 4001 is over the limit: the open warns, resets the width edit to "0", keeps the button
    // enabled and shows no picture.
    page->NISTType8WidthEdit->setText(QStringLiteral("4001"));
    page->NISTType8HeightEdit->setText(QStringLiteral("50"));
    files.answers.push_back(window_support::FileChoice{data, 1});
    page->NISTType8OpenButton->click();
    ASSERT_EQ(messages.texts(), std::vector<QString>{QStringLiteral("Warning: width and height must be from 1 to 4000")});
    EXPECT_EQ(page->NISTType8WidthEdit->text(), QStringLiteral("0"));
    EXPECT_TRUE(page->NISTType8OpenButton->isEnabled());
    EXPECT_TRUE(viewer->ImageBitmap().isNull());

    messages.shown.clear();
    // Rows are padded to whole bytes, so 100 pixels need 13 bytes a row and 100 x 50 needs 650
    // bytes. The 700 on disk are more than that, so the picture opens with a warning.
    page->NISTType8WidthEdit->setText(QStringLiteral("100"));
    files.answers.push_back(window_support::FileChoice{data, 1});
    page->NISTType8OpenButton->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Warning: file size larger than expected.\r\nMost probably image "
                                                     "width or height should be bigger than currently set."));
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(100, 50));
    EXPECT_EQ(page->NISTType8ComboBox->currentIndex(), 0);
}

// The reference signature's data, written as a .bin with its side file, opens on the Type-8 page
// to the picture the main window shows for the record.
TEST_F(Type8PageTest, ReferenceSignatureOpensAsTheRecordShowsIt)
{
    // The library is cleared before and after reading, so the page's open cannot draw on the
    // record still held in memory.
    record_library::resetRecordLibrary();
    ASSERT_EQ(record_library::readNistFile(shared("ansi/type-8-sig.an2")), 1);
    record_library::decodeType8Images();
    const auto& record = *record_library::library().list_type8_signature_image.at(0);
    // The record's image bytes go out raw, with a side file of packing 0 and the decoded bitmap's
    // size.
    const auto bytes = record.imageBytes();
    const QString data = tempFile(QStringLiteral("type8.bin"));
    test_support::write_file(temp.path() / "type8.bin", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(record_library::writeRawSideFile(data, {0, record.bitmap.width(), record.bitmap.height()}));
    const QImage expected = record.bitmap.convertToFormat(QImage::Format_RGB32);
    record_library::resetRecordLibrary();

    files.answers.push_back(window_support::FileChoice{data, 1});
    page->NISTType8OpenButton->click();
    EXPECT_EQ(viewer->ImageBitmap().convertToFormat(QImage::Format_RGB32), expected);
}

// A picture the Type-8 page would not open (1 to 4000 each way) is not saved as Type-8 data by the
// page's Save nor by the viewer's Save with either Type-8 entry: the page's own words, nothing
// written, no overwrite question first. 4000 is still saved.
TEST_F(Type8PageTest, Type8SavesKeepToTheSizesThePageOpens)
{
    // The page's Save takes the dialog entry as given.
    const auto pageSave = [this](const QString& data, int entry) {
        files.answers.push_back(window_support::FileChoice{data, entry});
        page->NISTType8SaveButton->click();
    };
    const auto viewerSave = [this](const QString& data, int entry) {
        // In the viewer's Save dialog the two Type-8 entries are entry + 12, that is 13 and 14.
        files.answers.push_back(window_support::FileChoice{data, entry + 12});
        viewer->SaveButtonClick();
    };
    const std::function<void(const QString&, int)> saves[] = {pageSave, viewerSave};
    int n = 0;
    // Each limit is checked one way at a time: 4001 wide, 4001 high, and then 4000 as the edge
    // that is still saved.
    for (const QSize size : {QSize(4001, 10), QSize(10, 4001), QSize(4000, 10)}) {
        viewer->showHandedOverImage(signature(size.width(), size.height()), QString(), {8, 1, {}});
        viewer->showPage(GlimmersetMainForm::Page::NISTType8Data);
        ASSERT_TRUE(page->NISTType8SaveButton->isEnabled());
        // Each way must be at most 4000 for the save to be accepted.
        const bool accepted = size.width() <= 4000 && size.height() <= 4000;
        for (const auto& save : saves)
            for (const int entry : {1, 2}) {
                SCOPED_TRACE(::testing::Message() << size.width() << " x " << size.height() << " save " << n);
                // n runs across every loop, so each save gets a name of its own. The existence
                // checks then cannot see an earlier save's files.
                const QString data = tempFile(QStringLiteral("big%1.bin").arg(n++));
                messages.shown.clear();
                save(data, entry);
                EXPECT_EQ(QFileInfo::exists(data), accepted);
                EXPECT_EQ(QFileInfo::exists(image_viewer::changeFileExtension(data, QStringLiteral(".txt"))), accepted);
                if (accepted) {
                    EXPECT_TRUE(messages.shown.empty());
                } else {
                    ASSERT_EQ(messages.texts(),
                              std::vector<QString>{QStringLiteral("Warning: width and height must be from 1 to 4000")});
                    // The refusal is shown centred.
                    EXPECT_EQ(messages.shown[0].placement, window_support::MessageRequest::Placement::Centred);
                }
            }
    }
}

// Data shorter than their side file needs are refused by the viewer's open and the page's, in a
// box that names both files and the sizes; the picture shown stays. Group 4 data of which not one
// line decodes (none at all, or bytes that are no Group 4 stream) end after 0 lines.
TEST_F(Type8PageTest, DataShorterThanTheSideFileNeedsAreRefusedByTheViewerAndThePage)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        record_library::RawSideFile side;
        QString needs;  // the message after "needs: "
    };
    // 545 pixels round up to 69 bytes a row, and 69 x 622 = 42918 bytes against the 192 held.
    // Empty data and zero bytes both stop the Group 4 decoding after 0 lines.
    const Case cases[] = {
        {"cut.bin", std::vector<std::uint8_t>(192, 0), {0, 545, 622},
         QStringLiteral("it holds 192 bytes, and 545 x 622 pixels of packed data need 42918 bytes.")},
        {"empty.bin", {}, {1, 32, 32},
         QStringLiteral("its 0 bytes of Group 4 data end after 0 of the 32 lines of 32 x 32 pixels.")},
        {"zeros.bin", std::vector<std::uint8_t>(64, 0), {1, 40, 32},
         QStringLiteral("its 64 bytes of Group 4 data end after 0 of the 32 lines of 40 x 32 pixels.")},
    };
    // The picture shown before the opens is kept, to check that every refused open leaves it in
    // place.
    viewer->showHandedOverImage(signature(30, 20), QString(), {8, 1, {}});
    const QImage before = viewer->ImageBitmap();
    // The page's compression detection is switched off for these opens.
    page->DetectCompressionCheckBox->setChecked(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString data = tempFile(QString::fromLatin1(c.name));
        test_support::write_file(temp.path() / c.name, c.data);
        ASSERT_TRUE(record_library::writeRawSideFile(data, c.side));
        // The expected box joins the data file, its side file and the needs text with \r\n breaks.
        const QString expected = "Error: Type-8 data file\r\n" + data + "\r\nis shorter than its side file\r\n" +
                                 image_viewer::changeFileExtension(data, QStringLiteral(".txt")) + "\r\nneeds: " +
                                 c.needs;

        messages.shown.clear();
        EXPECT_FALSE(viewer->OpenFile(data));
        ASSERT_EQ(messages.texts(), std::vector<QString>{expected});
        EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Ostrevane error"));
        EXPECT_EQ(viewer->ImageBitmap(), before);

        messages.shown.clear();
        files.answers.push_back(window_support::FileChoice{data, 1});
        page->NISTType8OpenButton->click();
        ASSERT_EQ(messages.texts(), std::vector<QString>{expected});
        EXPECT_EQ(viewer->ImageBitmap(), before);
        EXPECT_TRUE(page->NISTType8OpenButton->isEnabled());
    }
}

// After a record's picture is handed over, the page proposes the name the Save action proposes,
// never ".bin" alone; and no save writes a file whose name hides it (begins with a dot) unasked.
TEST_F(Type8PageTest, SaveAfterAHandOverProposesTheRecordsNameAndHiddenNamesAreAsked)
{
    ASSERT_TRUE(QDir().mkpath(tempFile("prints")));
    // With a record's file, type 8 and 3 handed over, the proposed name becomes "sig_type8_3.bin"
    // in that file's folder.
    viewer->showHandedOverImage(signature(203, 61), QString(),
                                image_viewer::HandedOverRecord{8, 3, tempFile("prints/sig.an2")});
    viewer->menuItem("MenuNISTType8Converter")->trigger();
    ASSERT_TRUE(page->NISTType8SaveButton->isEnabled());
    for (int entry : {0, 1}) {
        page->NISTType8ComboBox->setCurrentIndex(entry);
        // An empty answer cancels the dialog once it has recorded the name it proposed.
        files.answers.push_back(std::nullopt);
        page->NISTType8SaveButton->click();
        EXPECT_EQ(files.asked.back().fileName, tempFile("prints/sig_type8_3.bin")) << entry;
    }

    const std::function<void(const QString&)> throughPage = [this](const QString& name) {
        files.answers.push_back(window_support::FileChoice{name, 1});
        page->NISTType8SaveButton->click();
    };
    const std::function<void(const QString&)> throughSaveImage = [this](const QString& name) {
        saveThroughDialog(name, image_viewer::kSavePng);
    };
    const struct {
        const char* name;
        const std::function<void(const QString&)>& save;
        QStringList written;
    } cases[] = {
        {".bin", throughPage, {".bin", ".txt"}},
        {"..bin", throughPage, {"..bin", "..txt"}},
        {".png", throughSaveImage, {".png"}},
        {"..png", throughSaveImage, {"..png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList paths;
        for (const QString& file : c.written)
            paths.append(tempFile("prints/" + file));
        // No comes first, because after Yes the files exist. No must leave every file unwritten
        // and Yes must write all of them.
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            messages.shown.clear();
            messages.answers = {answer};
            c.save(tempFile(QStringLiteral("prints/") + QString::fromLatin1(c.name)));
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].defaultButton, QMessageBox::No);
            for (const QString& path : paths) {
                EXPECT_TRUE(messages.shown[0].text.contains(path)) << messages.shown[0].text.toStdString();
                EXPECT_EQ(QFileInfo::exists(path), answer == QMessageBox::Yes) << path.toStdString();
            }
        }
    }
}

// A picture named on the command line relative to the working folder: Save Image and the page's
// Save propose names in the picture's own folder, wherever the program runs.
TEST_F(Type8PageTest, ACommandLineNameProposesSavesBesideItsFile)
{
    // The canonical folder is used so the expected text matches the absolute name built from the
    // working folder, with any links in the temp path resolved.
    const std::filesystem::path root = std::filesystem::canonical(temp.path());
    std::filesystem::create_directories(root / "in");
    std::filesystem::copy_file(shared("wsq/fp-1.wsq").toStdString(), root / "in" / "fp-8.wsq");
    QString name;
    {
        // The working folder applies only inside this block. The saves below run elsewhere, yet
        // must still propose names in the picture's folder.
        const test_support::ScopedWorkingFolder working(root);
        const char* argv[] = {"quorstel", "in/fp-8.wsq"};
        name = app::commandLineFile(2, argv);
    }
    const QString folder = QString::fromStdString((root / "in").string());
    ASSERT_EQ(name, folder + "/fp-8.wsq");
    ASSERT_TRUE(viewer->OpenCommandLineFile(name));

    files.answers.push_back(std::nullopt);
    viewer->SaveButtonClick();
    ASSERT_EQ(files.asked.size(), 1u);
    // Save Image proposes the file's own name; the page's Save below proposes the same base name
    // with ".bin".
    EXPECT_EQ(files.asked.back().fileName, folder + "/fp-8.wsq");
    viewer->menuItem("MenuNISTType8Converter")->trigger();
    files.answers.push_back(std::nullopt);
    page->NISTType8SaveButton->click();
    ASSERT_EQ(files.asked.size(), 2u);
    EXPECT_EQ(files.asked.back().fileName, folder + "/fp-8.bin");
}

// A name hides its file when its last part begins with a dot. "." and ".." do not count, nor does
// a hidden folder, "sig..bin", or a path ending in a slash with no file part.
TEST(SaveQuestions, NamesThatHideTheirFile)
{
    const struct {
        const char* name;
        bool hides;
    } cases[] = {
        {".bin", true},     {"/data/prints/.bin", true}, {"/data/.prints/.txt", true}, {"..bin", true},
        {"..wsq", true},    {"/data/prints/..txt", true}, {".sig.bin", true},          {"sig.bin", false},
        {"sig..bin", false}, {"/data/.prints/sig", false}, {".", false},               {"..", false},
        {"/data/prints/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(image_viewer::nameHidesFile(QString::fromLatin1(c.name)), c.hides) << c.name;
}

}  // namespace
