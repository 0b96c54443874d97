// The record pages over the shared transaction files: which tabs show, and what each page's list,
// grid and picture hold. Expected values are read off the files.
#include "window_fixture.h"

#include "main_window/record_picture.h"

#include "record_library/editing/record_editing.h"
#include "record_library/images/picture_threads.h"

#include <QComboBox>
#include <QDate>
#include <QTest>

#include <map>
#include <vector>

namespace {

using main_window::MainNISTForm;

// The expected tab caption for each record type; the test looks captions up with at(), which
// throws for a visible type missing here, so a new visible type cannot pass unchecked.
const std::map<int, QString> kCaptions{
    {1, QStringLiteral("1 Transaction information")},
    {2, QStringLiteral("2 Descriptive text (user-defined)")},
    {3, QStringLiteral("3 Fingerprint image data (low-resolution grayscale)")},
    {4, QStringLiteral("4 Fingerprint image data (high-resolution grayscale)")},
    {5, QStringLiteral("5 Fingerprint image data (low-resolution binary)")},
    {7, QStringLiteral("7 Image data (user-defined)")},
    {8, QStringLiteral("8 Signature image data")},
    {9, QStringLiteral("9 Minutiae data")},
    {10, QStringLiteral("10 Photographic body part imagery (including face and SMT)")},
    {13, QStringLiteral("13 Friction-ridge latent image")},
    {14, QStringLiteral("14 Fingerprint image")},
    {16, QStringLiteral("16 User-defined testing image")},
    {17, QStringLiteral("17 Iris image")},
};

// What one page must show right after a file opens, with its first list row selected.
struct PageCase {
    int recordType;
    // Expected list texts in order, spelled as in the file: some files write "1", others "01".
    QStringList idcs;
    // A default QSize is invalid, which selects the no-picture branch: a null picture in a 258 x
    // 258 widget.
    QSize firstPicture;  // the decoded picture of the first record; invalid: none
    // Checked in the value column of the grid for the first record only.
    std::vector<std::pair<int, QString>> firstFields;  // field number, value
};

struct FileCase {
    const char* file;
    QString version;  // 1.002
    QString date;     // 1.005
    std::vector<PageCase> pages;
};

const QStringList kOne{QStringLiteral("1")};
const QStringList k01{QStringLiteral("01")};
// Every file here carries the same Type-2 record, so one case is shared; the test skips picture
// checks for Type 2.
const PageCase kType2Page{2, {QStringLiteral("00")}, {}, {{1, "57"}, {2, "00"}, {3, "domain defined text place holder"}}};

const std::vector<FileCase> kFiles{
    // The record declares 243 x 24; its JPEG data holds 243 x 208, and the picture is what the data holds.
    {"rec01_rec02_rec16.nst.an2", "0", "20200704",
     {kType2Page, {16, k01, {243, 208}, {{2, "01"}, {5, "single value"}, {6, "243"}, {7, "24"}, {11, "JPEGB"}}}}},
    {"type-10-branded-tattoo-mark.an2", "0400", "20091009",
     {kType2Page,
      {10, {"01", "02"}, {640, 400}, {{2, "01"}, {3, "TATTOO"}, {5, "20091023"}, {6, "640"}, {7, "400"}, {11, "JPEGB"}}}}},
    {"type-13-tip-eji-wsq.an2", "0400", "20091230",
     {kType2Page, {13, {"01", "02", "03", "04", "05"}, {344, 370}, {{2, "01"}, {6, "344"}, {7, "370"}, {11, "WSQ20"}}}}},
    {"type-14-tip-eji-wsq.an2", "0400", "20091230",
     {kType2Page, {14, {"01", "02", "03", "04", "05"}, {344, 370}, {{2, "01"}, {6, "344"}, {7, "370"}, {11, "WSQ20"}}}}},
    {"type-17-iris.an2", "0400", "20091110",
     {kType2Page, {17, k01, {449, 312}, {{2, "01"}, {6, "449"}, {7, "312"}, {11, "PNG"}}}}},
    {"type-3.an2", "0400", "20090728",
     {kType2Page, {3, kOne, {402, 376}, {{2, "1"}, {3, "3"}, {6, "402"}, {7, "376"}, {8, "0"}}}}},
    {"type-4-slaps.an2", "0400", "20090921",
     {kType2Page, {4, {"1", "2", "3", "4"}, {1608, 1000}, {{2, "1"}, {3, "2"}, {6, "1608"}, {7, "1000"}, {8, "1"}}}}},
    {"type-5.an2", "0400", "20090728",
     {kType2Page, {5, kOne, {402, 376}, {{2, "1"}, {6, "402"}, {7, "376"}, {8, "0"}}}}},
    // The latent's header is not the Type-7 layout: no picture, and the library says why.
    {"type-7-latent.an2", "0400", "20090922", {kType2Page, {7, kOne, {}, {{2, "1"}}}}},
    // The signature is wrapped in TIFF: no picture.
    {"type-8-sig-fax.an2", "0500", "20090728", {kType2Page, {8, kOne, {}, {{2, "1"}, {4, "1"}, {6, "200"}, {7, "60"}}}}},
    {"type-8-sig.an2", "0400", "20090728",
     {kType2Page, {8, kOne, {1968, 197}, {{2, "1"}, {4, "0"}, {6, "1968"}, {7, "197"}}}}},
    // Type-9 pictures are the overlay over the fingerprint with the same IDC.
    {"type-9-13-m1.an2", "0400", "20090922",
     {kType2Page, {9, k01, {800, 768}, {{2, "01"}, {3, "4"}}},
      {13, k01, {800, 768}, {{2, "01"}, {6, "800"}, {7, "768"}, {11, "NONE"}}}}},
    {"type-9-14-std.an2", "0400", "20090922",
     {kType2Page, {9, k01, {800, 768}, {{2, "01"}, {3, "3"}, {4, "S"}, {10, "48"}}},
      {14, k01, {800, 768}, {{2, "01"}, {6, "800"}, {7, "768"}, {11, "NONE"}}}}},
};

// One window opens every file in turn, so each open must replace the previous file's pages, not
// add to them.
TEST_F(MainWindowTest, EachSharedFileShowsItsTypesListsGridsAndPictures)
{
    auto window = makeWindow();
    for (const FileCase& file : kFiles) {
        SCOPED_TRACE(file.file);
        // ASSERT ends the whole test at the first file that fails to open, since every later check
        // would read the previous file's pages.
        ASSERT_TRUE(window->FileOpen1Accept(testFile(file.file)));

        // Type 1 always shows; comparing whole sets also fails if an extra tab is left visible.
        std::set<int> expectedTypes{1};
        for (const PageCase& page : file.pages)
            expectedTypes.insert(page.recordType);
        EXPECT_EQ(visibleTypes(*window), expectedTypes);
        for (int type : expectedTypes) {
            // The page widget's tab index gives its caption, which must match kCaptions.
            const int index = window->pageControl()->indexOf(window->page(type));
            EXPECT_EQ(window->pageControl()->tabText(index), kCaptions.at(type));
        }

        EXPECT_EQ(gridValue(*window, 1, 2), file.version);
        EXPECT_EQ(gridValue(*window, 1, 5), file.date);
        for (const PageCase& page : file.pages) {
            SCOPED_TRACE(page.recordType);
            EXPECT_EQ(listItems(*window, page.recordType), page.idcs);
            // Opening a file selects the first record of each page, which is why firstFields and
            // firstPicture describe row 0.
            EXPECT_EQ(window->page(page.recordType)->listBox()->currentRow(), 0);
            for (const auto& [field, value] : page.firstFields)
                EXPECT_EQ(gridValue(*window, page.recordType, field), value) << "field " << field;
            // Type-2 pages have no picture widget (no Type2Image child exists), so the picture
            // checks apply to image types only.
            if (page.recordType == 2)
                continue;
            const main_window::RecordPicture* picture = window->page(page.recordType)->picture();
            if (!page.firstPicture.isValid()) {
                EXPECT_TRUE(picture->picture().isNull());
                EXPECT_EQ(picture->size(), QSize(258, 258));
            } else {
                EXPECT_EQ(picture->picture().size(), page.firstPicture);
                // The widget's longer side is 258 and the other side keeps the ratio, rounded: 640
                // x 400 gives 258 x 161 (400 * 258 / 640 = 161.25).
                EXPECT_EQ(picture->size(), main_window::pagePictureSize(page.firstPicture).size);
                EXPECT_EQ(std::max(picture->width(), picture->height()), 258);
            }
        }
    }
}

// Each pass resets the library and builds its own window, so the second pass does not see the
// first one's state.
TEST_F(MainWindowTest, StartsWithANewTransactionDatedToday)
{
    // A null QString and an empty but non-null one must both mean no file to open.
    for (const QString& argument : {QString(), QString(QLatin1String(""))}) {
        record_library::resetRecordLibrary();
        auto window = makeWindow(argument);
        EXPECT_EQ(window->windowTitle(), MainNISTForm::ProductCaption);
        EXPECT_EQ(window->FileModified(), 0);
        EXPECT_EQ(visibleTypes(*window), std::set<int>{1});
        EXPECT_EQ(activeType(*window), 1);
        // Field 1.005 of the new transaction holds today's date in yyyyMMdd form.
        EXPECT_EQ(gridValue(*window, 1, 5), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        EXPECT_EQ(window->pageControl()->widget(0)->objectName(), QStringLiteral("TabSheet1"));
        // Starting empty shows no message box.
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST_F(MainWindowTest, WidgetsCarryTheirNames)
{
    auto window = makeWindow();
    // findChild searches recursively, so menu actions and the timer are found as well as widgets.
    for (const char* name : {"PageControl1", "TabSheet1", "Type1StringGrid", "TabSheet10", "Type10ListBox",
                             "Type10StringGrid", "Type10Image", "Type10IDCLabel", "Type2ComboBox", "Type4ComboBox",
                             "Type9MinutiaStringGrid", "TabSheet99", "TabSheetNISTAbout", "MenuFileNIST", "MenuNew",
                             "MenuOpenNIST", "MenuSaveNIST", "MenuSaveAsNIST", "MenuExitNIST", "MenuInsertRecord",
                             "MenuFileConverterNIST", "MenuCheckForNISTUpdates", "MenuAboutNIST", "DelayedOpenFileTimer"})
        EXPECT_NE(window->findChild<QObject*>(QLatin1String(name)), nullptr) << name;
    // Type 2 has no picture widget at all.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("Type2Image")), nullptr);
}

TEST_F(MainWindowTest, ActivePageFollowsTheStoredSetting)
{
    struct Case { int stored; const char* file; int active; };
    // Each case stores a record type as active_page; the stored type is shown when the file has
    // it, otherwise the last page filled.
    const Case cases[] = {
        {14, "type-14-tip-eji-wsq.an2", 14},
        {2, "type-14-tip-eji-wsq.an2", 2},
        {14, "type-9-13-m1.an2", 9},  // absent: the last page filled, Type 9 coming last
        {1, "type-9-14-std.an2", 1},
        {99, "type-4-slaps.an2", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Reset per case, because each case builds its own window over a fresh library.
        record_library::resetRecordLibrary();
        // mkpath creates the nested folders so opening the file for writing cannot fail on a
        // missing folder.
        QDir().mkpath(QFileInfo(iniPath()).absolutePath());
        QFile ini(iniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The value goes under the View group in INI form; the stored number is the record type,
        // not a tab index.
        ini.write(QStringLiteral("[View]\nactive_page=%1\n").arg(c.stored).toLatin1());
        ini.close();
        auto window = makeWindow();
        ASSERT_TRUE(window->FileOpen1Accept(testFile(c.file)));
        EXPECT_EQ(activeType(*window), c.active);
    }
}

TEST_F(MainWindowTest, Type2NamingComboSwitchesCodeAndDescription)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    QComboBox* combo = window->page(2)->comboBox();
    // No settings file: Interpol names.
    EXPECT_EQ(combo->currentIndex(), 1);
    std::map<int, QStringList> codes;
    // The order 0, 2, 1 makes each call a change from the current index, so every call goes
    // through the combo's change signal and the last one returns to the start.
    for (int mode : {0, 2, 1}) {
        combo->setCurrentIndex(mode);
        // Switching the combo writes the mode into the global library and rebuilds the code and
        // description columns from its name table.
        EXPECT_EQ(record_library::library().type2_field_names_mode, mode);
        const auto& names = record_library::library().type2_field_names_grid;
        for (int field : {1, 2, 3, 5, 7, 18, 100}) {
            EXPECT_EQ(gridValue(*window, 2, field, 0), QString::fromLatin1(names.code(field))) << field;
            EXPECT_EQ(gridValue(*window, 2, field, 2), QString::fromLatin1(names.description(field))) << field;
            codes[mode].append(gridValue(*window, 2, field, 0));
        }
        // Only the naming changes: the value column keeps the record's text in every mode.
        EXPECT_EQ(gridValue(*window, 2, 3), QStringLiteral("domain defined text place holder"));
    }
    // The loop ends in mode 1, so this reads mode 1's description of field 100.
    EXPECT_EQ(gridValue(*window, 2, 100, 2), QString::fromLatin1(
                                                 record_library::library().type2_field_names_grid.description(100)));
    combo->setCurrentIndex(0);
    EXPECT_EQ(gridValue(*window, 2, 7, 2), QStringLiteral("User-defined field"));
    // Adjacent modes must name fields differently, or the switch would prove nothing.
    EXPECT_NE(codes[0], codes[1]);
    EXPECT_NE(codes[1], codes[2]);
    // Every field number of a Type-2 record has its row.
    EXPECT_EQ(window->page(2)->fieldGrid()->model()->rowCount(), 16383);
}

// The Type-9 picture is the overlay at the print's full size, 800 x 768; the widget scales it to
// 258 x 248 (768 * 258 / 800 = 247.68, rounded).
TEST_F(MainWindowTest, Type9PageShowsTheOverlayAndTheMinutiae)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-9-14-std.an2")));
    main_window::RecordPage* page = window->page(9);
    const QImage overlay = page->picture()->picture();
    ASSERT_EQ(overlay.size(), QSize(800, 768));
    EXPECT_EQ(page->picture()->size(), QSize(258, 248));
    // Marks are drawn over the print: the overlay is not the plain Type-14 picture.
    EXPECT_NE(overlay.convertToFormat(QImage::Format_RGB888),
              window->page(14)->picture()->picture().convertToFormat(QImage::Format_RGB888));
    EXPECT_FALSE(page->minutiaeGrid()->isHidden());
    const QAbstractItemModel* minutiae = page->minutiaeGrid()->model();
    // 48 rows, one per minutia, matching field 10's value "48" in the table above; 7 columns.
    EXPECT_EQ(minutiae->rowCount(), 48);
    EXPECT_EQ(minutiae->columnCount(), 7);
    EXPECT_EQ(minutiae->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Index number"));
    EXPECT_EQ(minutiae->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Ridge count data"));
    EXPECT_EQ(minutiae->index(0, 0).data().toString(), QStringLiteral("001"));

    // A Type-9 record without a standard minutiae field hides the grid.
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-9-13-m1.an2")));
    EXPECT_TRUE(page->minutiaeGrid()->isHidden());
    EXPECT_EQ(page->picture()->picture().size(), QSize(800, 768));
}

TEST_F(MainWindowTest, OpeningAnotherFileEmptiesEveryPageOfThePreviousOne)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-9-14-std.an2")));
    // The second file has no Type-9 or Type-14 records; their pages must be emptied, not just
    // hidden.
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-17-iris.an2")));
    EXPECT_EQ(visibleTypes(*window), (std::set<int>{1, 2, 17}));
    for (int type : {9, 14}) {
        EXPECT_EQ(window->page(type)->listBox()->count(), 0);
        EXPECT_EQ(window->page(type)->fieldGrid()->model()->rowCount(), 0);
        EXPECT_TRUE(window->page(type)->picture()->picture().isNull());
    }
    EXPECT_TRUE(window->page(9)->minutiaeGrid()->isHidden());
    EXPECT_EQ(window->page(9)->minutiaeGrid()->model()->rowCount(), 0);
}

TEST_F(MainWindowTest, SelectingARecordShowsItsGridAndPicture)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    QListWidget* list = window->page(4)->listBox();
    // Row 2 is the third print; its field 6 holds its width.
    list->setCurrentRow(2);
    EXPECT_EQ(gridValue(*window, 4, 6), QStringLiteral("392"));
    EXPECT_EQ(window->page(4)->picture()->picture().size(), QSize(392, 1000));
    // 392 x 1000 scales to 101 x 258 (392 * 258 / 1000 = 101.1), and the window's ratio is 392 /
    // 1000 = 0.392.
    EXPECT_EQ(window->page(4)->picture()->size(), QSize(101, 258));
    EXPECT_DOUBLE_EQ(window->ImageAspectRatio(), 0.392);

    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-10-branded-tattoo-mark.an2")));
    window->page(10)->listBox()->setCurrentRow(1);
    EXPECT_EQ(gridValue(*window, 10, 3), QStringLiteral("MARK"));
    EXPECT_EQ(window->page(10)->picture()->size(), QSize(258, 161));
    // Any busy cursor shown while a record loads has been restored once selection ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, GridClickHandsTheFieldToTheTextDialog)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-10-branded-tattoo-mark.an2")));
    main_window::RecordPage* page = window->page(10);
    // Field 3 is made current before the key press, so it is the field handed to the dialog.
    page->setCurrentField(3);
    // A typed letter opens the dialog and is not typed into the grid.
    QTest::keyClick(page->fieldGrid(), Qt::Key_A);
    ASSERT_EQ(links.textEdits.size(), 1u);
    const auto& request = links.textEdits[0];
    ASSERT_TRUE(request.fieldList.has_value());
    // The dialog's list has one entry fewer than the grid's row count.
    EXPECT_EQ(request.fieldList->size(), page->fieldGridModel()->gridRowCount() - 1);
    EXPECT_EQ(request.fieldList->at(2), QStringLiteral("3, Code = %1, Description = %2")
                                             .arg(gridValue(*window, 10, 3, 0), gridValue(*window, 10, 3, 2)));
    // Field 3 is the list's third entry, index 2, and is preselected.
    EXPECT_EQ(request.selectedFieldIndex, 2);
    const auto& state = window->editingState();
    EXPECT_EQ(state.CurrentRecordType, 10);
    // The list shows "01" but the editing state holds the IDC as the number 1.
    EXPECT_EQ(state.CurrentRecordIDC, 1);
    EXPECT_EQ(state.CurrentFieldRow, 3);
    EXPECT_EQ(state.CurrentFieldValue, QByteArray("TATTOO"));
    EXPECT_EQ(state.RecordHasDateField, 1);
    EXPECT_EQ(state.BinaryImageRecord, 0);
    // The letter was not typed into the grid: the cell still holds the file's value.
    EXPECT_EQ(gridValue(*window, 10, 3), QStringLiteral("TATTOO"));

    // Arrow keys move in the grid; the same type again keeps the dialog's field list.
    QTest::keyClick(page->fieldGrid(), Qt::Key_Down);
    EXPECT_EQ(links.textEdits.size(), 1u);
    EXPECT_EQ(page->currentFieldNumber(), 4);
    // Return on field 4 opens the dialog again for that field.
    QTest::keyClick(page->fieldGrid(), Qt::Key_Return);
    ASSERT_EQ(links.textEdits.size(), 2u);
    // The record type is still 10, so no new field list is sent.
    EXPECT_FALSE(links.textEdits[1].fieldList.has_value());
    EXPECT_EQ(window->editingState().CurrentFieldValue, QByteArray("MDNISTIMG"));

    // Type 1 needs no selected record.
    window->page(1)->setCurrentField(2);
    // Switching to Type 1 sends a field list again; the IDC is -1 because Type 1 has no record
    // list to pick from.
    window->StringGridClick(1);
    ASSERT_EQ(links.textEdits.size(), 3u);
    EXPECT_TRUE(links.textEdits[2].fieldList.has_value());
    EXPECT_EQ(window->editingState().CurrentRecordIDC, -1);
    EXPECT_EQ(window->editingState().CurrentFieldValue, QByteArray("0400"));
}

TEST_F(MainWindowTest, GridClickBinaryFlagAndIdcsThatAreNoNumber)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-8-sig.an2")));
    window->page(8)->setCurrentField(4);
    // A Type-8 record sets the binary flag and has no date field.
    window->StringGridClick(8);
    EXPECT_EQ(window->editingState().BinaryImageRecord, 1);
    EXPECT_EQ(window->editingState().RecordHasDateField, 0);
    window->page(2)->setCurrentField(3);
    window->StringGridClick(2);
    // The Type-2 click does not reset the flag; the IDC "00" becomes 0.
    EXPECT_EQ(window->editingState().BinaryImageRecord, 1);  // Type 2 leaves it
    EXPECT_EQ(window->editingState().CurrentRecordIDC, 0);
    ASSERT_EQ(links.textEdits.size(), 2u);

    // A selected IDC that is no number names no record: nothing opens.
    window->page(2)->listBox()->item(0)->setText(QStringLiteral("A"));
    window->StringGridClick(2);
    EXPECT_EQ(links.textEdits.size(), 2u);
    // Nor does a page without a selection.
    window->page(8)->listBox()->clearSelection();
    window->page(8)->listBox()->setCurrentRow(-1);
    window->StringGridClick(8);
    // The image click must also open nothing, and no message box may explain the refusal.
    window->ImageClick(8);
    EXPECT_EQ(links.textEdits.size(), 2u);
    EXPECT_TRUE(links.viewer.empty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, PictureClickHandsTheRecordToTheViewer)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-10-branded-tattoo-mark.an2")));
    window->page(10)->listBox()->setCurrentRow(1);
    // A left click inside the picture widget acts like ImageClick for that page.
    QTest::mouseClick(window->page(10)->picture(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(links.viewer.size(), 1u);
    EXPECT_EQ(links.viewer[0].recordType, 10);
    // The viewer gets the full decoded picture, 640 x 400, not the 258 x 161 widget image.
    EXPECT_EQ(links.viewer[0].bitmap.size(), QSize(640, 400));
    EXPECT_EQ(links.viewer[0].compressionCode, QStringLiteral("JPEGB"));
    EXPECT_EQ(links.viewer[0].pixelsPerInch, -1);
    // SLC 0 gives only an aspect ratio: the density is unknown, and the line lengths are no density.
    EXPECT_EQ(links.viewer[0].horizontalValue, QStringLiteral("unknown"));
    EXPECT_EQ(links.viewer[0].verticalValue, QStringLiteral("unknown"));

    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-14-tip-eji-wsq.an2")));
    window->ImageClick(14);
    ASSERT_EQ(links.viewer.size(), 2u);
    EXPECT_EQ(links.viewer[1].compressionCode, QStringLiteral("WSQ20"));
    EXPECT_EQ(links.viewer[1].pixelsPerInch, 255);  // the stream's NIST_COM says "PPI 255"
    EXPECT_TRUE(links.viewer[1].comment.startsWith(QStringLiteral("NIST_COM")));
    EXPECT_EQ(links.viewer[1].bitmap.size(), QSize(344, 370));
    // SLC 1: HPS and VPS are pixels per inch.
    EXPECT_EQ(links.viewer[1].horizontalValue, QStringLiteral("500"));
    EXPECT_EQ(links.viewer[1].verticalValue, QStringLiteral("500"));

    // A Type-9 record hands over its overlay, with no compression code and no density.
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-9-14-std.an2")));
    window->ImageClick(9);
    ASSERT_EQ(links.viewer.size(), 3u);
    EXPECT_EQ(links.viewer[2].compressionCode, QString());
    EXPECT_EQ(links.viewer[2].bitmap.size(), QSize(800, 768));
    EXPECT_EQ(links.viewer[2].horizontalValue, QStringLiteral("unknown"));
}

}  // namespace

namespace {

// A tagged record with its length field right.
QByteArray taggedRecord(int type, const QByteArray& rest)
{
    // The record's fields, with a leading separator and the end byte, follow the length field and
    // its tag.
    const QByteArray tail = "\x1d" + rest + "\x1c";
    const QByteArray head = QByteArray::number(type) + ".001:";
    // The length field counts its own digits, so the smallest guess is one digit and it grows
    // until the digit count agrees. For Type 11 the head has 7 bytes and the tail 11: the guess 19
    // needs 2 digits, giving a total of 20, and 20 also has 2 digits, so 20 is kept.
    qsizetype length = head.size() + tail.size() + 1;
    while (head.size() + QByteArray::number(length).size() + tail.size() != length)
        ++length;
    return head + QByteArray::number(length) + tail;
}

TEST_F(MainWindowTest, Types11And12ShowEmptyAndTypes18To22And98StayHidden)
{
    // A Type-1 record lists three further records of Types 11, 18 and 98, each holding only its
    // length and IDC field.
    const QByteArray file = taggedRecord(1, "1.002:0400\x1d" "1.003:1\x1f" "4\x1e" "11\x1f" "01\x1e" "18\x1f" "02\x1e"
                                            "98\x1f" "03\x1d" "1.004:T\x1d" "1.005:20240101")
                            + taggedRecord(11, "11.002:01") + taggedRecord(18, "18.002:02")
                            + taggedRecord(98, "98.002:03");
    // The window opens files by path, so the bytes go to a file in the fixture's temp folder
    // first.
    QFile out(tempFile("odd-types.an2"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(tempFile("odd-types.an2")));
    // Type 11 gets a tab while Types 18 and 98 stay hidden, even though all three are in the file.
    EXPECT_EQ(visibleTypes(*window), (std::set<int>{1, 11}));
    EXPECT_EQ(window->page(11)->listBox()->count(), 0);
    // The shown Type-11 page lists nothing and has an empty grid.
    EXPECT_EQ(window->page(11)->fieldGrid()->model()->rowCount(), 0);
    window->ImageClick(11);
    // A click on the empty Type-11 picture hands nothing to the viewer.
    EXPECT_TRUE(links.viewer.empty());
    // The odd records do not stop the Type-1 fields from loading.
    EXPECT_EQ(gridValue(*window, 1, 5), QStringLiteral("20240101"));
}

// The pictures of all types decode in one pass, yet every message comes where it came when the
// types decoded one after another: a page's own report (too many prints for the hands view) after
// its type's decode messages and before those of the next type, with one thread or many.
TEST_F(MainWindowTest, PageMessagesKeepTheirOrderWithOneThreadOrMany)
{
    auto window = makeWindow();
    QFile print(QString::fromStdString((test_support::testdata_dir() / "wsq" / "fp-1.wsq").string()));
    ASSERT_TRUE(print.open(QIODevice::ReadOnly));
    const QByteArray wsq = print.readAll();
    // The library's insert calls take raw byte pointers, so the WSQ bytes are passed as they were
    // read.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(wsq.constData());
    // A Type-8 signature said to be vectorized, a Type-3 print with an unknown code, 15 Type-4 prints.
    const std::uint8_t packed = 0x55;
    // Records go into the library directly, with no file open; the window learns of them only
    // through RefreshRecordPages below.
    const std::int32_t signature = record_library::insertImageRecord(8, -1, &packed, 1, {}, 0, 8, 1);
    ASSERT_NE(signature, record_library::kEditRefused);
    // Each field edit must return 1 before the pages are built; a refused edit would change the
    // expected messages.
    ASSERT_EQ(record_library::setRecordField(8, signature, -1, "SRT", "2"), 1);
    const std::int32_t low = record_library::insertImageRecord(3, -1, bytes, wsq.size(), {}, 1, 0, 0);
    ASSERT_NE(low, record_library::kEditRefused);
    ASSERT_EQ(record_library::setRecordField(3, low, -1, "GCA", "9"), 1);
    // The same WSQ print is inserted 15 times as Type 4, enough to bring that page's own count
    // report.
    for (int i = 0; i < 15; ++i)
        ASSERT_NE(record_library::insertImageRecord(4, -1, bytes, wsq.size(), {}, 1, 0, 0), record_library::kEditRefused);
    // Messages follow record type order, 3, then 4, then 8, with the Type-4 page's report between
    // the decode messages of Types 3 and 8.
    const QStringList expected{
        QStringLiteral("Error: Type-3 record grayscale compression algorithm is unknown"),
        QStringLiteral("Error: list_type4_high_resolution_grayscale_fingerprint_image.Count = 15"),
        QStringLiteral("Error: Type-8 record Vectorized image data is not supported"),
    };
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        // The same pages are built first with one decode thread and then with four; the messages
        // must not depend on the count.
        record_library::setPictureThreadCount(threads);
        messages.shown.clear();
        // Each run starts from empty pages, so the refresh rebuilds every page and repeats the
        // decodes and their messages.
        window->ClearRecordViews();
        window->RefreshRecordPages();
        QStringList texts;
        for (const auto& request : messages.shown)
            texts.append(request.text);
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(listItems(*window, 4).size(), 15);
        // The count report does not stop the page: all 15 prints are listed and the first picture
        // still decodes.
        EXPECT_FALSE(window->page(4)->picture()->picture().isNull());
    }
    // The thread count is set back to 0 after both runs, so 4 threads do not carry into later
    // tests in the same process.
    record_library::setPictureThreadCount(0);
}

}  // namespace
