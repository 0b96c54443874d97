// The fingerprint header dialog: its lists, what it shows for a record, what OK writes (compared
// with the bytes the record setters give), inserts into an empty finger slot, and refusals that
// leave the transaction byte for byte as it was.
#include "dialogs_fixture.h"
#include "support/shown_picture.h"

#include "dialogs/fingerprint_header_choices.h"
#include "dialogs/insert_type_4_record_form.h"
#include "main_window/hands_view.h"

#include "record_library/model/new_transaction.h"
#include "record_library/model/parser.h"

#include <QLabel>
#include <QMenu>

namespace {

using dialogs::Type4RecordForm;

TEST(FingerprintHeaderChoices, ListsCaptionsAndSizes)
{
    const auto imp = dialogs::impressionTypeItems();
    // The impression list has 25 items, starts at code 0 and ends at code 29, so its codes are not
    // a plain run of 0 to 24.
    ASSERT_EQ(imp.size(), 25u);
    EXPECT_EQ(imp.front().text, QStringLiteral("Live-scan plain (Code = 0)"));
    EXPECT_EQ(imp.back().code, 29);
    EXPECT_EQ(dialogs::fingerPositionItems(false).size(), 16u);
    // The list for the second and later finger positions is the 16 positions of the first plus one
    // item, "Empty (Code = 255)", placed last.
    const auto fgp2 = dialogs::fingerPositionItems(true);
    ASSERT_EQ(fgp2.size(), 17u);
    EXPECT_EQ(fgp2.back().text, QStringLiteral("Empty (Code = 255)"));
    // With true the compression list ends in the Group 4 item of code 1; with false it has seven
    // items.
    EXPECT_EQ(dialogs::compressionItems(true).back().text,
              QStringLiteral("Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4) (Code = 1)"));
    EXPECT_EQ(dialogs::compressionItems(false).size(), 7u);
    EXPECT_EQ(dialogs::unlistedItem(9).text, QStringLiteral("Unlisted (Code = 9)"));
    EXPECT_EQ(dialogs::headerDialogCaption(5), QStringLiteral("Type-5 low-resolution binary fingerprint image"));

    struct FileCase { const char* name; int gca; };
    // The code is taken from the extension, whatever its case ("a.WSQ" gives 1): JPEG 2, JPEG 2000
    // 4, PNG 6, and 0 for raw data or a name without an extension.
    for (const FileCase& c : {FileCase{"a.WSQ", 1}, FileCase{"a.jpg", 2}, FileCase{"a.jpeg", 2}, FileCase{"a.jp2", 4},
                              FileCase{"a.png", 6}, FileCase{"a.raw", 0}, FileCase{"a", 0}})
        EXPECT_EQ(dialogs::compressionOfFile(QString::fromLatin1(c.name)), c.gca) << c.name;

    struct SizeCase { QSize picture, box; };
    // The long side becomes 310 and the short side keeps the aspect: 1000 x 400 gives 400 * 310 /
    // 1000 = 124, and 1240 x 500 gives 500 * 310 / 1240 = 125. An empty picture gives an empty
    // box.
    for (const SizeCase& c : {SizeCase{{1000, 400}, {310, 124}}, SizeCase{{400, 1000}, {124, 310}},
                              SizeCase{{500, 500}, {310, 310}}, SizeCase{{0, 0}, {}}, SizeCase{{1240, 500}, {310, 125}}})
        EXPECT_EQ(dialogs::headerPreviewSize(c.picture), c.box);

    // The room beside the fields with their lists whole.
    struct SideCase { int whole, side; };
    // The side is the room clamped to 64 to 310: 900 gives 310, 250 stays 250, and 20 and -400
    // both give 64.
    for (const SideCase& c : {SideCase{900, 310}, SideCase{310, 310}, SideCase{250, 250}, SideCase{150, 150},
                              SideCase{64, 64}, SideCase{20, 64}, SideCase{-400, 64}})
        EXPECT_EQ(dialogs::headerPreviewSide(c.whole), c.side) << c.whole;

    struct RawCase { int w, h; bool refused; };
    // Each side must be 1 to 65535; zero, negative or 65536 on either side gives a refusal text.
    for (const RawCase& c : {RawCase{0, 10, true}, RawCase{10, 0, true}, RawCase{1, 1, false},
                             RawCase{65535, 65535, false}, RawCase{65536, 10, true}, RawCase{-1, 10, true}})
        EXPECT_EQ(dialogs::rawSizeRefusal(c.w, c.h).has_value(), c.refused) << c.w << " x " << c.h;
}

class HeaderDialogTest : public DialogsTest {
public:
    // The dialog belongs to the editing object and is reused, so each script sees whatever an
    // earlier script left in it.
    Type4RecordForm& headerDialog() { return editing->fingerprintHeaderDialog(); }
    static QComboBox* list(QWidget& dialog, const char* name) { return child<QComboBox>(dialog, name); }
    // The code stored in the selected item's data, read through the dialog's own static helper
    // rather than from the caption.
    static int code(QWidget& dialog, const char* name) { return Type4RecordForm::selectedCode(list(dialog, name)); }
    // As the user picks the item of a code.
    static void chooseCode(QWidget& dialog, const char* name, int codeValue)
    {
        QComboBox* combo = list(dialog, name);
        // Items are found by their data, so the caption's wording does not matter; an unlisted
        // code gives -1.
        const int index = combo->findData(codeValue);
        // ASSERT in a void helper returns only from the helper, so the script goes on after a
        // failure here.
        ASSERT_GE(index, 0) << name << " " << codeValue;
        choose(combo, index);
    }
    // The header dialog on the first Type-4 record, as a grid click on its IMP row opens it.
    void openOnFirstRecord(std::function<void(QDialog&)> script)
    {
        // The script is queued before the click, because the click runs the dialog modally and the
        // queued script drives it while it is open.
        scripts.push_back(std::move(script));
        // Field 3 is the IMP row, so the dialog opens with the IMP list focused.
        window->page(4)->setCurrentField(3);
        window->StringGridClick(4);
    }
    // The path of "fp-N.wsq" in the shared WSQ folder.
    QString wsq(int number) const { return shared("wsq", ("fp-" + std::to_string(number) + ".wsq").c_str()); }
};

TEST_F(HeaderDialogTest, ShowsTheRecordsHeader)
{
    loadShared("type-4-slaps.an2");
    openOnFirstRecord([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Type-4 high-resolution grayscale fingerprint image"));
        EXPECT_EQ(child<QLineEdit>(dialog, "IDC_Edit")->text(), QStringLiteral("1"));
        EXPECT_EQ(list(dialog, "IMPComboBox")->currentText(), QStringLiteral("Nonlive-scan plain (Code = 2)"));
        EXPECT_EQ(list(dialog, "FGP1ComboBox")->currentText(), QStringLiteral("Plain left four fingers (Code = 14)"));
        EXPECT_EQ(list(dialog, "FGP2ComboBox")->currentText(), QStringLiteral("Empty (Code = 255)"));
        // FGP2 is Empty, so none of the later finger positions can be chosen.
        for (const char* later : {"FGP3ComboBox", "FGP4ComboBox", "FGP5ComboBox", "FGP6ComboBox"})
            EXPECT_FALSE(list(dialog, later)->isEnabled()) << later;
        EXPECT_EQ(list(dialog, "ISRComboBox")->currentText(), QStringLiteral("Minimum scanning resolution (Code = 0)"));
        // Code 1 is WSQ, as compressionOfFile gives for a .wsq name.
        EXPECT_EQ(code(dialog, "GCAComboBox"), 1);
        // WSQ data: the compression and the size are the data's.
        EXPECT_FALSE(list(dialog, "GCAComboBox")->isEnabled());
        EXPECT_FALSE(child<QLineEdit>(dialog, "ImageWidthEdit")->isEnabled());
        // The width comes from the WSQ data and cannot be edited.
        EXPECT_EQ(child<QLineEdit>(dialog, "ImageWidthEdit")->text(), QStringLiteral("1608"));
        // Opened from the IMP row: the IMP list has the focus, whether or not the window is active.
        ASSERT_NE(dialog.focusWidget(), nullptr);
        EXPECT_EQ(dialog.focusWidget()->objectName(), QStringLiteral("IMPComboBox"));
        // The preview picture is the full decoded print; only the label showing it is scaled.
        EXPECT_EQ(static_cast<Type4RecordForm&>(dialog).previewPicture().size(), QSize(1608, 1000));
        // 310 pixels long where the screen has room; on a smaller one the lists' items come first.
        const QSize preview = child<QLabel>(dialog, "PreviewImage")->size();
        // The label's own width is used as the room, so this checks the aspect on any screen size.
        EXPECT_EQ(preview, dialogs::headerPreviewSize({1608, 1000}, preview.width()));
        // 64 is the smallest side headerPreviewSide ever gives.
        EXPECT_GE(preview.width(), 64);

        // Finger position cascade.
        chooseCode(dialog, "FGP2ComboBox", 1);
        // A real position in FGP2 enables FGP3 only; each list opens the next one.
        EXPECT_TRUE(list(dialog, "FGP3ComboBox")->isEnabled());
        EXPECT_FALSE(list(dialog, "FGP4ComboBox")->isEnabled());
        chooseCode(dialog, "FGP3ComboBox", 7);
        // Setting FGP2 back to Empty resets FGP3 to 255 and disables it, even though 7 had been
        // chosen there.
        chooseCode(dialog, "FGP2ComboBox", 255);
        EXPECT_EQ(code(dialog, "FGP3ComboBox"), 255);
        EXPECT_FALSE(list(dialog, "FGP3ComboBox")->isEnabled());
        click(dialog, "CancelButton");
    });
    // Cancel ran one dialog and left the file unmodified.
    EXPECT_EQ(modalRuns, 1);
    EXPECT_EQ(window->FileModified(), 0);
}

TEST_F(HeaderDialogTest, BinaryRecordsOfferPackedAndGroup4)
{
    loadShared("type-5.an2");
    scripts.push_back([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Type-5 low-resolution binary fingerprint image"));
        QComboBox* gca = list(dialog, "GCAComboBox");
        ASSERT_EQ(gca->count(), 2);
        EXPECT_EQ(gca->itemText(0), QStringLiteral("Binary uncompressed (Code = 0)"));
        EXPECT_FALSE(gca->isEnabled());  // the stored data's; a new binary image lets the user say
        // Unlike WSQ data, a binary record's size can be edited.
        EXPECT_TRUE(child<QLineEdit>(dialog, "ImageWidthEdit")->isEnabled());
        click(dialog, "CancelButton");
    });
    window->page(5)->setCurrentField(8);
    window->StringGridClick(5);
    EXPECT_EQ(modalRuns, 1);
}

TEST_F(HeaderDialogTest, EditedHeaderEqualsTheSettersBytes)
{
    const QString original = shared("ansi", "type-4-slaps.an2");
    // What the record setters make of the same change.
    loadShared("type-4-slaps.an2");
    const std::vector<std::pair<QByteArray, QByteArray>> writes{
        {"IMP", "1"}, {"FGP1", "2"}, {"FGP2", "3"}, {"FGP3", "4"}, {"FGP4", "5"}, {"FGP5", "6"}, {"FGP6", "7"}, {"ISR", "1"}};
    // Field number -1 with a name writes the field by its name; 1 means the setter succeeded.
    for (const auto& [name, value] : writes)
        ASSERT_EQ(record_library::setRecordField(4, 1, -1, name, value), 1) << name.toStdString();
    const std::vector<std::uint8_t> expected = loadedBytes();

    // Loading again discards the setters' changes, so the dialog starts from the same bytes the
    // expected ones came from.
    loadShared("type-4-slaps.an2");
    openOnFirstRecord([](QDialog& dialog) {
        chooseCode(dialog, "IMPComboBox", 1);
        chooseCode(dialog, "FGP1ComboBox", 2);
        chooseCode(dialog, "FGP2ComboBox", 3);
        chooseCode(dialog, "FGP3ComboBox", 4);
        chooseCode(dialog, "FGP4ComboBox", 5);
        chooseCode(dialog, "FGP5ComboBox", 6);
        chooseCode(dialog, "FGP6ComboBox", 7);
        chooseCode(dialog, "ISRComboBox", 1);
        click(dialog, "OKButton");
    });
    EXPECT_EQ(loadedBytes(), expected);
    EXPECT_EQ(window->FileModified(), 1);
    // Saved, the file holds those bytes.
    ASSERT_EQ(record_library::saveNistFile(tempFile("edited.an2")), 1);
    const QByteArray saved = fileBytes(tempFile("edited.an2"));
    EXPECT_EQ(saved, QByteArray(reinterpret_cast<const char*>(expected.data()), static_cast<qsizetype>(expected.size())));
    // The edit really changed the file, so the comparison above is not between two unchanged
    // copies.
    EXPECT_NE(saved, fileBytes(original));
    // The hands view follows the new finger position: slot 2 shows the record, slot 14 is empty.
    EXPECT_EQ(window->FingerPositionRecords(4)[2], 0);
    EXPECT_EQ(window->FingerPositionRecords(4)[14], -1);
    // The finger label names the new position 2 and the new impression type 1.
    EXPECT_TRUE(window->page(4)->handsView()->fingerLabel(2)->text().startsWith(QStringLiteral("Right index finger\nLive-scan rolled")));
}

TEST_F(HeaderDialogTest, UnlistedCodesAreKeptAndOkWithoutChangeWritesNothing)
{
    loadShared("type-4-slaps.an2");
    // Field 3 is IMP; the setter writes a code that has no item in the list.
    ASSERT_EQ(record_library::setRecordField(4, 1, 3, {}, "9"), 1);  // IMP 9: in no list
    // The setter's change is not counted, so a later FileModified of 1 can come only from the
    // dialog.
    window->SetFileModified(0);
    const std::vector<std::uint8_t> before = loadedBytes();
    openOnFirstRecord([](QDialog& dialog) {
        EXPECT_EQ(list(dialog, "IMPComboBox")->currentText(), QStringLiteral("Unlisted (Code = 9)"));
        // OK returns true and closes the dialog even when nothing was changed, but writes nothing.
        EXPECT_TRUE(static_cast<Type4RecordForm&>(dialog).OKButtonClick());
    });
    EXPECT_EQ(loadedBytes(), before);
    EXPECT_EQ(window->FileModified(), 0);

    // Changing the ISR writes it and keeps IMP 9.
    openOnFirstRecord([](QDialog& dialog) {
        chooseCode(dialog, "ISRComboBox", 1);
        click(dialog, "OKButton");
    });
    // Field 5 is ISR; field 3 keeps the unlisted 9 although the IMP list was not touched.
    EXPECT_EQ(fieldValue(4, 1, 5), QByteArray("1"));
    EXPECT_EQ(fieldValue(4, 1, 3), QByteArray("9"));

    // The next record's list no longer offers the first one's unlisted code.
    window->page(4)->listBox()->setCurrentRow(1);
    scripts.push_back([](QDialog& dialog) {
        // The unlisted item is built for each record, so it is gone once the dialog shows a record
        // that holds a listed code.
        EXPECT_EQ(list(dialog, "IMPComboBox")->findText(QStringLiteral("Unlisted (Code = 9)")), -1);
        click(dialog, "CancelButton");
    });
    window->page(4)->setCurrentField(3);
    window->StringGridClick(4);
}

TEST_F(HeaderDialogTest, ReplacingTheImageAppliesTheDialogsHeader)
{
    loadShared("type-4-slaps.an2");
    files.answers = {window_support::FileChoice{wsq(2), 2}};
    openOnFirstRecord([](QDialog& dialog) {
        // IMP 3 is chosen before the new file; OK must apply both the header and the image.
        chooseCode(dialog, "IMPComboBox", 3);
        click(dialog, "OpenFileButton");
        EXPECT_EQ(code(dialog, "GCAComboBox"), 1);
        EXPECT_FALSE(list(dialog, "GCAComboBox")->isEnabled());
        click(dialog, "OKButton");
    });
    // The new WSQ file's bytes are stored unchanged.
    EXPECT_EQ(imageBytes(4, 1), fileBytes(wsq(2)));
    EXPECT_EQ(fieldValue(4, 1, 3), QByteArray("3"));
    // FGP1 keeps its old 14 because only IMP was changed.
    EXPECT_EQ(fieldValue(4, 1, -1, "FGP1"), QByteArray("14"));
    const QImage picture = static_cast<const record_library::FingerprintImageRecord*>(record_library::recordAt(4, 0))->bitmap;
    // Fields 6 and 7 follow the decoded size of the new print, not the old record's.
    EXPECT_EQ(fieldValue(4, 1, 6), QByteArray::number(picture.width()));
    EXPECT_EQ(fieldValue(4, 1, 7), QByteArray::number(picture.height()));
}

class InsertIntoEmptySlotTest : public HeaderDialogTest {
public:
    // A new transaction; Insert on the empty slot 7 of the Type-4 page opens the dialog.
    void insertAtSlotSeven(std::function<void(QDialog&)> script)
    {
        scripts.push_back(std::move(script));
        // The popup menu is opened at slot 7 and then hidden before its Type-4 item is taken, as a
        // user's pick would close it.
        window->FingerSlotPopup(4, 7, QPoint(1, 1));
        window->fingerprintPopupMenu()->hide();
        window->MenuEditType4Click();
    }
};

TEST_F(InsertIntoEmptySlotTest, WsqPrintBecomesANewRecordAtThatFinger)
{
    files.answers = {window_support::FileChoice{wsq(3), 2}};
    insertAtSlotSeven([](QDialog& dialog) {
        // A new record's defaults: FGP1 from the slot, IMP 0 and ISR 1.
        EXPECT_EQ(code(dialog, "FGP1ComboBox"), 7);
        EXPECT_EQ(code(dialog, "IMPComboBox"), 0);
        EXPECT_EQ(code(dialog, "ISRComboBox"), 1);
        click(dialog, "OpenFileButton");
        EXPECT_FALSE(static_cast<Type4RecordForm&>(dialog).previewPicture().isNull());
        click(dialog, "OKButton");
    });
    ASSERT_EQ(record_library::recordListCount(4), 1);
    // The IDC is read from the new record; -1 stands when it holds no integer.
    const int idc = record_library::integerOr(record_library::recordAt(4, 0)->idc, -1);
    EXPECT_EQ(fieldValue(4, idc, -1, "FGP1"), QByteArray("7"));
    EXPECT_EQ(fieldValue(4, idc, 3), QByteArray("0"));
    EXPECT_EQ(fieldValue(4, idc, 5), QByteArray("1"));
    // Field 8 is GCA, 1 for WSQ.
    EXPECT_EQ(fieldValue(4, idc, 8), QByteArray("1"));
    EXPECT_EQ(imageBytes(4, idc), fileBytes(wsq(3)));
    const QImage picture = static_cast<const record_library::FingerprintImageRecord*>(record_library::recordAt(4, 0))->bitmap;
    EXPECT_EQ(fieldValue(4, idc, 6), QByteArray::number(picture.width()));
    // Slot 7 now points to the page's only record, index 0.
    EXPECT_EQ(window->FingerPositionRecords(4)[7], 0);
    EXPECT_EQ(window->FileModified(), 1);
}

TEST_F(InsertIntoEmptySlotTest, RawGreyPrintTakesTheTypedSize)
{
    QByteArray raw(40 * 50, '\0');
    // 251 does not divide the row width of 40, so each row starts on a different value.
    for (int index = 0; index < raw.size(); ++index)
        raw[index] = static_cast<char>(index % 251);
    const QString rawFile = writeTemp("print.raw", raw);
    files.answers = {window_support::FileChoice{rawFile, 1}};
    const std::vector<std::uint8_t> before = loadedBytes();
    insertAtSlotSeven([&](QDialog& dialog) {
        click(dialog, "OpenFileButton");
        EXPECT_EQ(code(dialog, "GCAComboBox"), 0);
        // Raw data has no size of its own, so the width shows 0 until one is typed.
        EXPECT_EQ(child<QLineEdit>(dialog, "ImageWidthEdit")->text(), QStringLiteral("0"));
        // Without a size OK refuses and writes nothing.
        EXPECT_FALSE(static_cast<Type4RecordForm&>(dialog).OKButtonClick());
        const std::vector<QString> said = takeMessages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], QStringLiteral("Image width and height must be 1 to 65535 for uncompressed or binary image data."));
        EXPECT_EQ(loadedBytes(), before);
        typeInto(dialog, "ImageWidthEdit", QStringLiteral("40"));
        typeInto(dialog, "ImageHeightEdit", QStringLiteral("50"));
        click(dialog, "PreviewButton");
        // A second preview keeps what the user typed and chose.
        EXPECT_EQ(child<QLineEdit>(dialog, "ImageWidthEdit")->text(), QStringLiteral("40"));
        EXPECT_EQ(child<QLineEdit>(dialog, "ImageHeightEdit")->text(), QStringLiteral("50"));
        EXPECT_EQ(code(dialog, "GCAComboBox"), 0);
        const QImage preview = static_cast<Type4RecordForm&>(dialog).previewPicture();
        ASSERT_EQ(preview.size(), QSize(40, 50));
        // Pixel (3, 1) is byte 1 * 40 + 3 = 43, which holds 43 % 251 = 43.
        EXPECT_EQ(qGray(preview.pixel(3, 1)), (1 * 40 + 3) % 251);
        click(dialog, "OKButton");
    });
    // Any message left over, such as a refusal of the final OK, fails the test.
    for (const QString& text : takeMessages())
        ADD_FAILURE() << text.toStdString();
    ASSERT_EQ(record_library::recordListCount(4), 1);
    const int idc = record_library::integerOr(record_library::recordAt(4, 0)->idc, -1);
    EXPECT_EQ(fieldValue(4, idc, 6), QByteArray("40"));
    EXPECT_EQ(fieldValue(4, idc, 7), QByteArray("50"));
    EXPECT_EQ(fieldValue(4, idc, 8), QByteArray("0"));
    EXPECT_EQ(fieldValue(4, idc, -1, "FGP1"), QByteArray("7"));
    EXPECT_EQ(imageBytes(4, idc), raw);
}

// A cancelled Open shows the file chosen before as the dialog now describes it: the raw print with
// the size typed since; before any choice the picture the dialog came with stays.
TEST_F(InsertIntoEmptySlotTest, CancelledOpenShowsTheEarlierChoiceAgain)
{
    QByteArray raw(40 * 50, '\0');
    for (int index = 0; index < raw.size(); ++index)
        raw[index] = static_cast<char>(index % 251);
    const QString rawFile = writeTemp("print.raw", raw);
    // The file dialog answers three times in turn: cancelled, the raw print, cancelled again.
    files.answers = {std::nullopt, window_support::FileChoice{rawFile, 1}, std::nullopt};
    insertAtSlotSeven([&](QDialog& dialog) {
        auto& header = static_cast<Type4RecordForm&>(dialog);
        const QImage cameWith = header.previewPicture();
        click(dialog, "OpenFileButton");
        // A cancel before any file was chosen keeps the picture the dialog came with and leaves
        // the file name empty.
        EXPECT_EQ(header.previewPicture(), cameWith);
        EXPECT_TRUE(child<QLineEdit>(dialog, "FileNameEdit")->text().isEmpty());

        // The raw print is chosen, but with width and height still 0 it cannot be drawn, so the
        // preview is empty.
        click(dialog, "OpenFileButton");  // no size yet: nothing to show
        EXPECT_TRUE(header.previewPicture().isNull());
        typeInto(dialog, "ImageWidthEdit", QStringLiteral("40"));
        typeInto(dialog, "ImageHeightEdit", QStringLiteral("50"));
        // This Open is cancelled; the earlier raw file is shown again, now with the 40 x 50 typed
        // since.
        click(dialog, "OpenFileButton");
        EXPECT_EQ(child<QLineEdit>(dialog, "FileNameEdit")->text(), rawFile);
        const QImage preview = header.previewPicture();
        ASSERT_EQ(preview.size(), QSize(40, 50));
        EXPECT_EQ(qGray(preview.pixel(3, 1)), (1 * 40 + 3) % 251);
        dialog.reject();
    });
    for (const QString& text : takeMessages())
        ADD_FAILURE() << text.toStdString();
}

TEST_F(InsertIntoEmptySlotTest, RefusalsLeaveTheTransactionAsItWas)
{
    loadShared("type-4-slaps.an2");
    const std::vector<std::uint8_t> before = loadedBytes();
    // Text chosen under the WSQ answer, so its name says one thing and its bytes another.
    const QString badWsq = writeTemp("bad.wsq", QByteArray("not a wsq stream at all"));
    const QString raw = writeTemp("print.raw", QByteArray(100, '\x80'));
    struct Case {
        const char* name;
        // The case gets the fixture so it can queue its file answer just before its own Open
        // click.
        std::function<void(HeaderDialogTest&, QDialog&)> script;
    };
    const std::vector<Case> cases{
        {"insert without a file", [](HeaderDialogTest&, QDialog& dialog) { click(dialog, "OKButton"); }},
        {"raw data without a size",
         [&](HeaderDialogTest& t, QDialog& dialog) {
             t.files.answers = {window_support::FileChoice{raw, 1}};
             click(dialog, "OpenFileButton");
             click(dialog, "OKButton");
         }},
        {"raw data larger than a header holds",
         [&](HeaderDialogTest& t, QDialog& dialog) {
             t.files.answers = {window_support::FileChoice{raw, 1}};
             click(dialog, "OpenFileButton");
             // 70000 is beyond the 65535 a header field holds; the edit still takes it.
             typeInto(dialog, "ImageWidthEdit", QStringLiteral("70000"));
             typeInto(dialog, "ImageHeightEdit", QStringLiteral("1"));
             click(dialog, "OKButton");
         }},
        {"data that is not what its name says",
         [&](HeaderDialogTest& t, QDialog& dialog) {
             t.files.answers = {window_support::FileChoice{badWsq, 2}};
             click(dialog, "OpenFileButton");
             click(dialog, "OKButton");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a fresh dialog on the same loaded file, so one case's refusal cannot
        // hide another's.
        insertAtSlotSeven([&](QDialog& dialog) {
            c.script(*this, dialog);
            // A refused OK keeps the dialog open with what was chosen.
            EXPECT_TRUE(dialog.isVisible());  // still open for the user to put it right
        });
        EXPECT_FALSE(takeMessages().empty());
        EXPECT_EQ(loadedBytes(), before);
        EXPECT_EQ(window->FileModified(), 0);
        // The loaded file's four Type-4 records are still the only ones.
        EXPECT_EQ(record_library::recordListCount(4), 4);
    }
}

}  // namespace

namespace {

// The preview shows the selected record's own print as the user sees it, not another record's.
TEST_F(HeaderDialogTest, PreviewShowsTheSelectedRecordsPrint)
{
    loadShared("type-4-slaps.an2");
    // Row 3 is selected and the click shows it on the page, so the grid click opens the dialog on
    // the fourth record.
    window->page(4)->listBox()->setCurrentRow(3);
    window->ListBoxClick(4);
    auto print = [](int index) {
        return static_cast<const record_library::FingerprintImageRecord*>(record_library::recordAt(4, index))->bitmap;
    };
    openOnFirstRecord([&](QDialog& dialog) {
        auto* preview = child<QLabel>(dialog, "PreviewImage");
        // The shown picture must be close to record 3's print (below 4) and clearly unlike record
        // 0's (above 8), so a preview of the wrong record fails.
        EXPECT_LT(test_support::shownPictureDistance(*preview, print(3)), 4.0);
        EXPECT_GT(test_support::shownPictureDistance(*preview, print(0)), 8.0);
        test_support::saveShot(dialog, QStringLiteral("header-dialog.png"));
    });
}

}  // namespace
