// The insert-image dialog driven through its widgets: every supported kind of file into a new
// transaction, saved and read back; a replaced image; the side file of raw binary data; previews;
// and the refusals, each of which changes nothing and says so once.

#include "dialogs_fixture.h"

#include "codec/bitonal/group4.h"
#include "codec/bitonal/group4_tables.h"
#include "dialogs/insert_image_choices.h"
#include "record_library/images/preview_loader.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/queries.h"
#include "record_library/model/record_types.h"
#include "support/picture_difference.h"

#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <set>

namespace {

using record_library::kEditRefused;

// Items of the record type list.
constexpr int kType4Item = 2;
constexpr int kType5Item = 3;
constexpr int kType8Item = 6;
constexpr int kType9Item = 7;
constexpr int kType10Item = 8;
constexpr int kType14Item = 12;
constexpr int kType15Item = 13;
constexpr int kType17Item = 15;

class InsertImageDialogTest : public DialogsTest {
protected:
    QComboBox* typeCombo() { return child<QComboBox>(imageDialog(), "RecordTypeComboBox"); }
    QComboBox* compressionCombo() { return child<QComboBox>(imageDialog(), "CompressionComboBox"); }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(imageDialog(), name); }

    // Shows the dialog as the menu does and picks the type.
    void openDialogOn(int typeItem)
    {
        imageDialog().RecordTypeComboBoxChange();
        imageDialog().show();
        choose(typeCombo(), typeItem);
    }
    void openFile(const QString& path)
    {
        files.answers.push_back(window_support::FileChoice{path, 1});
        click(imageDialog(), "OpenFileButton");
    }
    // Picks the type and the file, types the size when given, and clicks Insert.
    void insertThroughDialog(int typeItem, const QString& path, const QString& width = {}, const QString& height = {})
    {
        openDialogOn(typeItem);
        openFile(path);
        if (!width.isEmpty()) {
            typeInto(imageDialog(), "WidthEdit", width);
            typeInto(imageDialog(), "HeightEdit", height);
        }
        click(imageDialog(), "InsertRecordButton");
    }
    QString rawGreyFile(int width, int height)
    {
        QByteArray grey(width * height, '\0');
        for (int index = 0; index < grey.size(); ++index)
            grey[index] = static_cast<char>(index * 7);
        return writeTemp("grey.raw", grey);
    }
    // A copy of a fixture with its side file beside it.
    QString withSideFile(const char* fixtureName, const char* copyName, const QByteArray& side)
    {
        const QString copy = writeTemp(copyName, fileBytes(fixture(fixtureName)));
        if (!side.isNull())
            writeTemp((QByteArray(copyName).left(QByteArray(copyName).lastIndexOf('.')) + ".txt").constData(), side);
        return copy;
    }
};

// Each kind of file the dialog inserts, into a new transaction; saved, read back, and compared with
// the input bytes and the size the picture has.
TEST_F(InsertImageDialogTest, InsertsEveryKindOfFileAndTheSavedFileHoldsItsBytes)
{
    const QImage fingerprint(shared("wsq", "fp-1.png"));
    ASSERT_FALSE(fingerprint.isNull());
    const auto jpeg2000 = [](const char* name) {
        return QString::fromStdString((test_support::fixtures_dir() / "jpeg2000" / name).string());
    };
    struct Case {
        const char* what;
        int typeItem;
        int recordType;
        QString file;
        QString width;
        QString height;
        int compressionField;
        QByteArray compression;
        QSize size;
    };
    const std::vector<Case> cases{
        {"WSQ as Type-4", kType4Item, 4, shared("wsq", "fp-1.wsq"), {}, {}, 8, "1", fingerprint.size()},
        {"WSQ as Type-14", kType14Item, 14, shared("wsq", "fp-1.wsq"), {}, {}, 11, "WSQ20", fingerprint.size()},
        {"JPEG as Type-10", kType10Item, 10, fixture("photo.jpg"), {}, {}, 11, "JPEGB", {40, 30}},
        {"PNG as Type-17", kType17Item, 17, fixture("photo.png"), {}, {}, 11, "PNG", {40, 30}},
        {"JPEG 2000 as Type-15", kType15Item, 15, fixture("photo.jp2"), {}, {}, 11, "JP2L", {40, 30}},
        // the reversible transform at a rate of 20:1 (tests/data/jpeg2000/README.md): lossy
        {"JPEG 2000 at a rate as Type-15", kType15Item, 15, jpeg2000("c-rate20.jp2"), {}, {}, 11, "JP2", {48, 40}},
        {"JPEG 2000 at a rate as Type-4", kType4Item, 4, jpeg2000("g-LRCP-rate8.jp2"), {}, {}, 8, "4", {48, 40}},
        {"raw grey as Type-14", kType14Item, 14, rawGreyFile(20, 10), "20", "10", 11, "NONE", {20, 10}},
        {"packed as Type-8", kType8Item, 8, withSideFile("sig_packed.bin", "packed.bin", "0\r\n30\r\n25\r\n"), {}, {},
         4, "0", {30, 25}},
        {"Group 4 as Type-8", kType8Item, 8, withSideFile("sig_g4.bin", "group4.bin", "1\r\n30\r\n25\r\n"), {}, {}, 4,
         "1", {30, 25}},
    };
    std::vector<std::pair<int, std::int32_t>> inserted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        insertThroughDialog(c.typeItem, c.file, c.width, c.height);
        EXPECT_TRUE(takeMessages().empty());
        EXPECT_FALSE(imageDialog().isVisible());
        EXPECT_EQ(window->editingState().RecordInserted, 1);
        EXPECT_EQ(activeType(), c.recordType);
        const auto idc = main_window::idcNumber(window->page(c.recordType)->selectedIdcText());
        ASSERT_TRUE(idc.has_value());
        inserted.emplace_back(c.recordType, *idc);
    }
    EXPECT_EQ(window->FileModified(), 1);
    EXPECT_TRUE(window->windowTitle().endsWith(u'*'));

    const QString saved = tempFile("inserted.an2");
    files.answers.push_back(window_support::FileChoice{saved, 2});
    ASSERT_TRUE(window->MenuSaveAsNISTClick());
    ASSERT_TRUE(window->FileOpen1Accept(saved));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.what);
        const auto [type, idc] = inserted[index];
        EXPECT_EQ(imageBytes(type, idc), fileBytes(c.file));
        EXPECT_EQ(fieldValue(type, idc, 6), QByteArray::number(c.size.width()));
        EXPECT_EQ(fieldValue(type, idc, 7), QByteArray::number(c.size.height()));
        EXPECT_EQ(fieldValue(type, idc, c.compressionField), c.compression);
    }
}

// Every record type the dialog inserts a picture into, with every compression item the dialog offers
// for that type and every kind of picture: raw grey, raw colour planes, grey and colour PNG, JPEG
// and JPEG 2000 (lossy and lossless). Each file, inserted through the dialog's widgets, shows the
// pixels that another reader makes of it once saved and opened again, with no message on the way
// and under the compression it is; or the insert is refused with one message that says why, before
// anything is written. The table says which for each type. The items are read from the dialog, so
// an item added later fails here until it has inputs.
TEST_F(InsertImageDialogTest, EveryTypeAndItemShowsWhatWasInsertedOrIsRefused)
{
    // Odd sizes, so that no row of the raw data is padded.
    constexpr int kRawWidth = 23;
    constexpr int kRawHeight = 17;
    QImage ramp(kRawWidth, kRawHeight, QImage::Format_Grayscale8);
    QImage colour(kRawWidth, kRawHeight, QImage::Format_RGB888);
    QByteArray rampBytes;
    QByteArray planeBytes(3 * kRawWidth * kRawHeight, '\0');
    for (int y = 0; y < kRawHeight; ++y)
        for (int x = 0; x < kRawWidth; ++x) {
            const char grey = static_cast<char>(x * 11 + y * 3);
            ramp.scanLine(y)[x] = static_cast<std::uint8_t>(grey);
            rampBytes.append(grey);
            const int red = x * 11;
            const int green = y * 15;
            const int blue = 255 - x * 5 - y * 3;
            colour.setPixel(x, y, qRgb(red, green, blue));
            const int at = y * kRawWidth + x;
            planeBytes[at] = static_cast<char>(red);
            planeBytes[kRawWidth * kRawHeight + at] = static_cast<char>(green);
            planeBytes[2 * kRawWidth * kRawHeight + at] = static_cast<char>(blue);
        }
    const QString rampFile = writeTemp("ramp.raw", rampBytes);
    const QString planesFile = writeTemp("planes.raw", planeBytes);
    // The reference pictures are other readers' (tests/data/dialogs/README.md, the shared WSQ folder):
    // Qt's for PNG, JPEG and the PNM files, OpenJPEG's opj_decompress for the lossy JPEG 2000 files.
    const QImage photo(fixture("photo.ppm"));
    const QImage grey(fixture("grey.pgm"));
    const QImage signature(fixture("sig30x25.pbm"));
    const QString packedFile = writeTemp("packed.bin", fileBytes(fixture("sig_packed.bin")));
    const QString group4File = writeTemp("group4.g4", fileBytes(fixture("sig_g4.bin")));

    // Who refuses what. Type-99 has no field to say how its image is compressed; Types 3 and 4 hold
    // grey pictures only; raw data goes in only as its record shows it (grey bytes, and colour
    // planes in Type-10 only); the binary types take their own packed rows and Group 4 data only.
    const std::set<int> noFormatFields{99};
    const std::set<int> greyOnly{3, 4, 99};
    const std::set<int> notType10{3, 4, 7, 13, 14, 15, 16, 17, 99};
    const std::set<int> binary{5, 6, 8};
    const std::set<int> everyType{3, 4, 7, 10, 13, 14, 15, 16, 17, 99};
    const QString colourRefusal = QStringLiteral("picture is stored with three colour components");
    const QString paletteRefusal = QStringLiteral("picture is stored with a palette of colours");
    const QString sizeRefusal = QStringLiteral("record image data holds");

    struct Input {
        const char* what;
        QString file;
        QString width;    // typed into the dialog; empty: none
        QString height;
        QImage expected;  // what an independent reader shows
        std::set<int> refusedBy;
        QString refusal;  // what the refusal says, but Type-99's
        int code = -1;    // the grey compression code stored; -1: not looked at
        int tolerance = 0;
    };
    const QString w40 = QStringLiteral("40");
    const QString h30 = QStringLiteral("30");
    const std::map<QString, std::vector<Input>> inputsByItem{
        {QStringLiteral("Auto detect"),
         {{"WSQ", shared("wsq", "fp-1.wsq"), {}, {}, QImage(shared("wsq", "fp-1.png")), noFormatFields, {}, 1, 1},
          {"grey JPEG", fixture("grey.jpg"), {}, {}, QImage(fixture("grey.jpg")), noFormatFields, {}, 2},
          {"colour JPEG", fixture("photo.jpg"), {}, {}, QImage(fixture("photo.jpg")), greyOnly, colourRefusal, 2},
          {"grey PNG", fixture("grey.png"), {}, {}, QImage(fixture("grey.png")), noFormatFields, {}, 6},
          {"colour PNG", fixture("photo.png"), {}, {}, photo, greyOnly, paletteRefusal, 6},
          {"grey lossless JPEG 2000", fixture("grey.jp2"), {}, {}, grey, noFormatFields, {}, 5},
          {"grey lossy JPEG 2000", fixture("grey-lossy.jp2"), {}, {}, QImage(fixture("grey-lossy.pgm")),
           noFormatFields, {}, 4},
          {"colour lossless JPEG 2000", fixture("photo.jp2"), {}, {}, photo, greyOnly, colourRefusal, 5},
          {"colour lossy JPEG 2000", fixture("photo-lossy.jp2"), {}, {}, QImage(fixture("photo-lossy.ppm")),
           greyOnly, colourRefusal, 4},
          {"raw data without a size", rampFile, {}, {}, QImage(), everyType,
           QStringLiteral("needs a width and a height")}}},
        {QStringLiteral("Grayscale uncompressed"),
         {{"raw grey", rampFile, QString::number(kRawWidth), QString::number(kRawHeight), ramp, noFormatFields, {},
           0},
          {"raw colour planes", planesFile, QString::number(kRawWidth), QString::number(kRawHeight), colour,
           notType10, sizeRefusal, 0}}},
        {QStringLiteral("Binary uncompressed"),
         {{"packed rows", packedFile, "30", "25", signature, {}, {}},
          {"raw grey", rampFile, QString::number(kRawWidth), QString::number(kRawHeight), ramp, binary, sizeRefusal},
          {"raw colour planes", planesFile, QString::number(kRawWidth), QString::number(kRawHeight), colour, binary,
           sizeRefusal},
          {"grey JPEG", fixture("grey.jpg"), w40, h30, {}, binary, sizeRefusal},
          {"colour JPEG", fixture("photo.jpg"), w40, h30, {}, binary, sizeRefusal},
          {"grey PNG", fixture("grey.png"), w40, h30, {}, binary, sizeRefusal},
          {"colour PNG", fixture("photo.png"), w40, h30, {}, binary, sizeRefusal},
          {"grey JPEG 2000", fixture("grey.jp2"), w40, h30, {}, binary, sizeRefusal},
          {"colour JPEG 2000", fixture("photo.jp2"), w40, h30, {}, binary, sizeRefusal}}},
        {QStringLiteral("Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)"),
         {{"Group 4", group4File, "30", "25", signature, {}, {}}}},
    };
    for (const QImage* reference : {&photo, &grey, &signature})
        ASSERT_FALSE(reference->isNull());

    struct Inserted {
        std::string what;
        int type;
        std::int32_t idc;
        const Input* input;
    };
    std::vector<Inserted> inserted;
    int combinations = 0;
    for (int typeItem = 0; typeItem < dialogs::kRecordTypeItemCount; ++typeItem) {
        const int recordType = dialogs::recordTypeOfItem(typeItem);
        const record_library::RecordTypeFacts* facts = record_library::recordTypeFacts(recordType);
        if (!facts || !facts->has_picture)
            continue;
        openDialogOn(typeItem);
        QStringList items;
        for (int item = 0; item < compressionCombo()->count(); ++item)
            items.append(compressionCombo()->itemText(item));
        imageDialog().hide();
        for (int item = 0; item < items.size(); ++item) {
            const QString& itemText = items[item];
            const auto inputs = inputsByItem.find(itemText);
            if (inputs == inputsByItem.end()) {
                ADD_FAILURE() << "no input for the item \"" << itemText.toStdString() << "\" of Type-" << recordType;
                continue;
            }
            for (const Input& input : inputs->second) {
                const std::string what =
                    "Type-" + std::to_string(recordType) + ", " + itemText.toStdString() + ", " + input.what;
                SCOPED_TRACE(what);
                ++combinations;
                openDialogOn(typeItem);
                edit("WidthEdit")->clear();
                edit("HeightEdit")->clear();
                // Binary data is sized before it is opened, so that the dialog does not ask.
                if (dialogs::isBinaryImageType(recordType) && !input.width.isEmpty()) {
                    typeInto(imageDialog(), "WidthEdit", input.width);
                    typeInto(imageDialog(), "HeightEdit", input.height);
                }
                openFile(input.file);
                choose(compressionCombo(), item);
                if (!input.width.isEmpty()) {
                    typeInto(imageDialog(), "WidthEdit", input.width);
                    typeInto(imageDialog(), "HeightEdit", input.height);
                }
                EXPECT_TRUE(takeMessages().empty());
                const std::vector<std::uint8_t> before = loadedBytes();
                const std::int32_t countBefore = record_library::recordListCount(recordType);
                const bool written = imageDialog().InsertRecordButtonClick();
                const std::vector<QString> shown = takeMessages();
                if (input.refusedBy.count(recordType) > 0) {
                    EXPECT_FALSE(written);
                    ASSERT_EQ(shown.size(), 1u);
                    if (recordType != 99) {
                        EXPECT_TRUE(shown.front().contains(input.refusal)) << shown.front().toStdString();
                    }
                    EXPECT_TRUE(loadedBytes() == before) << "the file changed";
                    imageDialog().hide();
                    continue;
                }
                ASSERT_TRUE(written) << (shown.empty() ? std::string() : shown.front().toStdString());
                for (const QString& text : shown)
                    ADD_FAILURE() << text.toStdString();
                ASSERT_EQ(record_library::recordListCount(recordType), countBefore + 1);
                const auto idc = main_window::idcNumber(window->page(recordType)->selectedIdcText());
                ASSERT_TRUE(idc.has_value());
                inserted.push_back({what, recordType, *idc, &input});
            }
        }
    }
    EXPECT_GT(combinations, 0);

    const QString saved = tempFile("every-kind.an2");
    files.answers.push_back(window_support::FileChoice{saved, 2});
    ASSERT_TRUE(window->MenuSaveAsNISTClick());
    ASSERT_TRUE(window->FileOpen1Accept(saved));
    record_library::decodeChangedImages();
    for (const QString& text : takeMessages())
        ADD_FAILURE() << "on opening: " << text.toStdString();
    for (const Inserted& record : inserted) {
        SCOPED_TRACE(record.what);
        EXPECT_EQ(imageBytes(record.type, record.idc), fileBytes(record.input->file));
        const std::int32_t index = record_library::findRecordIndexByIdc(record.type, record.idc);
        ASSERT_GE(index, 0);
        const auto* image = dynamic_cast<const record_library::ImageRecord*>(record_library::recordAt(record.type, index));
        ASSERT_NE(image, nullptr);
        const int difference = test_support::largestSampleDifference(image->bitmap, record.input->expected);
        EXPECT_GE(difference, 0) << "size " << image->bitmap.width() << " x " << image->bitmap.height();
        EXPECT_LE(difference, record.input->tolerance);
        if (record.input->code >= 0) {
            const auto* code = record_library::greyCompressionCode(
                record_library::codeText(record_library::compressionCodeOf(*image)),
                record_library::CodeSpelling::number_or_name);
            ASSERT_NE(code, nullptr);
            EXPECT_EQ(code->number, record.input->code);
        }
    }
}

// Replacing keeps the record's other fields and moves the other records without changing them.
TEST_F(InsertImageDialogTest, ReplacesAnImageAndKeepsEverythingElse)
{
    loadShared("type-14-tip-eji-wsq.an2");
    const std::vector<std::uint8_t> before = loadedBytes();
    const QByteArray oldLength = fieldValue(14, 3, 1);
    const QByteArray oldPosition = fieldValue(14, 3, 13);

    openDialogOn(kType14Item);
    auto* list = child<QListWidget>(imageDialog(), "SelectRecordForReplacingListBox");
    child<QRadioButton>(imageDialog(), "ReplaceRecordRadioButton")->click();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 5);
    list->setCurrentRow(2);  // "03"
    EXPECT_EQ(child<QPushButton>(imageDialog(), "InsertRecordButton")->text(), QStringLiteral("Replace record"));
    openFile(shared("wsq", "fp-2.wsq"));
    click(imageDialog(), "InsertRecordButton");
    EXPECT_TRUE(takeMessages().empty());
    EXPECT_EQ(window->editingState().RecordInserted, 0);
    EXPECT_EQ(record_library::getRecordCount(14), 5);
    EXPECT_EQ(imageBytes(14, 3), fileBytes(shared("wsq", "fp-2.wsq")));
    EXPECT_EQ(fieldValue(14, 3, 13), oldPosition);
    EXPECT_EQ(window->page(14)->selectedIdcText(), QStringLiteral("03"));

    // Old file = A + record + B, new file = A + new record + B.
    const std::vector<std::uint8_t> after = loadedBytes();
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    EXPECT_GE(prefix + suffix + static_cast<std::size_t>(oldLength.toLongLong()), before.size());
}

// The side file gives the width, the height and the compression of raw binary data; the byte count
// then decides packed or Group 4. A side file that is not valid is ignored with a notice.
TEST_F(InsertImageDialogTest, ReadsTheSideFileOfRawBinaryData)
{
    struct Case {
        const char* what;
        QByteArray side;  // null: no side file
        int fileSize;
        QString width;    // what the edits hold afterwards
        QString height;
        int item;         // -1: not decided (size asked for)
        bool notice;
    };
    const Case cases[] = {
        {"Group 4 by size", "1\r\n300\r\n80\r\n", 3000, "300", "80", 1, false},
        {"packed by size", "1\r\n300\r\n80\r\n", 3040, "300", "80", 0, false},
        {"LF ends, rest of line ignored", "0 packed\n300 wide\n80\n", 3040, "300", "80", 0, false},
        {"largest size", "0\r\n65535\r\n65535\r\n", 3040, "65535", "65535", 1, false},
        {"compression 2", "2\r\n300\r\n80\r\n", 3040, "", "", -1, true},
        {"width 0", "0\r\n0\r\n80\r\n", 3040, "", "", -1, true},
        {"height above 65535", "0\r\n300\r\n65536\r\n", 3040, "", "", -1, true},
        {"huge number", "0\r\n4294967597\r\n80\r\n", 3040, "", "", -1, true},
        {"not numbers", "a\r\nb\r\nc\r\n", 3040, "", "", -1, true},
        {"two lines", "0\r\n300\r\n", 3040, "", "", -1, true},
        {"no side file", QByteArray(), 3040, "", "", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openDialogOn(kType8Item);
        edit("WidthEdit")->clear();
        edit("HeightEdit")->clear();
        const QString data = writeTemp("sig.bin", QByteArray(c.fileSize, '\x55'));
        QFile::remove(tempFile("sig.txt"));
        if (!c.side.isNull())
            writeTemp("sig.txt", c.side);
        openFile(data);
        const bool askedCentred = !messages.shown.empty()
                                  && messages.shown.back().placement
                                         == window_support::MessageRequest::Placement::Centred;
        const std::vector<QString> shown = takeMessages();
        EXPECT_EQ(edit("WidthEdit")->text(), c.width);
        EXPECT_EQ(edit("HeightEdit")->text(), c.height);
        if (c.item >= 0) {
            EXPECT_TRUE(shown.empty()) << shown.front().toStdString();
            EXPECT_EQ(compressionCombo()->currentIndex(), c.item);
        } else {
            // Ignored: a notice when there was a side file, then the width is asked for.
            ASSERT_EQ(shown.size(), c.notice ? 2u : 1u);
            if (c.notice) {
                EXPECT_TRUE(shown.front().startsWith(QStringLiteral("The side file ")));
            }
            EXPECT_EQ(shown.back(), QStringLiteral("Please enter width of image."));
            EXPECT_TRUE(askedCentred);
        }
        imageDialog().hide();
    }
    EXPECT_EQ(compressionCombo()->itemText(1),
              QStringLiteral("Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)"));
}

// What the side-file writer writes, the dialog reads back; a data file named like its side file has
// none.
TEST_F(InsertImageDialogTest, ReadsWhatTheSideFileWriterWrote)
{
    const QString data = writeTemp("written.bin", fileBytes(fixture("sig_g4.bin")));
    ASSERT_TRUE(record_library::writeRawSideFile(data, record_library::RawSideFile{1, 30, 25}));
    openDialogOn(kType8Item);
    openFile(data);
    EXPECT_TRUE(takeMessages().empty());
    EXPECT_EQ(edit("WidthEdit")->text(), QStringLiteral("30"));
    EXPECT_EQ(edit("HeightEdit")->text(), QStringLiteral("25"));
    EXPECT_EQ(compressionCombo()->currentIndex(), 1);

    // x.txt as data: its own name is no side file, so the size is asked for.
    const QString text = writeTemp("x.txt", "0\r\n30\r\n25\r\n");
    edit("WidthEdit")->clear();
    edit("HeightEdit")->clear();
    openFile(text);
    EXPECT_EQ(takeMessages(), std::vector<QString>{QStringLiteral("Please enter width of image.")});
    EXPECT_TRUE(edit("WidthEdit")->text().isEmpty());
}

// Packed rows without a side file: opening asks for the width while the Group 4 item shows; the
// size typed afterwards and Insert pressed without a preview store them as packed rows (code 0),
// and the record shows the file's picture.
TEST_F(InsertImageDialogTest, PackedRowsSizedAfterThePromptGoInAsPackedWithoutPreview)
{
    constexpr int kType6Item = 4;
    const QImage signature(fixture("sig30x25.pbm"));
    ASSERT_EQ(signature.size(), QSize(30, 25));
    const QString packed = writeTemp("packed-rows", fileBytes(fixture("sig_packed.bin")));
    struct Case {
        int typeItem;
        int recordType;
        int compressionField;  // GCA of Types 5 and 6, SRT of Type-8
    };
    for (const Case& c : {Case{kType5Item, 5, 8}, Case{kType6Item, 6, 8}, Case{kType8Item, 8, 4}}) {
        SCOPED_TRACE("Type-" + std::to_string(c.recordType));
        openDialogOn(c.typeItem);
        edit("WidthEdit")->clear();
        edit("HeightEdit")->clear();
        openFile(packed);
        EXPECT_EQ(takeMessages(), std::vector<QString>{QStringLiteral("Please enter width of image.")});
        EXPECT_EQ(compressionCombo()->currentIndex(), 1);
        typeInto(imageDialog(), "WidthEdit", QStringLiteral("30"));
        typeInto(imageDialog(), "HeightEdit", QStringLiteral("25"));
        click(imageDialog(), "InsertRecordButton");
        EXPECT_TRUE(takeMessages().empty());
        EXPECT_FALSE(imageDialog().isVisible());
        const auto idc = main_window::idcNumber(window->page(c.recordType)->selectedIdcText());
        ASSERT_TRUE(idc.has_value());
        EXPECT_EQ(fieldValue(c.recordType, *idc, c.compressionField), QByteArray("0"));
        EXPECT_EQ(imageBytes(c.recordType, *idc), fileBytes(packed));
        record_library::decodeChangedImages();
        const auto* image = dynamic_cast<const record_library::ImageRecord*>(
            record_library::recordAt(c.recordType, record_library::findRecordIndexByIdc(c.recordType, *idc)));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(test_support::largestSampleDifference(image->bitmap, signature), 0);
    }
}

// The Group 4 item stands where the data is a Group 4 picture of the size given, however many bytes
// noise takes (as many as its packed rows, or more): chosen in the dialog or by a side file, through
// Preview and Insert. The size test corrects only a choice that does not fit: packed rows chosen as
// Group 4 go in as packed rows, and Group 4 data of another size is refused in the words for packed
// rows.
TEST_F(InsertImageDialogTest, TheGroup4ChoiceStandsWhenTheDataIsGroup4OfTheSize)
{
    constexpr int kType6Item = 4;
    struct Case {
        const char* what;
        int typeItem;
        int recordType;
        int compressionField;  // GCA of Types 5 and 6, SRT of Type-8
        const char* file;
        QByteArray side;  // null: no side file; the size is typed and the item chosen
        int height;       // the width is 48
        int chosen;
        int item;             // after Preview and Insert
        const char* picture;  // what the record shows; null: refused with `refusal`
        QString refusal;
    };
    const Case cases[] = {
        {"Group 4 noise of more bytes than its packed rows", kType5Item, 5, 8, "noise48x32_g4.bin", {}, 32, 1, 1,
         "noise48x32.pbm", {}},
        {"Group 4 noise of as many bytes as its packed rows", kType6Item, 6, 8, "sparse48x32_g4.bin", {}, 32, 1, 1,
         "sparse48x32.pbm", {}},
        {"the same by its side file", kType8Item, 8, 4, "sparse48x32_g4.bin", "1\r\n48\r\n32\r\n", 32, 1, 1,
         "sparse48x32.pbm", {}},
        {"packed rows chosen as Group 4", kType8Item, 8, 4, "sparse48x32_packed.bin", {}, 32, 1, 0, "sparse48x32.pbm",
         {}},
        {"Group 4 noise of another height", kType5Item, 5, 8, "noise48x32_g4.bin", {}, 31, 1, 0, nullptr,
         QStringLiteral("Error: Type-5 record image data holds 404 bytes, but a picture of 48 x 31 pixels needs 186.")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openDialogOn(c.typeItem);
        edit("WidthEdit")->clear();
        edit("HeightEdit")->clear();
        const std::string copy = "data" + std::to_string(index++) + ".bin";
        const QString file = withSideFile(c.file, copy.c_str(), c.side);
        openFile(file);
        if (c.side.isNull()) {
            EXPECT_EQ(takeMessages(), std::vector<QString>{QStringLiteral("Please enter width of image.")});
            typeInto(imageDialog(), "WidthEdit", QStringLiteral("48"));
            typeInto(imageDialog(), "HeightEdit", QString::number(c.height));
            choose(compressionCombo(), c.chosen);
        }
        EXPECT_EQ(compressionCombo()->currentIndex(), c.chosen);
        click(imageDialog(), "PreviewButton");
        EXPECT_EQ(compressionCombo()->currentIndex(), c.item);
        if (!c.picture) {
            takeMessages();  // the preview's word on the size
            click(imageDialog(), "InsertRecordButton");
            EXPECT_EQ(takeMessages(), std::vector<QString>{c.refusal});
            EXPECT_TRUE(imageDialog().isVisible());
            imageDialog().hide();
            continue;
        }
        EXPECT_EQ(takeMessages(), std::vector<QString>{});
        click(imageDialog(), "InsertRecordButton");
        EXPECT_EQ(takeMessages(), std::vector<QString>{});
        if (imageDialog().isVisible()) {
            ADD_FAILURE() << "refused";
            imageDialog().hide();
            continue;
        }
        const auto idc = main_window::idcNumber(window->page(c.recordType)->selectedIdcText());
        ASSERT_TRUE(idc.has_value());
        EXPECT_EQ(fieldValue(c.recordType, *idc, c.compressionField), QByteArray::number(c.item));
        EXPECT_EQ(imageBytes(c.recordType, *idc), fileBytes(file));
        record_library::decodeChangedImages();
        const auto* image = dynamic_cast<const record_library::ImageRecord*>(
            record_library::recordAt(c.recordType, record_library::findRecordIndexByIdc(c.recordType, *idc)));
        ASSERT_NE(image, nullptr);
        const QImage picture(fixture(c.picture));
        ASSERT_EQ(picture.size(), QSize(48, 32));
        EXPECT_EQ(test_support::largestSampleDifference(image->bitmap, picture), 0);
    }
}

// Each refusal leaves the loaded bytes as they were, shows one message, keeps the dialog open with
// what the user chose, and marks nothing modified.
TEST_F(InsertImageDialogTest, RefusalsChangeNothingAndSayWhyOnce)
{
    loadShared("type-14-tip-eji-wsq.an2");
    const std::vector<std::uint8_t> before = loadedBytes();
    const QString title = window->windowTitle();
    const QString damaged = writeTemp("damaged.wsq", QByteArray("\xff\xa0\xff\xa8", 4));
    const QString missing = tempFile("missing.wsq");
    const QString raw = writeTemp("data.raw", QByteArray(100, '\0'));

    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases{
        {"library refuses the data", [&] { openDialogOn(kType4Item); openFile(damaged); }},
        {"file missing", [&] { openDialogOn(kType14Item); openFile(missing); }},
        {"Type-4 without a file", [&] { openDialogOn(kType4Item); }},
        {"Type-9", [&] { openDialogOn(kType9Item); openFile(damaged); }},
        {"Type-11", [&] { openDialogOn(9); }},
        {"Type-18", [&] { openDialogOn(16); openFile(damaged); }},
        {"Type-98", [&] { openDialogOn(21); openFile(damaged); }},
        {"replace with no IDC picked",
         [&] {
             openDialogOn(kType14Item);
             child<QRadioButton>(imageDialog(), "ReplaceRecordRadioButton")->click();
             child<QListWidget>(imageDialog(), "SelectRecordForReplacingListBox")->setCurrentRow(-1);
             openFile(shared("wsq", "fp-2.wsq"));
         }},
        {"raw grey without a size",
         [&] { openDialogOn(kType14Item); openFile(raw); edit("WidthEdit")->clear(); edit("HeightEdit")->clear(); }},
        {"raw grey width 0",
         [&] {
             openDialogOn(kType14Item);
             openFile(raw);
             typeInto(imageDialog(), "WidthEdit", "0");
             typeInto(imageDialog(), "HeightEdit", "10");
         }},
        {"raw grey width above 65535",
         [&] {
             openDialogOn(kType14Item);
             openFile(raw);
             edit("WidthEdit")->setText("70000");  // set text is not checked by the validator
             typeInto(imageDialog(), "HeightEdit", "10");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        messages.shown.clear();
        const QString chosenFile = edit("FileNameEdit")->text();
        const QString chosenWidth = edit("WidthEdit")->text();
        EXPECT_FALSE(imageDialog().InsertRecordButtonClick());
        EXPECT_EQ(takeMessages().size(), 1u);
        EXPECT_EQ(loadedBytes(), before);
        EXPECT_EQ(window->FileModified(), 0);
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_EQ(window->editingState().RecordInserted, 0);
        EXPECT_TRUE(imageDialog().isVisible());
        if (std::string_view(c.what) != "Type-4 without a file") {
            EXPECT_EQ(edit("FileNameEdit")->text(), chosenFile);
            EXPECT_EQ(edit("WidthEdit")->text(), chosenWidth);
        }
        for (const char* button : {"PreviewButton", "InsertRecordButton", "CloseButton"})
            EXPECT_TRUE(child<QPushButton>(imageDialog(), button)->isEnabled()) << button;
        imageDialog().hide();
    }
}

// A record inserted through the menu is selected on its page and its fields open at field 3; after
// a refused insert nothing opens.
TEST_F(InsertImageDialogTest, TheMenuGoesOnWithTheFieldsOfTheNewRecordOnly)
{
    scripts.push_back([this](QDialog&) {
        choose(typeCombo(), kType10Item);
        openFile(fixture("photo.jpg"));
        click(imageDialog(), "InsertRecordButton");
    });
    scripts.push_back([](QDialog& dialog) { dialog.reject(); });  // the insert-text dialog
    window->MenuInsertRecordClick();
    EXPECT_EQ(modalRuns, 2);
    ASSERT_EQ(links.textEdits.size(), 1u);
    EXPECT_EQ(links.textEdits.back().selectedFieldIndex, 2);
    EXPECT_EQ(activeType(), 10);
    EXPECT_EQ(window->editingState().CurrentRecordType, 10);
    EXPECT_EQ(window->editingState().CurrentRecordIDC, record_library::getRecordIdc(10, 1));

    scripts.push_back([this](QDialog& dialog) {
        choose(typeCombo(), kType4Item);
        openFile(writeTemp("bad.wsq", "not a wsq"));
        click(imageDialog(), "InsertRecordButton");
        dialog.reject();
    });
    window->MenuInsertRecordClick();
    EXPECT_EQ(modalRuns, 3);
    EXPECT_EQ(links.textEdits.size(), 1u);
}

// Without a file a record of Type 10 or above is inserted without image after a notice, one below
// 10 is refused; Type-2 is an empty record whatever the other controls hold.
TEST_F(InsertImageDialogTest, InsertsRecordsWithoutImageAndType2Records)
{
    openDialogOn(kType14Item);
    EXPECT_TRUE(imageDialog().InsertRecordButtonClick());
    EXPECT_EQ(takeMessages(),
              std::vector<QString>{QStringLiteral("No file was selected.\r\nRecord without image will be inserted.")});
    EXPECT_EQ(record_library::getRecordCount(14), 1);
    EXPECT_TRUE(imageBytes(14, record_library::getRecordIdc(14, 1)).isEmpty());

    // Below Type 10 the dialog asks for a file, also for Type 8, which the library would insert
    // without one.
    openDialogOn(kType8Item);
    EXPECT_FALSE(imageDialog().InsertRecordButtonClick());
    EXPECT_EQ(takeMessages(), std::vector<QString>{QStringLiteral("Please select a file for insertion")});
    EXPECT_EQ(record_library::getRecordCount(8), 0);

    openDialogOn(0);
    EXPECT_FALSE(child<QLineEdit>(imageDialog(), "FileNameEdit")->isVisible());
    EXPECT_TRUE(imageDialog().InsertRecordButtonClick());
    EXPECT_EQ(record_library::getRecordCount(2), 1);
    EXPECT_EQ(activeType(), 2);
}

// The type's records are listed for replacing; "Replace record" is offered for image types only.
TEST_F(InsertImageDialogTest, ListsTheRecordsThatCanBeReplaced)
{
    loadShared("type-14-tip-eji-wsq.an2");
    auto* list = child<QListWidget>(imageDialog(), "SelectRecordForReplacingListBox");
    auto* replace = child<QRadioButton>(imageDialog(), "ReplaceRecordRadioButton");
    openDialogOn(kType14Item);
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(replace->isVisible());
    EXPECT_FALSE(list->isVisible());  // until "Replace record" is picked
    choose(typeCombo(), 16);            // Type-18
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(replace->isVisible());
    EXPECT_TRUE(child<QRadioButton>(imageDialog(), "InsertNewRecordRadioButton")->isChecked());
    choose(typeCombo(), 22);            // Type-99, none in the file
    EXPECT_EQ(list->count(), 0);
}

// The width and height take digits only, up to five, and leave the editing keys alone.
TEST_F(InsertImageDialogTest, SizeEditsTakeDigitsAndKeepTheEditingKeys)
{
    openDialogOn(kType8Item);
    QLineEdit* width = edit("WidthEdit");
    width->setFocus();
    typeInto(imageDialog(), "WidthEdit", "12a3456");
    EXPECT_EQ(width->text(), QStringLiteral("12345"));
    QTest::keyClick(width, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(width->selectedText(), QStringLiteral("12345"));
    QTest::keyClick(width, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(width, Qt::Key_Home);
    EXPECT_EQ(width->cursorPosition(), 0);
    QTest::keyClick(width, Qt::Key_End);
    QTest::keyClick(width, Qt::Key_Backspace);
    QTest::keyClick(width, Qt::Key_Left);
    QTest::keyClick(width, Qt::Key_Delete);
    EXPECT_EQ(width->text(), QStringLiteral("123"));
    QLineEdit* height = edit("HeightEdit");
    height->clear();
    QTest::keyClick(height, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(height->text(), QStringLiteral("12345"));
    // Text that is set is never cut.
    width->setText(QStringLiteral("65535"));
    EXPECT_EQ(width->text(), QStringLiteral("65535"));
}

// The preview shows in this dialog only when it is the target, sized to 337 on its long side; a
// picture that does not decode leaves the dialog usable with no picture.
TEST_F(InsertImageDialogTest, PreviewsIntoThisDialogOnly)
{
    auto* image = child<QLabel>(imageDialog(), "RecordImage");
    openDialogOn(kType10Item);
    openFile(fixture("photo.jpg"));
    click(imageDialog(), "PreviewButton");
    EXPECT_TRUE(image->isVisible());
    EXPECT_EQ(image->size(), QSize(337, 253));
    EXPECT_EQ(imageDialog().previewPicture().size(), QSize(40, 30));
    EXPECT_EQ(window->editingState().PreviewTarget, 1);

    // The header dialog's preview goes elsewhere.
    window->editingState().PreviewTarget = 2;
    ASSERT_TRUE(window->LoadImageFileForPreview(shared("wsq", "fp-1.wsq"), 0, 0,
                                                record_library::PreviewKind::grey_detected));
    EXPECT_EQ(imageDialog().previewPicture().size(), QSize(40, 30));

    openFile(writeTemp("damaged.jpg", fileBytes(fixture("photo.jpg")).left(30)));
    takeMessages();
    click(imageDialog(), "PreviewButton");
    EXPECT_TRUE(imageDialog().previewPicture().isNull());
    EXPECT_EQ(takeMessages(), std::vector<QString>{QStringLiteral("Error: damaged.jpg cannot be read as a JPEG image.")});
    for (const char* button : {"PreviewButton", "InsertRecordButton", "CloseButton"})
        EXPECT_TRUE(child<QPushButton>(imageDialog(), button)->isEnabled()) << button;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Raw binary data without a size asks for the width and shows nothing.
    choose(typeCombo(), kType5Item);
    edit("WidthEdit")->clear();
    edit("HeightEdit")->clear();
    openFile(writeTemp("print.raw", QByteArray(100, '\0')));
    takeMessages();
    click(imageDialog(), "PreviewButton");
    EXPECT_EQ(takeMessages(), std::vector<QString>{QStringLiteral("Please enter width of image.")});
    EXPECT_FALSE(image->isVisible());

    // A missing file.
    edit("FileNameEdit")->setText(tempFile("gone.jpg"));
    click(imageDialog(), "PreviewButton");
    EXPECT_EQ(takeMessages(), std::vector<QString>{QStringLiteral("File for preview was not found. Bad file name.")});
}

// Three colour planes previewed as "Grayscale uncompressed" for a type that holds grey samples get
// the words that Insert refuses them with: what the data holds and what the picture needs.
TEST_F(InsertImageDialogTest, PreviewOfColourPlanesAsGreySaysWhatInsertSays)
{
    const QString planesFile = writeTemp("planes.raw", QByteArray(3 * 40 * 50, '\x60'));
    for (const int typeItem : {1, kType4Item, 5, 11, kType14Item, kType15Item, 14, kType17Item}) {
        const int recordType = dialogs::recordTypeOfItem(typeItem);
        SCOPED_TRACE("Type-" + std::to_string(recordType));
        const QString words = QStringLiteral("Error: Type-%1 record image data holds 6000 bytes, but a picture of "
                                             "40 x 50 pixels needs 2000.")
                                  .arg(recordType);
        openDialogOn(typeItem);
        openFile(planesFile);
        ASSERT_EQ(compressionCombo()->currentText(), QStringLiteral("Grayscale uncompressed"));
        typeInto(imageDialog(), "WidthEdit", QStringLiteral("40"));
        typeInto(imageDialog(), "HeightEdit", QStringLiteral("50"));
        takeMessages();
        click(imageDialog(), "PreviewButton");
        EXPECT_EQ(takeMessages(), std::vector<QString>{words});
        EXPECT_EQ(imageDialog().previewPicture().size(), QSize(40, 50));
        click(imageDialog(), "InsertRecordButton");
        EXPECT_EQ(takeMessages(), std::vector<QString>{words});
        imageDialog().hide();
    }
}

// "Grayscale uncompressed" data previews as the grey samples that Insert stores, for every type
// that is not binary: a 40 x 50 ramp pixel for pixel, without a word. Data that is not what its
// name says is an empty picture and one line that says so.
TEST_F(InsertImageDialogTest, PreviewsRawGreyDataAsInsertStoresIt)
{
    QByteArray ramp(40 * 50, '\0');
    for (int index = 0; index < ramp.size(); ++index)
        ramp[index] = static_cast<char>(index % 40 * 6 + index / 40);
    const QString rampFile = writeTemp("ramp.raw", ramp);
    for (const int typeItem : {1, kType4Item, 5, kType10Item, kType14Item, kType17Item}) {
        SCOPED_TRACE(typeItem);
        openDialogOn(typeItem);
        openFile(rampFile);
        ASSERT_EQ(compressionCombo()->currentText(), QStringLiteral("Grayscale uncompressed"));
        typeInto(imageDialog(), "WidthEdit", QStringLiteral("40"));
        typeInto(imageDialog(), "HeightEdit", QStringLiteral("50"));
        takeMessages();
        click(imageDialog(), "PreviewButton");
        for (const QString& text : takeMessages())
            ADD_FAILURE() << text.toStdString();
        const QImage preview = imageDialog().previewPicture();
        ASSERT_EQ(preview.size(), QSize(40, 50));
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 40; ++x) {
                const int grey = static_cast<std::uint8_t>(ramp[y * 40 + x]);
                ASSERT_EQ(preview.pixel(x, y), qRgb(grey, grey, grey)) << x << "," << y;
            }
    }

    openDialogOn(kType14Item);
    openFile(writeTemp("photo.wsq", fileBytes(fixture("photo.png"))));
    takeMessages();
    click(imageDialog(), "PreviewButton");
    EXPECT_TRUE(imageDialog().previewPicture().isNull());
    EXPECT_EQ(takeMessages(), std::vector<QString>{QStringLiteral("Error: photo.wsq cannot be read as a WSQ image.")});
    for (const char* button : {"PreviewButton", "InsertRecordButton", "CloseButton"})
        EXPECT_TRUE(child<QPushButton>(imageDialog(), button)->isEnabled()) << button;
}

// Type-10 raw data previews as the record will show it once inserted: three colour planes in colour
// and w x h bytes in grey, without a word; a count between them is named as colour planes that
// cannot be read, and a longer one is shown with the size message.
TEST_F(InsertImageDialogTest, PreviewsType10RawDataAsInsertStoresIt)
{
    constexpr int kWidth = 12;
    constexpr int kHeight = 7;
    constexpr int kPlane = kWidth * kHeight;
    QByteArray planes(3 * kPlane, '\0');
    for (int index = 0; index < kPlane; ++index) {
        planes[index] = static_cast<char>(index * 3);
        planes[kPlane + index] = static_cast<char>(200 - index);
        planes[2 * kPlane + index] = static_cast<char>(index % kWidth * 20);
    }
    // The words Insert refuses it with.
    const QString longerMessage =
        QStringLiteral("Error: Type-10 record image data holds 257 bytes, but a picture of 12 x 7 pixels needs 252.");
    struct Case {
        const char* what;
        QByteArray data;
        bool colour;                    // else grey
        std::vector<QString> messages;  // none: the picture is shown
    };
    const std::vector<Case> cases{
        {"colour planes", planes, true, {}},
        {"grey", planes.left(kPlane), false, {}},
        {"longer than the planes", planes + QByteArray(5, '\x7f'), true, {longerMessage}},
        {"between grey and the planes", planes.left(2 * kPlane), true,
         {QStringLiteral("Error: between.raw cannot be read as uncompressed colour planes of 12 x 7 pixels.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = writeTemp(std::string_view(c.what) == "between grey and the planes" ? "between.raw" : "planes.raw", c.data);
        openDialogOn(kType10Item);
        openFile(file);
        ASSERT_EQ(compressionCombo()->currentText(), QStringLiteral("Grayscale uncompressed"));
        typeInto(imageDialog(), "WidthEdit", QString::number(kWidth));
        typeInto(imageDialog(), "HeightEdit", QString::number(kHeight));
        takeMessages();
        click(imageDialog(), "PreviewButton");
        EXPECT_EQ(takeMessages(), c.messages);
        const QImage preview = imageDialog().previewPicture();
        if (!c.messages.empty() && c.messages.front() != longerMessage) {
            EXPECT_TRUE(preview.isNull());
            continue;
        }
        ASSERT_EQ(preview.size(), QSize(kWidth, kHeight));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int at = y * kWidth + x;
                const auto sample = [&](int plane) { return static_cast<std::uint8_t>(c.data[plane * kPlane + at]); };
                const QRgb expected = c.colour ? qRgb(sample(0), sample(1), sample(2))
                                               : qRgb(sample(0), sample(0), sample(0));
                ASSERT_EQ(preview.pixel(x, y), expected) << x << "," << y;
            }
    }
}

// A bare JPEG 2000 code stream can never be inserted: it is refused as it is chosen, before the
// dialog asks for a size, and the file chosen before stays.
TEST_F(InsertImageDialogTest, RefusesACodeStreamFileAsItIsChosen)
{
    const QString stream = writeTemp("picture.JPC", fileBytes(fixture("photo.jp2")));
    for (const int typeItem : {kType5Item, kType14Item}) {
        SCOPED_TRACE(typeItem);
        openDialogOn(typeItem);
        openFile(fixture("photo.png"));
        edit("WidthEdit")->clear();
        takeMessages();
        openFile(stream);
        EXPECT_EQ(takeMessages(), std::vector<QString>{QStringLiteral(
                                      "Error: JPEG 2000 code stream files (.jpc) cannot be inserted; convert the image "
                                      "to .jp2 first.")});
        EXPECT_EQ(edit("FileNameEdit")->text(), fixture("photo.png"));
        imageDialog().hide();
    }
}

// What the dialog decides for each type of its list: binary items, whether it inserts the type,
// whether it lists the type's records for replacing, and the preview kind of each compression item.
TEST(InsertImageChoices, EachTypeOfTheList)
{
    using record_library::PreviewKind;
    struct Row {
        int type;
        bool binary;
        bool insertable;
        bool lists;
        PreviewKind item0;
        PreviewKind item1;
    };
    constexpr PreviewKind grey = PreviewKind::grey_detected;
    constexpr PreviewKind raw = PreviewKind::grey_uncompressed;
    const Row rows[] = {
        {2, false, true, true, grey, raw},
        {3, false, true, true, grey, raw},
        {4, false, true, true, grey, raw},
        {5, true, true, true, PreviewKind::type6_packed, PreviewKind::type6_group4},
        {6, true, true, true, PreviewKind::type6_packed, PreviewKind::type6_group4},
        {7, false, true, true, grey, raw},
        {8, true, true, true, PreviewKind::type8_packed, PreviewKind::type8_group4},
        {9, false, false, true, grey, raw},
        {10, false, true, true, grey, PreviewKind::type10_uncompressed},
        {11, false, false, false, grey, raw},
        {12, false, false, false, grey, raw},
        {13, false, true, true, grey, raw},
        {14, false, true, true, grey, raw},
        {15, false, true, true, grey, raw},
        {16, false, true, true, grey, raw},
        {17, false, true, true, grey, raw},
        {18, false, false, false, grey, raw},
        {19, false, false, false, grey, raw},
        {20, false, false, false, grey, raw},
        {21, false, false, false, grey, raw},
        {22, false, false, false, grey, raw},
        {98, false, false, false, grey, raw},
        {99, false, true, true, grey, raw},
    };
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(dialogs::kRecordTypeItemCount));
    for (int item = 0; item < dialogs::kRecordTypeItemCount; ++item) {
        const Row& row = rows[item];
        SCOPED_TRACE("Type-" + std::to_string(row.type));
        EXPECT_EQ(dialogs::recordTypeOfItem(item), row.type);
        EXPECT_EQ(dialogs::isBinaryImageType(row.type), row.binary);
        EXPECT_EQ(dialogs::isInsertableType(row.type), row.insertable);
        EXPECT_EQ(dialogs::listsRecordsForReplacing(row.type), row.lists);
        EXPECT_EQ(dialogs::previewImageKind(row.type, 0), row.item0);
        EXPECT_EQ(dialogs::previewImageKind(row.type, 1), row.item1);
    }
}

TEST(InsertImageChoices, PreviewBoxKeepsTheAspectWithHalvesToEven)
{
    struct Case {
        QSize picture;
        QSize room;
        QSize box;
    };
    const Case cases[] = {
        {{1000, 500}, {337, 345}, {337, 168}}, {{500, 1000}, {337, 345}, {168, 337}},
        {{600, 600}, {337, 345}, {337, 337}},  {{0, 0}, {337, 345}, {}},
        {{600, 600}, {900, 900}, {337, 337}},  // more room: no larger
        // A small screen's room: the largest box within it.
        {{1000, 500}, {200, 345}, {200, 100}}, {{1000, 500}, {337, 100}, {201, 100}},
        {{1000, 500}, {203, 102}, {203, 102}},  // 101.5 goes to the even 102 ...
        {{1000, 500}, {203, 101}, {202, 101}},  // ... which the room may not hold
        {{500, 1000}, {337, 150}, {75, 150}},  {{600, 600}, {240, 300}, {240, 240}},
        {{4000, 1}, {100, 100}, {100, 0}},     {{600, 600}, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogs::previewBoxSize(c.picture, c.room), c.box)
            << c.picture.width() << " x " << c.picture.height() << " in " << c.room.width() << " x " << c.room.height();
}

TEST(InsertImageChoices, RawSizesAreWholeNumbersFrom1To65535)
{
    EXPECT_EQ(dialogs::rawDimension(QStringLiteral("1")), 1);
    EXPECT_EQ(dialogs::rawDimension(QStringLiteral("65535")), 65535);
    for (const char* text : {"", "0", "65536", "-3", "12a", "99999999999"})
        EXPECT_FALSE(dialogs::rawDimension(QString::fromLatin1(text)).has_value()) << text;
    // 304 x 80 / 8 = 3040 bytes packed.
    EXPECT_EQ(dialogs::binaryItemBySize(3039, 300, 80), 1);
    EXPECT_EQ(dialogs::binaryItemBySize(3040, 300, 80), 0);
}

// A file of Group 4 data as long as its packed rows, or longer, is told from packed rows by reading
// its start: no more than the decision needs, and with the decision a read of the whole file gives.
TEST(InsertImageChoices, TheGroup4ChoiceReadsNoMoreThanTheDecisionNeeds)
{
    auto fixtureBytes = [](const char* name) {
        QFile file(QString::fromStdString((test_support::fixtures_dir() / "dialogs" / name).string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    // ImageMagick's stream, which ends in EOFB; the same ended by 0 bits where its EOFB begins.
    const QByteArray noise = fixtureBytes("noise48x32_g4.bin");
    auto exact = [](const QByteArray& data) {
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
        return codec::g4_fit(bytes, 48, 32).kind == codec::Group4Fit::Kind::exact;
    };
    // The shortest start, the later bits of its last byte cleared, that holds the 32 lines.
    QByteArray noEndOfBlock;
    for (qsizetype length = 1; length <= noise.size() && noEndOfBlock.isEmpty(); ++length) {
        for (int kept = 1; kept <= 8; ++kept) {
            QByteArray start = noise.left(length);
            start.back() = static_cast<char>(start.back() & (0xFF << (8 - kept)));
            if (exact(start)) {
                noEndOfBlock = start;
                break;
            }
        }
    }
    ASSERT_FALSE(noEndOfBlock.isEmpty());
    ASSERT_FALSE(exact(noEndOfBlock + '\xFF'));  // no EOFB
    ASSERT_TRUE(exact(noise + '\xFF'));          // ImageMagick's ends in EOFB
    const QByteArray packed = fixtureBytes("sparse48x32_packed.bin");
    const QByteArray junk(4 << 20, '\x55');
    const QByteArray zeros(1 << 20, '\0');
    const std::int64_t longest = record_library::longestGroup4Stream(48, 32);

    struct Case {
        const char* what;
        QByteArray data;
        int height;  // the width is 48
        int chosen;
        int item;
        std::int64_t mostRead;
    };
    const Case cases[] = {
        {"Group 4 noise, more bytes than its packed rows", noise, 32, 1, 1, noise.size()},
        {"the same before megabytes of other data", noise + junk, 32, 1, 1, longest},
        {"the same of a height one less: a line left over", noise + junk, 31, 1, 0, longest},
        {"packed rows chosen as Group 4", packed, 32, 1, 0, packed.size()},
        {"packed rows before megabytes", packed + junk, 32, 1, 0, 64 * 1024},
        {"a stream ended by 0 bits to the file's end", noEndOfBlock + zeros, 32, 1, 1, longest},
        // Past the longest stream nothing is part of the picture: the insertion answers for it.
        {"the same with a bit set at the end", noEndOfBlock + zeros + '\x01', 32, 1, 1, longest},
        {"the same with a bit set within the longest stream", noEndOfBlock + QByteArray(16, '\0') + '\x01', 32, 1, 0,
         noEndOfBlock.size() + 17},
        {"packed rows chosen", noise + junk, 32, 0, 0, 0},
        {"fewer bytes than packed rows", packed.left(191), 32, 1, 1, 0},
        {"fewer bytes than packed rows, packed chosen", packed.left(191), 32, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int64_t handedOut = 0;
        const record_library::FilePartReader read = [&](std::int64_t offset, std::int64_t length) {
            const QByteArray part = c.data.mid(offset, length);
            handedOut += part.size();
            return part;
        };
        EXPECT_EQ(record_library::partsReadAsGroup4(c.data.size(), read, c.chosen == 1, 48, c.height), c.item == 1);
        EXPECT_LE(handedOut, c.mostRead);
        // The decision of the whole data.
        const bool group4 = record_library::readsAsGroup4(
            {reinterpret_cast<const std::uint8_t*>(c.data.constData()), std::size_t(c.data.size())}, c.chosen == 1, 48,
            c.height);
        EXPECT_EQ(c.item, group4 ? 1 : 0);
    }

    // A file that cannot be read is judged by its size, as before.
    const record_library::FilePartReader unreadable = [](std::int64_t, std::int64_t) { return QByteArray(); };
    EXPECT_FALSE(record_library::partsReadAsGroup4(noise.size(), unreadable, true, 48, 32));
}

// The bound holds every code of the tables the decoder reads, and the streams the encoder makes of
// its costliest pictures.
TEST(InsertImageChoices, TheLongestGroup4StreamHoldsTheCostliestCodes)
{
    auto longestCode = [](const auto& table) {
        std::size_t most = 0;
        for (const char* code : table)
            most = std::max(most, std::strlen(code));
        return static_cast<std::int64_t>(most);
    };
    namespace tables = codec::group4_tables;
    const std::int64_t horizontal = 3 + longestCode(tables::kWhiteTerminating) + longestCode(tables::kBlackTerminating);
    const std::int64_t makeUp = std::max(longestCode(tables::kWhiteMakeUp), longestCode(tables::kBlackMakeUp));
    for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(48, 32), QSize(1000, 3), QSize(65535, 65535)}) {
        const std::int64_t w = size.width();
        const std::int64_t h = size.height();
        EXPECT_GE(record_library::longestGroup4Stream(w, h), (h * ((w + 1) * horizontal + w / 64 * makeUp) + 24 + 7) / 8) << w;
    }
    EXPECT_EQ(record_library::longestGroup4Stream(-1, 5), 0);

    // Single pixels alternating against the line above, and every other column: horizontal mode
    // at its dearest.
    for (const int width : {1, 7, 64, 129, 1000}) {
        const int height = 9;
        const int rowBytes = (width + 7) / 8;
        std::vector<std::uint8_t> rows(std::size_t(rowBytes) * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = (y % 2); x < width; x += 2)
                rows[std::size_t(y * rowBytes + x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        std::vector<std::uint8_t> stream;
        std::int32_t length = 0;
        codec::g4_compress_mem(rows, width, height, stream, length);
        ASSERT_GT(length, 0);
        EXPECT_LE(length, record_library::longestGroup4Stream(width, height)) << width;
    }
}

}  // namespace
