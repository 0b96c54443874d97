// The editing bridge of the main window on its own: the header writes of a fingerprint record,
// the selection by IDC, and the inserts that the library refuses.

#include "window_fixture.h"

#include "main_window/record_page.h"
#include "main_window/record_picture.h"
#include "record_library/editing/record_editing.h"

namespace {

class EditingBridgeTest : public MainWindowTest {
protected:
    static std::vector<std::uint8_t> loadedBytes()
    {
        const auto& lib = record_library::library();
        return {lib.buffer.begin(), lib.buffer.begin() + lib.buffer_length};
    }
    static QByteArray field(int type, int idc, int number)
    {
        return record_library::getFieldValue(type, idc, number, {}).value_or(QByteArray());
    }
};

// The eleven header values are written as one change: a value refused half-way leaves the header
// of before the first write, with one message, and nothing marked.
TEST_F(EditingBridgeTest, HeaderWritesAreAllOrNothing)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    messages.shown.clear();
    const std::vector<std::uint8_t> before = loadedBytes();
    const QByteArray hll = field(4, 1, 6);
    const QByteArray vll = field(4, 1, 7);
    const QByteArray imp = field(4, 1, 3);
    const QByteArray fgp = field(4, 1, 4);

    // FGP3 = 300 does not fit its byte; IMP, FGP1 and FGP2 were written before it.
    EXPECT_EQ(window->ApplyType4Fields(4, 1, 3, 13, 14, 300, 255, 255, 255, 1, hll.toInt(), vll.toInt(), 1), 0);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(loadedBytes(), before);
    // The record objects were read again: they show the header of before too.
    EXPECT_EQ(field(4, 1, 3), imp);
    EXPECT_EQ(field(4, 1, 4), fgp);
    EXPECT_EQ(window->FileModified(), 0);

    messages.shown.clear();
    EXPECT_EQ(window->ApplyType4Fields(4, 1, 3, 13, 14, 255, 255, 255, 255, 1, hll.toInt(), vll.toInt(), 1), 1);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(field(4, 1, 3), QByteArray("3"));
    EXPECT_EQ(window->FileModified(), 1);
    EXPECT_EQ(activeType(*window), 4);
    EXPECT_EQ(window->page(4)->selectedIdcText(), QStringLiteral("1"));
}

// IDCs are compared as numbers ("03" is 3); a text that is no number is never taken for 1.
TEST_F(EditingBridgeTest, SelectsRecordsByTheNumberOfTheirIdc)
{
    EXPECT_EQ(main_window::idcNumber(QStringLiteral("03")), 3);
    EXPECT_EQ(main_window::idcNumber(QStringLiteral(" 7 ")), 7);
    EXPECT_FALSE(main_window::idcNumber(QStringLiteral("A")).has_value());
    EXPECT_FALSE(main_window::idcNumber(QString()).has_value());

    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    window->SelectInsertedRecord(4, 3);
    EXPECT_EQ(activeType(*window), 4);
    EXPECT_EQ(window->page(4)->selectedIdcText(), QStringLiteral("3"));
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-14-tip-eji-wsq.an2")));
    window->SelectInsertedRecord(14, 3);
    EXPECT_EQ(activeType(*window), 14);
    EXPECT_EQ(window->page(14)->selectedIdcText(), QStringLiteral("03"));
}

// A binary insert from a file that is not there: the library's message, nothing changed, the
// window enabled again.
TEST_F(EditingBridgeTest, RefusedInsertsChangeNothing)
{
    auto window = makeWindow();
    messages.shown.clear();
    const std::vector<std::uint8_t> before = loadedBytes();
    const QString missing = tempFile("missing.bin");
    EXPECT_EQ(window->InsertImageFile(5, -1, missing, 0, 30, 25), record_library::kEditRefused);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown.front().text, QStringLiteral("Error: file not found. Unable to read file:\r\n") + missing);
    EXPECT_EQ(loadedBytes(), before);
    EXPECT_EQ(window->FileModified(), 0);
    EXPECT_TRUE(window->pageControl()->isEnabled());

    // A record of Type 10 without image is appended and selected.
    const std::int32_t idc = window->InsertImageFile(10, -1, QString(), 0, 0, 0);
    ASSERT_NE(idc, record_library::kEditRefused);
    EXPECT_EQ(activeType(*window), 10);
    EXPECT_EQ(main_window::idcNumber(window->page(10)->selectedIdcText()), idc);
    EXPECT_EQ(window->FileModified(), 1);
}

// A header change through the fingerprint dialog decodes the type's pictures again; a text change
// reads the records again but leaves their pictures as they were.
TEST_F(EditingBridgeTest, HeaderChangesDecodeThePicturesAgainTextChangesDoNot)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    auto pictureKey = [](int type, int index) {
        return static_cast<const record_library::ImageRecord*>(record_library::recordAt(type, index))->bitmap.cacheKey();
    };
    const qint64 first = pictureKey(4, 0);
    const qint64 second = pictureKey(4, 1);
    const QByteArray hll = field(4, 1, 6);
    const QByteArray vll = field(4, 1, 7);
    ASSERT_EQ(window->ApplyType4Fields(4, 1, 2, 14, 255, 255, 255, 255, 255, 0, hll.toInt(), vll.toInt(), 1), 1);
    EXPECT_NE(pictureKey(4, 0), first);
    EXPECT_NE(pictureKey(4, 1), second);
    EXPECT_EQ(window->page(4)->picture()->picture().cacheKey(), pictureKey(4, 0));

    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-14-tip-eji-wsq.an2")));
    const qint64 tip = pictureKey(14, 0);
    ASSERT_EQ(window->InsertTextField(14, 1, 4, "OTHER"), 1);
    EXPECT_EQ(field(14, 1, 4), QByteArray("OTHER"));
    EXPECT_EQ(pictureKey(14, 0), tip);
    EXPECT_EQ(window->page(14)->picture()->picture().cacheKey(), tip);
    EXPECT_TRUE(messages.shown.empty());
}

// The minutiae are drawn over the print of the same IDC: a new print there gets them drawn over it.
TEST_F(EditingBridgeTest, ANewPrintUnderTheMinutiaeIsDrawnOverAgain)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-9-14-std.an2")));
    const auto* print = static_cast<const record_library::ImageRecord*>(record_library::recordAt(14, 0));
    ASSERT_NE(print, nullptr);
    ASSERT_EQ(window->page(9)->picture()->picture().size(), QSize(800, 768));
    const QString fp1 = QString::fromStdString((test_support::testdata_dir() / "wsq" / "fp-1.wsq").string());
    ASSERT_NE(window->InsertImageFile(14, print->idc.toInt(), fp1, 0, 0, 0), record_library::kEditRefused);
    const QImage replaced = window->page(14)->picture()->picture();
    ASSERT_NE(replaced.size(), QSize(800, 768));
    EXPECT_EQ(window->page(9)->picture()->picture().size(), replaced.size());
}

// Inserted and replaced records change Type-1's LEN and CNT: its page shows the values the saved
// file holds, as reopening the file shows them, without reopening.
TEST_F(EditingBridgeTest, TheType1PageShowsTheLengthAndListOfTheFileAfterEveryInsertion)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-10-branded-tattoo-mark.an2")));
    const QString length = gridValue(*window, 1, 1);
    const QString list = gridValue(*window, 1, 3);
    ASSERT_EQ(length, QStringLiteral("185"));

    // Bitonal data of 30 x 25 in packed rows.
    const QString packed = tempFile("sig.bin");
    {
        QFile file(packed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4 * 25, '\x5a'));
    }
    auto wsq = [](int number) {
        return QString::fromStdString(
            (test_support::testdata_dir() / "wsq" / ("fp-" + std::to_string(number) + ".wsq")).string());
    };
    ASSERT_NE(window->InsertImageFile(2, -1, QString(), 0, 0, 0), record_library::kEditRefused);
    std::int32_t firstPrint = record_library::kEditRefused;
    for (int number = 1; number <= 5; ++number) {
        const std::int32_t idc = window->InsertImageFile(14, -1, wsq(number), 0, 0, 0);
        ASSERT_NE(idc, record_library::kEditRefused) << number;
        if (number == 1)
            firstPrint = idc;
    }
    ASSERT_NE(window->InsertImageFile(6, -1, packed, 0, 30, 25), record_library::kEditRefused);
    // A replaced record keeps its entry and changes only its own length.
    ASSERT_EQ(window->InsertImageFile(14, firstPrint, wsq(6), 0, 0, 0), firstPrint);
    const QString shownLength = gridValue(*window, 1, 1);
    const QString shownList = gridValue(*window, 1, 3);
    EXPECT_NE(shownLength, length);
    EXPECT_NE(shownList, list);
    EXPECT_EQ(shownLength, QString::fromLatin1(field(1, -1, 1)));

    files.answers.push_back(window_support::FileChoice{tempFile("inserted.an2"), 2});
    ASSERT_TRUE(window->MenuSaveAsNISTClick());
    EXPECT_EQ(gridValue(*window, 1, 1), shownLength);
    EXPECT_EQ(gridValue(*window, 1, 3), shownList);
    ASSERT_TRUE(window->FileOpen1Accept(tempFile("inserted.an2")));
    EXPECT_EQ(gridValue(*window, 1, 1), shownLength);
    EXPECT_EQ(gridValue(*window, 1, 3), shownList);
    EXPECT_EQ(record_library::recordListCount(14), 5);
    EXPECT_EQ(record_library::recordListCount(6), 1);
}

}  // namespace
