// The fingerprint pages (Types 3 to 6): the hands view over the shared files and over a ten-print
// card built here, the view modes, the slot clicks and the slot menu.
#include "window_fixture.h"
#include "support/shown_picture.h"

#include "image_viewer/status_lines.h"
#include "main_window/hands_view.h"
#include "main_window/record_picture.h"
#include "main_window/viewer_hand_over.h"

#include "record_library/editing/record_editing.h"
#include "record_library/model/code_tables.h"
#include "record_library/model/records.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>

namespace {

using main_window::FingerSlot;
using main_window::HandsView;
using main_window::MainNISTForm;

// Looks a record up by its list index and casts it to the fingerprint image record. Callers pass
// only Types 3 to 6.
const record_library::FingerprintImageRecord* fingerprint(int recordType, int index)
{
    return static_cast<const record_library::FingerprintImageRecord*>(record_library::recordAt(recordType, index));
}

// Both sides of a picture comparison go through RGB888, so a clipboard or BMP round trip that
// changes the pixel format but not the pixels still compares equal.
QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB888); }

// Gives an empty array when the file cannot be opened; callers check for this with isEmpty or by
// comparing contents.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FingerprintPagesTest : public MainWindowTest {
public:
    // The path to wsq/fp-N.wsq under the test data folder, for example fp-3.wsq for 3.
    static QString wsqFile(int number)
    {
        return QString::fromStdString((test_support::testdata_dir() / "wsq" / ("fp-" + std::to_string(number) + ".wsq")).string());
    }

    // A new transaction with fourteen Type-4 WSQ prints, FGP1 1 to 14 (rolled 1 to 10, plain 11 to
    // 14), made through record editing; the window then shows it as after File > Open.
    void buildTenPrintCard(MainNISTForm& window)
    {
        // (position - 1) % 7 + 1 cycles through the seven files: positions 1 to 7 take fp-1 to
        // fp-7, position 8 takes fp-1 again and position 14 takes fp-7. Slots k and k + 7
        // therefore share a picture.
        for (int position = 1; position <= 14; ++position) {
            const QByteArray wsq = fileBytes(wsqFile((position - 1) % 7 + 1));
            ASSERT_FALSE(wsq.isEmpty());
            // With -1 as its second argument the library returns the IDC it gave the new record.
            // The two field writes below address the record by that IDC, not by the loop position.
            const std::int32_t idc = record_library::insertImageRecord(
                4, -1, reinterpret_cast<const std::uint8_t*>(wsq.constData()), wsq.size(), {}, 1, 0, 0);
            ASSERT_NE(idc, record_library::kEditRefused) << position;
            // FGP1 is written by name with field number -1, and IMP by number 3 with no name. IMP
            // is "1" for the ten rolled positions and "0" for the four plain ones, which the
            // labels show as "Live-scan rolled" and "Live-scan plain".
            ASSERT_EQ(record_library::setRecordField(4, idc, -1, "FGP1", QByteArray::number(position)), 1);
            ASSERT_EQ(record_library::setRecordField(4, idc, 3, {}, position <= 10 ? "1" : "0"), 1);
        }
        // Library edits leave the window's views as they were. Clearing and then refreshing makes
        // the pages show the new records, as after File > Open.
        window.ClearRecordViews();
        window.RefreshRecordPages();
    }

    static HandsView* hands(const MainNISTForm& window, int recordType) { return window.page(recordType)->handsView(); }
    // k is the finger position from 1 to 14; the hands view holds one slot and one label per
    // position.
    static FingerSlot* slot(const MainNISTForm& window, int recordType, int k)
    {
        return hands(window, recordType)->fingerSlot(k);
    }
    static QString labelText(const MainNISTForm& window, int recordType, int k)
    {
        return hands(window, recordType)->fingerLabel(k)->text();
    }
};

// --- plain layout rules ----------------------------------------------------------------------------

TEST(FingerSlotLayout, SizeFollowsTheHeaderWithHalvesToEven)
{
    // hll and vll are the header's horizontal and vertical line lengths, and size is the expected
    // box.
    struct Case { double hll, vll; QSize size; };
    // The longer side becomes 100 and the other is scaled, rounded half to even. For example, 800
    // x 750 gives 93.75, so 94; 500 x 800 gives 62.5, so 62; 1000 x 375 gives 37.5, so 38. A zero
    // height still gives 100 x 100, while a zero width gives a box 0 wide.
    for (const Case& c : {Case{800, 750, {100, 94}}, Case{400, 600, {67, 100}}, Case{500, 800, {62, 100}},
                          Case{500, 500, {100, 100}}, Case{500, 0, {100, 100}}, Case{0, 500, {0, 100}},
                          Case{1608, 1000, {100, 62}}, Case{1000, 375, {100, 38}}, Case{1000, 1600, {62, 100}}}) {
        EXPECT_EQ(main_window::fingerSlotSize(c.hll, c.vll), c.size) << c.hll << " x " << c.vll;
    }
}

TEST(FingerSlotLayout, SlotsStandOverTheirFingers)
{
    // Top-left corners of the slots within the hands view, for one position on each group of
    // fingers.
    EXPECT_EQ(main_window::fingerSlotPosition(1), QPoint(384, 160));
    EXPECT_EQ(main_window::fingerSlotPosition(8), QPoint(152, 0));
    EXPECT_EQ(main_window::fingerSlotPosition(14), QPoint(136, 232));
    // Fourteen records fit the fourteen slots, so no message. From fifteen up, the message names
    // the type's list and its count.
    EXPECT_EQ(main_window::tooManyFingerRecordsMessage(4, 14), QString());
    EXPECT_EQ(main_window::tooManyFingerRecordsMessage(3, 15),
              QStringLiteral("Error: list_type3_low_resolution_grayscale_fingerprint_image.Count = 15"));
    EXPECT_EQ(main_window::tooManyFingerRecordsMessage(6, 20),
              QStringLiteral("Error: list_type6_high_resolution_binary_fingerprint_image.Count = 20"));
}

// --- the hands view over real files ----------------------------------------------------------------

struct SlotExpectation {
    // The finger position from 1 to 14 that the record should occupy.
    int slot;
    // The record's index in its type's list, as FingerPositionRecords reports it.
    int recordIndex;
    QSize size;
    // All three label lines: the position name, the impression type and width x height.
    QString label;
};

TEST_F(FingerprintPagesTest, SharedFilesLayTheirPrintsOnTheirFingers)
{
    // One opened file, the record type whose page is checked, and the slots it fills; every other
    // slot must come out empty.
    struct FileCase {
        const char* file;
        int recordType;
        std::vector<SlotExpectation> filled;
    };
    const std::vector<FileCase> fileCases{
        {"type-4-slaps.an2", 4,
         {{14, 0, {100, 62}, "Plain left four fingers\nNonlive-scan plain\n1608x1000"},
          {12, 1, {41, 100}, "Plain left thumb\nNonlive-scan plain\n412x1000"},
          {11, 2, {39, 100}, "Plain right thumb\nNonlive-scan plain\n392x1000"},
          {13, 3, {100, 64}, "Plain right four fingers\nNonlive-scan plain\n1572x1000"}}},
        {"type-3.an2", 3, {{2, 0, {100, 94}, "Right index finger\nNonlive-scan rolled\n402x376"}}},
        {"type-5.an2", 5, {{2, 0, {100, 94}, "Right index finger\nNonlive-scan rolled\n402x376"}}},
    };
    auto window = makeWindow();
    for (const FileCase& c : fileCases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(window->FileOpen1Accept(testFile(c.file)));
        // Index 0 is no finger and stays -1; indices 1 to 14 hold a list index, or -1 where no
        // record sits.
        std::array<int, 15> table{};
        table.fill(-1);
        for (const SlotExpectation& e : c.filled)
            table[static_cast<std::size_t>(e.slot)] = e.recordIndex;
        EXPECT_EQ(window->FingerPositionRecords(c.recordType), table);
        for (int k = 1; k <= 14; ++k) {
            SCOPED_TRACE(k);
            const auto found = std::find_if(c.filled.begin(), c.filled.end(), [k](const auto& e) { return e.slot == k; });
            FingerSlot* fingerSlot = slot(*window, c.recordType, k);
            // An empty slot is a 100 x 100 box with the type's empty bitmap and a label holding
            // only the position name from the code table.
            if (found == c.filled.end()) {
                EXPECT_EQ(fingerSlot->size(), QSize(100, 100));
                EXPECT_EQ(fingerSlot->picture(), window->EmptyFingerBitmap(c.recordType));
                EXPECT_EQ(labelText(*window, c.recordType, k), QString::fromLatin1(
                    record_library::fingerPositionName(std::to_string(k)).data()));
                continue;
            }
            EXPECT_EQ(fingerSlot->size(), found->size);
            // A filled slot shows its record's decoded bitmap, compared by value, and that bitmap
            // must not be null.
            EXPECT_EQ(fingerSlot->picture(), fingerprint(c.recordType, found->recordIndex)->bitmap);
            EXPECT_FALSE(fingerSlot->picture().isNull());
            EXPECT_EQ(labelText(*window, c.recordType, k), found->label);
        }
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FingerprintPagesTest, TenPrintCardFillsEverySlot)
{
    auto window = makeWindow();
    buildTenPrintCard(*window);
    ASSERT_EQ(record_library::recordListCount(4), 14);
    EXPECT_EQ(listItems(*window, 4).size(), 14);
    const auto& table = window->FingerPositionRecords(4);
    EXPECT_EQ(table[0], -1);
    for (int k = 1; k <= 14; ++k) {
        SCOPED_TRACE(k);
        // The card's records were inserted with FGP1 1 to 14 in order, so slot k holds list index
        // k - 1.
        EXPECT_EQ(table[static_cast<std::size_t>(k)], k - 1);
        const auto* record = fingerprint(4, k - 1);
        FingerSlot* fingerSlot = slot(*window, 4, k);
        EXPECT_EQ(fingerSlot->picture(), record->bitmap);
        // The box follows the header, whose size is the WSQ frame's.
        EXPECT_EQ(QSize(record->hll.toInt(), record->vll.toInt()), record->bitmap.size());
        const QSize box = fingerSlot->size();
        EXPECT_EQ(std::max(box.width(), box.height()), 100);
        // The box keeps the picture's shape to within 0.03, since rounding to whole pixels inside
        // 100 moves the ratio a little.
        EXPECT_NEAR(double(box.width()) / box.height(), double(record->bitmap.width()) / record->bitmap.height(), 0.03);
        EXPECT_EQ(fingerSlot->pos(), main_window::fingerSlotPosition(k));
        const QStringList lines = labelText(*window, 4, k).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3);
        // Line two comes from the IMP written by buildTenPrintCard; line three is width x height
        // of the decoded picture.
        EXPECT_EQ(lines[1], k <= 10 ? QStringLiteral("Live-scan rolled") : QStringLiteral("Live-scan plain"));
        EXPECT_EQ(lines[2], QStringLiteral("%1x%2").arg(record->bitmap.width()).arg(record->bitmap.height()));
    }
    EXPECT_EQ(labelText(*window, 4, 1).section(QLatin1Char('\n'), 0, 0), QStringLiteral("Right thumb"));
    EXPECT_EQ(labelText(*window, 4, 10).section(QLatin1Char('\n'), 0, 0), QStringLiteral("Left little finger"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FingerprintPagesTest, RecordsWithoutASlotStayInTheIdcViewAndFifteenAreReported)
{
    auto window = makeWindow();
    const QByteArray wsq = fileBytes(wsqFile(1));
    auto insert = [&](const QByteArray& fgp1) {
        const std::int32_t idc = record_library::insertImageRecord(
            4, -1, reinterpret_cast<const std::uint8_t*>(wsq.constData()), wsq.size(), {}, 1, 0, 0);
        ASSERT_NE(idc, record_library::kEditRefused);
        ASSERT_EQ(record_library::setRecordField(4, idc, -1, "FGP1", fgp1), 1);
    };
    // Positions outside 1 to 14 (unknown, EJI, none) and a repeated one.
    for (const char* fgp1 : {"0", "19", "255", "2", "2"})
        insert(fgp1);
    window->ClearRecordViews();
    window->RefreshRecordPages();
    // The IDC list shows all five records, although only one of them has a slot.
    EXPECT_EQ(listItems(*window, 4).size(), 5);
    std::array<int, 15> table{};
    table.fill(-1);
    table[2] = 4;  // the later of the two records with FGP1 2
    EXPECT_EQ(window->FingerPositionRecords(4), table);
    EXPECT_TRUE(messages.shown.empty());

    for (int more = 0; more < 10; ++more)
        insert(QByteArray::number(more % 14 + 1));
    window->ClearRecordViews();
    window->RefreshRecordPages();
    // One message for the whole refresh, not one for each record beyond fourteen.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Error: list_type4_high_resolution_grayscale_fingerprint_image.Count = 15"));
    EXPECT_EQ(listItems(*window, 4).size(), 15);
    // Slot 1 takes list index 5, the first of the ten new records and the only one with FGP1 1.
    EXPECT_EQ(window->FingerPositionRecords(4)[1], 5);
}

// Inserts and header edits rebuild the hands view; the count box comes once per opened
// transaction and again only when the count has changed.
TEST_F(FingerprintPagesTest, FifteenRecordsAreReportedOncePerCount)
{
    auto window = makeWindow();
    buildTenPrintCard(*window);
    const QByteArray wsq = fileBytes(wsqFile(1));
    // Inserted through the library directly, so nothing is reported until the views are cleared
    // and refreshed.
    const std::int32_t fifteenth = record_library::insertImageRecord(
        4, -1, reinterpret_cast<const std::uint8_t*>(wsq.constData()), wsq.size(), {}, 1, 0, 0);
    ASSERT_NE(fifteenth, record_library::kEditRefused);
    messages.shown.clear();
    window->ClearRecordViews();
    window->RefreshRecordPages();
    const QString fifteen = QStringLiteral("Error: list_type4_high_resolution_grayscale_fingerprint_image.Count = 15");
    // Compared against a one-element vector: exactly one message, the count of fifteen.
    EXPECT_EQ(messages.texts(), std::vector<QString>{fifteen});

    messages.shown.clear();
    const auto* record = fingerprint(4, 14);
    // Moves the fifteenth record to FGP1 2 and keeps its own line lengths. The count stays
    // fifteen, so no message may come.
    ASSERT_EQ(window->ApplyType4Fields(4, fifteenth, 1, 2, 255, 255, 255, 255, 255, 0, record->hll.toInt(),
                                       record->vll.toInt(), 1),
              1);
    EXPECT_EQ(window->FingerPositionRecords(4)[2], 14);  // the view was built anew
    EXPECT_TRUE(messages.shown.empty());

    // An insert through the window brings the count to sixteen; a changed count is reported again,
    // with the new number.
    ASSERT_NE(window->InsertImageFile(4, -1, wsqFile(2), 0, 0, 0), record_library::kEditRefused);
    EXPECT_EQ(messages.texts(), std::vector<QString>{QStringLiteral(
                                    "Error: list_type4_high_resolution_grayscale_fingerprint_image.Count = 16")});

    // The same file opened again is another loaded transaction.
    messages.shown.clear();
    window->ClearRecordViews();
    window->RefreshRecordPages();
    // The unchanged count of sixteen is reported again after this clear and refresh.
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(FingerprintPagesTest, ClearingResetsEverySlotOnAllFourPages)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    // On the four-print file, slot 14 holds a wide print and so has a non-square box.
    ASSERT_EQ(slot(*window, 4, 14)->size(), QSize(100, 62));
    // The next file has no Type-4 record: its hidden page keeps nothing of the last one.
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-3.an2")));
    // The Type-4 page is hidden for a file without Type-4 records, yet its slot is still reset to
    // the empty 100 x 100 box.
    EXPECT_EQ(slot(*window, 4, 14)->size(), QSize(100, 100));
    EXPECT_EQ(slot(*window, 4, 14)->picture(), window->EmptyFingerBitmap(4));
    ASSERT_EQ(slot(*window, 3, 2)->size(), QSize(100, 94));
    // Clearing covers all four pages, whether or not the last file had records of their type.
    window->ClearRecordViews();
    for (int recordType = 3; recordType <= 6; ++recordType)
        for (int k = 1; k <= 14; ++k) {
            EXPECT_EQ(slot(*window, recordType, k)->size(), QSize(100, 100)) << recordType << " " << k;
            EXPECT_EQ(slot(*window, recordType, k)->picture(), window->EmptyFingerBitmap(recordType));
            EXPECT_EQ(window->FingerPositionRecords(recordType)[static_cast<std::size_t>(k)], -1);
        }
}

// --- view modes --------------------------------------------------------------------------------------

TEST_F(FingerprintPagesTest, ViewModesShowAndHideWithoutMovingRecords)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    // Shown, because isVisible below is true only for widgets of a shown window.
    window->show();
    main_window::RecordPage* page = window->page(4);
    window->pageControl()->setCurrentWidget(page);
    const auto table = window->FingerPositionRecords(4);
    struct ModeCase { int mode; bool hands; bool labels; };
    // Mode 0 is the hands view without labels, mode 1 the hands view with labels and mode 2 the
    // IDC view. The list returns to 2 and then to 1, so each mode is reached from a different one.
    for (const ModeCase& c : {ModeCase{2, false, false}, ModeCase{0, true, false}, ModeCase{1, true, true},
                              ModeCase{2, false, false}, ModeCase{1, true, true}}) {
        SCOPED_TRACE(c.mode);
        page->comboBox()->setCurrentIndex(c.mode);
        // The combo's index is what the window reports as the page's screen view type.
        EXPECT_EQ(window->ScreenViewType(4), c.mode);
        EXPECT_EQ(page->handsView()->isVisible(), c.hands);
        EXPECT_EQ(page->handsView()->leftHand()->isVisible(), c.hands);
        EXPECT_EQ(slot(*window, 4, 3)->isVisible(), c.hands);
        // Slot 3 is empty on this file and slot 14 is filled; both labels follow the mode alike.
        for (int k : {3, 14})  // an empty slot's label and a filled one's
            EXPECT_EQ(page->handsView()->fingerLabel(k)->isVisible(), c.labels);
        for (QWidget* idcView : std::initializer_list<QWidget*>{page->listBox(), page->fieldGrid(), page->picture(), page->idcLabel()})
            EXPECT_EQ(idcView->isVisible(), !c.hands);
        EXPECT_TRUE(page->comboBox()->isVisible());
        // Switching modes never rebuilds or changes the slot table.
        EXPECT_EQ(window->FingerPositionRecords(4), table);
    }
}

TEST_F(FingerprintPagesTest, EachPageStartsInItsStoredMode)
{
    // The ini file's folder is created first, since it may not exist yet under the fixture's
    // config folder.
    QDir().mkpath(QFileInfo(iniPath()).absolutePath());
    QFile ini(iniPath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // One section for each type, with the key TypeNScreenViewType. Type 4 starts in mode 0 and
    // Type 3 in mode 2.
    ini.write("[Type3]\nType3ScreenViewType=2\n[Type4]\nType4ScreenViewType=0\n");
    ini.close();
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    // The window is never shown here, so isHidden is checked rather than isVisible.
    EXPECT_EQ(window->page(4)->comboBox()->currentIndex(), 0);
    EXPECT_FALSE(window->page(4)->handsView()->isHidden());
    EXPECT_TRUE(window->page(4)->handsView()->fingerLabel(14)->isHidden());
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-3.an2")));
    EXPECT_EQ(window->page(3)->comboBox()->currentIndex(), 2);
    EXPECT_TRUE(window->page(3)->handsView()->isHidden());
    EXPECT_FALSE(window->page(3)->listBox()->isHidden());
}

// --- slot clicks ---------------------------------------------------------------------------------------

TEST_F(FingerprintPagesTest, SlotClickHandsThePrintToTheViewer)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    window->show();
    window->pageControl()->setCurrentWidget(window->page(4));
    // Mode 1, so the slots are shown and can take clicks.
    window->page(4)->comboBox()->setCurrentIndex(1);

    QTest::mouseClick(slot(*window, 4, 1), Qt::LeftButton, {}, QPoint(5, 5));  // Empty: nothing
    EXPECT_TRUE(links.viewer.empty());
    // On this file slot 13 holds list index 3, the 1572 x 1000 print of the right four fingers.
    QTest::mouseClick(slot(*window, 4, 13), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(links.viewer.size(), 1u);
    const main_window::ViewerHandOver handOver = links.viewer[0];
    EXPECT_EQ(handOver.recordType, 4);
    EXPECT_EQ(handOver.bitmap, fingerprint(4, 3)->bitmap);
    EXPECT_EQ(handOver.compressionCode, QStringLiteral("1"));  // the viewer names it "WSQ"
    EXPECT_EQ(handOver.pixelsPerInch, 500);
    EXPECT_TRUE(handOver.comment.startsWith(QStringLiteral("NIST_COM")));
    // ISR 0 on a Type-4 record: the minimum scanning resolution, 19.69 pixels/mm.
    EXPECT_EQ(handOver.horizontalValue, QStringLiteral("500"));
    EXPECT_EQ(handOver.verticalValue, QStringLiteral("500"));
    // The click also makes the clicked record the selected finger record.
    EXPECT_EQ(window->SelectedFingerRecord(), 3);
    // What the viewer makes of it: the compression named, the stream's resolution and comment.
    EXPECT_EQ(image_viewer::handOverCompressionName(4, handOver.compressionCode), QStringLiteral("WSQ"));
    EXPECT_TRUE(image_viewer::handOverInfoLine(handOver).startsWith(QStringLiteral(
        "   Image info: width = 1572, height = 1000, compression = WSQ, depth = 8 bits, dpi = 500, Comments: NIST_COM")))
        << image_viewer::handOverInfoLine(handOver).toStdString();

    // The page picture of the IDC view hands over the same way.
    window->page(4)->comboBox()->setCurrentIndex(2);
    // Row 3 is the same record as slot 13, so the hand-over must carry the same bitmap.
    window->page(4)->listBox()->setCurrentRow(3);
    QTest::mouseClick(window->page(4)->picture(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(links.viewer.size(), 2u);
    EXPECT_EQ(links.viewer[1].bitmap, handOver.bitmap);
    EXPECT_EQ(links.viewer[1].horizontalValue, QStringLiteral("500"));

    // Type-3: ISR 0 is 9.84 pixels/mm; the raw picture has no WSQ resolution.
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-3.an2")));
    // Called directly with type and position, without a mouse event.
    window->FingerSlotClick(3, 2);
    ASSERT_EQ(links.viewer.size(), 3u);
    EXPECT_EQ(links.viewer[2].recordType, 3);
    EXPECT_EQ(links.viewer[2].compressionCode, QStringLiteral("0"));
    // No resolution is taken from the picture, so horizontalValue comes from the ISR alone: 250
    // for Type 3.
    EXPECT_EQ(links.viewer[2].pixelsPerInch, -1);
    EXPECT_EQ(links.viewer[2].horizontalValue, QStringLiteral("250"));
}

TEST_F(FingerprintPagesTest, PressRemembersTheSlotAndItsRecord)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-3.an2")));
    window->show();
    window->pageControl()->setCurrentWidget(window->page(3));
    window->page(3)->comboBox()->setCurrentIndex(0);
    // A right press on slot 7, which is empty in this file: the position is remembered, and the
    // record is -1.
    QTest::mousePress(slot(*window, 3, 7), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(window->SelectedFingerRecord(), -1);
    EXPECT_EQ(window->SelectedFingerPosition(3), 7);
    QTest::mousePress(slot(*window, 3, 2), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(window->SelectedFingerRecord(), 0);
    EXPECT_EQ(window->SelectedFingerPosition(3), 2);
}

// --- grid click --------------------------------------------------------------------------------------

TEST_F(FingerprintPagesTest, GridClickOpensTheHeaderDialogOnTheSelectedRecord)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-5.an2")));
    main_window::RecordPage* page = window->page(5);
    page->comboBox()->setCurrentIndex(2);
    // Field row 5 is chosen before the click; the editing state copies it into CurrentFieldRow.
    page->setCurrentField(5);
    window->StringGridClick(5);
    ASSERT_EQ(links.headerDialogs.size(), 1u);
    const main_window::EditingState& state = window->editingState();
    // These are the values of the file's only Type-5 record. BinaryImageRecord is 1 for this
    // binary type and 0 for Type 4 further down.
    EXPECT_EQ(state.HeaderRecordType, 5);
    EXPECT_EQ(state.BinaryImageRecord, 1);
    EXPECT_EQ(state.RecordHasDateField, 0);
    EXPECT_EQ(state.CurrentFieldRow, 5);
    EXPECT_EQ(state.CurrentRecordIDC, 1);
    EXPECT_EQ(state.CurrentIMP, 3);
    EXPECT_EQ(state.CurrentFGP1, 2);
    EXPECT_EQ(state.CurrentFGP2, 255);
    EXPECT_EQ(state.CurrentISR, 0);
    EXPECT_EQ(state.CurrentHLL, 402);
    EXPECT_EQ(state.CurrentVLL, 376);
    EXPECT_EQ(state.CurrentGCA, 0);
    EXPECT_FALSE(links.headerDialogs[0].insertNewRecord);
    // The dialog's preview is the picture that the page's IDC view shows.
    EXPECT_EQ(links.headerDialogs[0].preview, page->picture()->picture());

    // A typed letter opens it too and types nothing.
    const QString before = gridValue(*window, 5, 5);
    // A letter typed into the grid opens the header dialog instead of editing the cell.
    QTest::keyClick(page->fieldGrid(), Qt::Key_A);
    EXPECT_EQ(links.headerDialogs.size(), 2u);
    EXPECT_EQ(gridValue(*window, 5, 5), before);
    EXPECT_TRUE(links.textEdits.empty());

    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    window->page(4)->setCurrentField(3);
    window->StringGridClick(4);
    EXPECT_EQ(window->editingState().HeaderRecordType, 4);
    EXPECT_EQ(window->editingState().BinaryImageRecord, 0);
}

// --- slot menu ---------------------------------------------------------------------------------------

class FingerprintMenuTest : public FingerprintPagesTest {
public:
    // EXPECT rather than ASSERT: gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    std::unique_ptr<MainNISTForm> openSlaps()
    {
        auto window = makeWindow();
        EXPECT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
        return window;
    }
    // Only visible actions are collected; the menu holds every item and hides those that do not
    // fit the pressed slot.
    static QStringList shownItems(const MainNISTForm& window)
    {
        QStringList items;
        for (QAction* action : window.fingerprintPopupMenu()->actions())
            if (action->isVisible())
                items.append(action->text());
        return items;
    }
    static void openMenu(MainNISTForm& window, int recordType, int k)
    {
        // The menu is hidden again at once, so each openMenu starts from a closed menu and no
        // popup stays up between steps.
        window.FingerSlotPopup(recordType, k, QPoint(10, 10));
        window.fingerprintPopupMenu()->hide();
    }
};

TEST_F(FingerprintMenuTest, ItemsFollowTheSlot)
{
    auto window = openSlaps();
    openMenu(*window, 4, 1);
    // Slot 1 is empty on this file, so only Insert is offered.
    EXPECT_EQ(shownItems(*window), QStringList{QStringLiteral("Insert")});
    openMenu(*window, 4, 13);
    EXPECT_EQ(shownItems(*window), (QStringList{QStringLiteral("Edit"), QStringLiteral("Copy to Clipboard"),
                                                QStringLiteral("Save as WSQ..."), QStringLiteral("Save as BMP...")}));
    // The keyboard's menu key on a slot: no press came first, the slot itself says which it is.
    window->FingerSlotPress(4, 1);
    QContextMenuEvent keyboardMenu(QContextMenuEvent::Keyboard, QPoint(2, 2), QPoint(2, 2));
    QCoreApplication::sendEvent(slot(*window, 4, 12), &keyboardMenu);
    window->fingerprintPopupMenu()->hide();
    EXPECT_EQ(window->SelectedFingerPosition(4), 12);
    // Slot 12 holds list index 1, the left thumb.
    EXPECT_EQ(window->SelectedFingerRecord(), 1);
    EXPECT_EQ(shownItems(*window).first(), QStringLiteral("Edit"));
}

TEST_F(FingerprintMenuTest, BinaryPagesHaveNoMenu)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-5.an2")));
    window->FingerSlotPopup(5, 2, QPoint(10, 10));
    EXPECT_FALSE(window->fingerprintPopupMenu()->isVisible());
    // No slot is taken on a binary page, so the selected position stays 0.
    EXPECT_EQ(window->SelectedFingerPosition(5), 0);
}

TEST_F(FingerprintMenuTest, EditAndInsertFillTheHeaderDialog)
{
    auto window = openSlaps();
    // A grid click names record IDC 1 first: Insert must not aim at it.
    window->page(4)->setCurrentField(3);
    window->StringGridClick(4);
    ASSERT_EQ(window->editingState().CurrentRecordIDC, 1);

    // The same handler serves the Insert item. On the empty slot 7 it prepares a new record for
    // the dialog.
    openMenu(*window, 4, 7);
    window->MenuEditType4Click();
    ASSERT_EQ(links.headerDialogs.size(), 2u);
    // state is a reference, so after the second click below it reads the values that click set.
    const main_window::EditingState& state = window->editingState();
    EXPECT_TRUE(links.headerDialogs[1].insertNewRecord);
    EXPECT_EQ(links.headerDialogs[1].preview, window->EmptyFingerBitmap(4));
    EXPECT_EQ(state.HeaderRecordType, 4);
    // IDC -1 marks a new record; it is not the IDC 1 that the grid click left behind.
    EXPECT_EQ(state.CurrentRecordIDC, -1);
    EXPECT_EQ(state.CurrentIMP, 0);
    EXPECT_EQ(state.CurrentFGP1, 7);
    for (int fgp : {state.CurrentFGP2, state.CurrentFGP3, state.CurrentFGP4, state.CurrentFGP5, state.CurrentFGP6})
        EXPECT_EQ(fgp, 255);
    // Defaults for a new record: ISR 1, GCA 1 and a size of 0 x 0.
    EXPECT_EQ(state.CurrentISR, 1);
    EXPECT_EQ(state.CurrentGCA, 1);
    EXPECT_EQ(state.CurrentHLL, 0);
    EXPECT_EQ(state.CurrentVLL, 0);

    // Slot 11 holds list index 2, whose IDC is 3.
    openMenu(*window, 4, 11);
    window->MenuEditType4Click();
    ASSERT_EQ(links.headerDialogs.size(), 3u);
    EXPECT_FALSE(links.headerDialogs[2].insertNewRecord);
    EXPECT_EQ(links.headerDialogs[2].preview, fingerprint(4, 2)->bitmap);
    EXPECT_EQ(state.CurrentRecordIDC, 3);
    EXPECT_EQ(state.CurrentFGP1, 11);
    EXPECT_EQ(state.CurrentIMP, 2);
    EXPECT_EQ(state.CurrentHLL, 392);
    EXPECT_EQ(state.CurrentVLL, 1000);
    EXPECT_EQ(state.CurrentGCA, 1);
}

TEST_F(FingerprintMenuTest, CopyPutsThePictureOnTheClipboard)
{
    auto window = openSlaps();
    QGuiApplication::clipboard()->clear();
    openMenu(*window, 4, 12);
    window->MenuCopyType4Click();
    // Slot 12 holds list index 1, so its picture is the one expected on the clipboard.
    EXPECT_EQ(rgb(QGuiApplication::clipboard()->image()), rgb(fingerprint(4, 1)->bitmap));
}

TEST_F(FingerprintMenuTest, SaveAsWsqWritesTheStoredBytes)
{
    auto window = openSlaps();
    openMenu(*window, 4, 13);
    // The chosen name ends in .png, yet the save writes print.wsq and no .png file.
    files.answers = {window_support::FileChoice{tempFile("print.png"), 1}};
    ASSERT_TRUE(window->MenuSaveAsWSQType4Click());
    EXPECT_EQ(files.asked.back().filters, QStringList{QStringLiteral("FBI Wavelet Scalar Quantization (*.wsq)")});
    EXPECT_FALSE(QFile::exists(tempFile("print.png")));
    const QByteArray written = fileBytes(tempFile("print.wsq"));
    // imageBytes holds the record's stored WSQ stream; the written file must match it byte for
    // byte.
    const auto stored = fingerprint(4, 3)->imageBytes();
    ASSERT_EQ(written.size(), static_cast<qsizetype>(stored.size()));
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), reinterpret_cast<const std::uint8_t*>(written.constData())));
    // The bytes lie in the transaction file itself, exactly.
    EXPECT_TRUE(fileBytes(testFile("type-4-slaps.an2")).contains(written));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FingerprintMenuTest, SaveAsWsqRefusesOtherCompressions)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-3.an2")));  // GCA 0
    openMenu(*window, 3, 2);
    files.answers = {window_support::FileChoice{tempFile("raw.wsq"), 1}};
    // The save is refused before anything is written: one message, and no file.
    EXPECT_FALSE(window->MenuSaveAsWSQType4Click());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Cannot save as WSQ file. Original image is not in WSQ format."));
    EXPECT_FALSE(QFile::exists(tempFile("raw.wsq")));
}

TEST_F(FingerprintMenuTest, SaveAsBmpReloadsToTheSlotPicture)
{
    auto window = openSlaps();
    openMenu(*window, 4, 11);
    // No extension is given, so .bmp is added to the name.
    files.answers = {window_support::FileChoice{tempFile("finger"), 1}};
    ASSERT_TRUE(window->MenuSaveAsBMPType4Click());
    EXPECT_EQ(files.asked.back().filters, QStringList{QStringLiteral("Windows bitmaps (*.bmp)")});
    QImage reloaded;
    ASSERT_TRUE(reloaded.load(tempFile("finger.bmp"), "BMP"));
    EXPECT_EQ(rgb(reloaded), rgb(slot(*window, 4, 11)->picture()));
    // ISR 0 of a Type-4 record: 19.69 pixels/mm, which the bitmap keeps as pixels per metre.
    EXPECT_EQ(reloaded.dotsPerMeterX(), 19690);
    EXPECT_EQ(reloaded.dotsPerMeterY(), 19690);
}

TEST_F(FingerprintMenuTest, OverwriteIsAskedForTheFinalNameAndFailuresAreReported)
{
    auto window = openSlaps();
    openMenu(*window, 4, 11);
    {
        QFile existing(tempFile("finger.bmp"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
    }
    // "finger.png" becomes "finger.bmp", which exists: the question names it; No keeps it.
    files.answers = {window_support::FileChoice{tempFile("finger.png"), 1}};
    // The queued answer No is given to the overwrite question.
    messages.answers = {QMessageBox::No};
    EXPECT_FALSE(window->MenuSaveAsBMPType4Click());
    ASSERT_EQ(messages.shown.size(), 1u);
    // The question names only the final file name, not the full path, with its two lines joined by
    // \r\n.
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("finger.bmp already exists.\r\nDo you want to replace it?"));
    EXPECT_EQ(fileBytes(tempFile("finger.bmp")), QByteArray("keep"));

    // A folder that does not exist: each save says it failed.
    messages.shown.clear();
    files.answers = {window_support::FileChoice{tempFile("missing/finger.bmp"), 1}};
    EXPECT_FALSE(window->MenuSaveAsBMPType4Click());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Error: the picture could not be saved as "))) << messages.shown[0].text.toStdString();
    files.answers = {window_support::FileChoice{tempFile("missing/print.wsq"), 1}};
    EXPECT_FALSE(window->MenuSaveAsWSQType4Click());
    ASSERT_EQ(messages.shown.size(), 2u);
    // The WSQ save reports its failure with its own text, not the BMP one.
    EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("String could not be written. Details: OpenError: ")))
        << messages.shown[1].text.toStdString();
}

// A file cut inside one of its prints (the four-print file cut 120,000 bytes in, inside the second
// print, IDC 2, on slot 12): the slot shows the cut-off mark under the print's label; the print's
// slot saves, its copy to the clipboard and its hand-over to the viewer are refused with the message
// the batch export gives it, before a name is asked, and nothing is written or copied. The menu is
// used as a user uses it: opened on the slot, its item clicked. With QUORSTEL_SHOT_DIR set the
// window is also saved for a person to look at.
TEST_F(FingerprintMenuTest, ACutPrintIsNotSavedOrHandedOver)
{
    QByteArray bytes = fileBytes(testFile("type-4-slaps.an2"));
    // Cut to its first 120,000 bytes.
    bytes.truncate(120000);
    {
        QFile cut(tempFile("cut.an2"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        ASSERT_EQ(cut.write(bytes), bytes.size());
    }
    auto window = makeWindow();
    window->FileOpen1Accept(tempFile("cut.an2"));
    // Two Type-4 records are left after the cut.
    ASSERT_EQ(record_library::getRecordCount(4), 2);
    window->show();
    window->pageControl()->setCurrentWidget(window->page(4));
    window->page(4)->comboBox()->setCurrentIndex(1);
    const QString refused = QStringLiteral("Error: Type-4 record, IDC = 2, is cut off by the end of the NIST file "
                                           "(15475 of its 27783 bytes are there); not exported.");

    // The slot: neither blank nor "Empty", but the mark at full size; its label still names the print.
    EXPECT_EQ(window->FingerPositionRecords(4)[12], 1);
    // The cut-off mark is a bitmap of its own, different from the empty one.
    EXPECT_EQ(slot(*window, 4, 12)->picture(), window->CutOffFingerBitmap(4));
    EXPECT_NE(window->CutOffFingerBitmap(4), window->EmptyFingerBitmap(4));
    EXPECT_EQ(slot(*window, 4, 12)->size(), QSize(100, 100));
    EXPECT_EQ(labelText(*window, 4, 12), QStringLiteral("Plain left thumb\nNonlive-scan plain\n412x1000"));
    // The whole print before the cut is still drawn on slot 14.
    EXPECT_LT(test_support::shownPictureDistance(*slot(*window, 4, 14), fingerprint(4, 0)->bitmap), 4.0);
    QCoreApplication::processEvents();
    test_support::saveShot(*window, QStringLiteral("cut-slot.png"));

    // Before each action a 7 x 7 blue image is put on the clipboard, and afterwards it must still
    // be there.
    const QImage onClipboard(7, 7, QImage::Format_RGB888);
    for (const char* item : {"MenuSaveAsWSQType4", "MenuSaveAsBMPType4", "MenuCopyType4"}) {
        SCOPED_TRACE(item);
        QImage marker = onClipboard;
        marker.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(marker);
        messages.shown.clear();
        files.asked.clear();
        files.answers = {window_support::FileChoice{tempFile("print.wsq"), 1}};
        // A mouse context-menu event, with the global point taken by mapToGlobal, as a right click
        // sends it.
        QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), slot(*window, 4, 12)->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(slot(*window, 4, 12), &press);
        QMenu* menu = window->fingerprintPopupMenu();
        ASSERT_TRUE(menu->isVisible());
        ASSERT_EQ(window->SelectedFingerRecord(), 1);
        // findChild is tried first. The menu's actions need not be its children, so the code then
        // scans actions() by object name.
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(item));
        if (!action)
            for (QAction* candidate : menu->actions())
                if (candidate->objectName() == QLatin1String(item))
                    action = candidate;
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isVisible());
        // The click lands at the centre of the item's rectangle, as a user's click would.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QCoreApplication::processEvents();
        menu->hide();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, refused);
        // The refusal comes before the file dialog, so no name was asked for.
        EXPECT_TRUE(files.asked.empty());
        EXPECT_FALSE(QFile::exists(tempFile("print.wsq")));
        EXPECT_FALSE(QFile::exists(tempFile("print.bmp")));
        EXPECT_EQ(rgb(QGuiApplication::clipboard()->image()), marker);
    }

    // A click on the slot: the viewer gets nothing.
    messages.shown.clear();
    // A left click on the slot gives the viewer nothing and shows the same refusal.
    QTest::mouseClick(slot(*window, 4, 12), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(links.viewer.empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, refused);

    // The whole print before it still saves.
    messages.shown.clear();
    files.answers = {window_support::FileChoice{tempFile("whole.wsq"), 1}};
    // Slot 14 holds list index 0, the whole print ahead of the cut one.
    openMenu(*window, 4, 14);
    ASSERT_EQ(window->SelectedFingerRecord(), 0);
    EXPECT_TRUE(window->MenuSaveAsWSQType4Click());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(fileBytes(tempFile("whole.wsq")).size(), 104277 - 18);
}

// --- as the user sees it ----------------------------------------------------------------------------

// A ten-print card in both hands views: each slot shows its own print, the labels only in mode 1.
// With QUORSTEL_SHOT_DIR set the window is also saved for a person to look at.
TEST_F(FingerprintPagesTest, HandsViewsShowEachPrintInItsSlot)
{
    auto window = makeWindow();
    buildTenPrintCard(*window);
    window->show();
    window->pageControl()->setCurrentWidget(window->page(4));
    // Both hands-view modes, with labels only in mode 1.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        window->page(4)->comboBox()->setCurrentIndex(mode);
        window->ViewModeComboChange(4);
        for (int k : {1, 7, 14}) {
            const QImage& print = fingerprint(4, k - 1)->bitmap;
            // k % 14 is the list index of the next slot's print, and for slot 14 it wraps to index
            // 0. With the card's file cycle, none of the pairs checked shares a picture, so a
            // distance above 8 separates them.
            EXPECT_LT(test_support::shownPictureDistance(*slot(*window, 4, k), print), 4.0) << k;
            EXPECT_GT(test_support::shownPictureDistance(*slot(*window, 4, k), fingerprint(4, k % 14)->bitmap), 8.0) << k;
            EXPECT_EQ(hands(*window, 4)->fingerLabel(k)->isVisible(), mode == 1) << k;
        }
        QCoreApplication::processEvents();
        test_support::saveShot(*window, QStringLiteral("tenprint-mode%1.png").arg(mode));
    }
}

// A main window of 640 x 480: the hands view scrolls in its own box above the view-mode combo, so
// every slot can be brought into sight (as the scroll bars do) with its centre inside the window,
// and the combo lies over no slot. With QUORSTEL_SHOT_DIR set the window is also saved for a person
// to look at.
TEST_F(FingerprintPagesTest, SmallWindowKeepsEverySlotReachableAndUncovered)
{
    auto window = makeWindow();
    buildTenPrintCard(*window);
    window->show();
    // Resized after show, so the shown window gets the small size.
    window->resize(640, 480);
    main_window::RecordPage* page = window->page(4);
    window->pageControl()->setCurrentWidget(page);
    QCoreApplication::processEvents();
    // Stops here if the window did not keep the requested size.
    ASSERT_EQ(window->size(), QSize(640, 480));
    QScrollArea* area = page->handsArea();
    // A widget's rectangle in the main window's coordinates, mapped through its parents.
    const auto inWindow = [&window](const QWidget* widget) {
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    };
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        page->comboBox()->setCurrentIndex(mode);
        QCoreApplication::processEvents();
        ASSERT_TRUE(area->isVisible());
        ASSERT_TRUE(page->comboBox()->isVisible());
        const QRect combo = inWindow(page->comboBox());
        EXPECT_TRUE(window->rect().contains(combo));
        for (int k = 1; k <= 14; ++k) {
            SCOPED_TRACE(k);
            FingerSlot* fingerSlot = slot(*window, 4, k);
            // Zero margins: the slot is scrolled only just into sight.
            area->ensureWidgetVisible(fingerSlot, 0, 0);
            QCoreApplication::processEvents();
            const QRect viewport = inWindow(area->viewport());
            // The part of the slot that the viewport shows; the combo may lie over none of it.
            const QRect shown = inWindow(fingerSlot) & viewport;
            EXPECT_TRUE(viewport.contains(inWindow(fingerSlot).center()));
            EXPECT_TRUE(window->rect().contains(viewport));
            EXPECT_FALSE(combo.intersects(shown));
        }
    }
    area->ensureWidgetVisible(slot(*window, 4, 5), 0, 0);
    QCoreApplication::processEvents();
    test_support::saveShot(*window, QStringLiteral("hands-640x480.png"));

    // At the window's own size the whole hands view shows without scrolling.
    window->resize(792, 686);
    QCoreApplication::processEvents();
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
}

}  // namespace
