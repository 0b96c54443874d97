// The insert-text dialog driven through its widgets from the grid clicks of the main window: plain
// fields, a new Type-2 record, subfields and items, dates and the fields of a tagged image record.
// Every change gives the bytes that record editing's setRecordField gives for it, and setting the
// old value back gives the old file.

#include "dialogs_fixture.h"

#include "dialogs/field_text.h"

#include <QCalendarWidget>
#include <QDateEdit>

namespace {

using Bytes = std::vector<std::uint8_t>;

class InsertTextDialogTest : public DialogsTest {
protected:
    QLineEdit* dataEdit() { return child<QLineEdit>(textDialog(), "TextFieldDataEdit"); }
    QListWidget* subfields() { return child<QListWidget>(textDialog(), "SubFieldListBox"); }
    QDateEdit* picker() { return child<QDateEdit>(textDialog(), "UpdateTxtRecordDateTimePicker"); }

    // Clicks the field's row in the type's grid; the dialog that opens runs the script.
    void clickField(int recordType, int fieldNumber, std::function<void(QDialog&)> script)
    {
        window->pageControl()->setCurrentWidget(window->page(recordType));
        window->page(recordType)->setCurrentField(fieldNumber);
        scripts.push_back(std::move(script));
        const int runs = modalRuns;
        window->StringGridClick(recordType);
        EXPECT_EQ(modalRuns, runs + 1) << "the dialog did not open";
    }
    // Replaces the edit's text and writes the field.
    void setThroughDialog(int recordType, int fieldNumber, const QString& text)
    {
        clickField(recordType, fieldNumber, [this, text](QDialog&) {
            dataEdit()->setText(text);
            click(textDialog(), "InsertTextRecordButton");
        });
    }
    // What setRecordField makes of `before` for the same change; the window's file is put back.
    Bytes expectedBySetter(const Bytes& before, int recordType, int idc, int field, const QByteArray& value)
    {
        const Bytes after = loadedBytes();
        EXPECT_EQ(record_library::loadNistBuffer(before), 1);
        record_library::setRecordField(recordType, idc, field, QByteArray(), value);
        Bytes expected = loadedBytes();
        EXPECT_EQ(record_library::loadNistBuffer(after), 1);
        window->ClearRecordViews();
        window->RefreshRecordPages();
        return expected;
    }
    int selectedIdc(int recordType) { return *main_window::idcNumber(window->page(recordType)->selectedIdcText()); }
};

// Plain fields of Type-1, a tagged image record and a new Type-2 record: the same bytes as the
// setter, and the old value set back gives the old file.
TEST_F(InsertTextDialogTest, SetsPlainFieldsLikeTheSetterAndBack)
{
    loadShared("type-10-branded-tattoo-mark.an2");
    struct Case {
        int recordType;
        int field;
        QString text;
    };
    const Case cases[] = {
        {1, 7, QStringLiteral("DAI-CHANGED")},
        {1, 9, QStringLiteral("a longer control number, with blanks")},
        {10, 3, QStringLiteral("SMT")},
        {10, 200, QStringLiteral("new field \u00e9")},  // inserted; written as UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const Bytes before = loadedBytes();
        const int idc = c.recordType == 1 ? -1 : selectedIdc(c.recordType);
        const QByteArray old = record_library::getFieldValue(c.recordType, idc, c.field, {}).value_or(QByteArray());
        setThroughDialog(c.recordType, c.field, c.text);
        EXPECT_TRUE(takeMessages().empty());
        EXPECT_FALSE(textDialog().isVisible());
        EXPECT_EQ(fieldValue(c.recordType, idc, c.field), c.text.toUtf8());
        EXPECT_EQ(loadedBytes(), expectedBySetter(before, c.recordType, idc, c.field, c.text.toUtf8()));
        EXPECT_EQ(window->FileModified(), 1);
        if (!old.isEmpty()) {
            setThroughDialog(c.recordType, c.field, QString::fromUtf8(old));
            EXPECT_EQ(loadedBytes(), before);
        }
    }
}

// A Type-2 field in a file without Type-2 records creates the record with that field.
TEST_F(InsertTextDialogTest, CreatesAType2RecordWithItsFirstField)
{
    const Bytes before = loadedBytes();
    auto& state = window->editingState();
    state.CurrentRecordType = 2;
    state.CurrentRecordIDC = 0;
    state.CurrentFieldValue.clear();
    state.RecordHasDateField = 0;
    main_window::TextFieldEditRequest request;
    request.fieldList = QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                    QStringLiteral("5")};
    request.selectedFieldIndex = 4;
    scripts.push_back([this](QDialog&) {
        QTest::keyClicks(dataEdit(), QStringLiteral("first"));
        click(textDialog(), "InsertTextRecordButton");
    });
    editing->ShowInsertTextDialog(request);
    ASSERT_EQ(record_library::getRecordCount(2), 1);
    const int idc = record_library::getRecordIdc(2, 1);
    EXPECT_EQ(fieldValue(2, idc, 5), QByteArray("first"));
    EXPECT_EQ(activeType(), 2);
    EXPECT_EQ(selectedIdc(2), idc);
    EXPECT_EQ(loadedBytes(), expectedBySetter(before, 2, 0, 5, "first"));
}

// A value of subfields and items: listed, added to, replaced in and deleted from; the result is
// written joined by RS with its US items untouched.
TEST_F(InsertTextDialogTest, EditsSubfieldsAndKeepsTheirItems)
{
    loadShared("type-14-tip-eji-wsq.an2");
    // 1.003 lists the records: 1 US 6 RS 2 US 00 RS 14 US 01 ...; it may not be edited, so take a
    // copy of that value into a field that may.
    const QByteArray content = fieldValue(1, -1, 3);
    const QByteArray start = "A" "\x1f" "a2" "\x1e" "B" "\x1e" "C";
    ASSERT_EQ(record_library::setRecordField(14, 1, 200, {}, start), 1);
    window->ClearRecordViews();
    window->RefreshRecordPages();
    const Bytes before = loadedBytes();

    clickField(14, 200, [this](QDialog&) {
        ASSERT_TRUE(subfields()->isVisible());
        ASSERT_EQ(subfields()->count(), 3);
        EXPECT_EQ(subfields()->item(1)->text(), QStringLiteral("Subfield #2: B"));
        EXPECT_TRUE(dataEdit()->text().isEmpty());
        // Replace and Delete need a line.
        EXPECT_FALSE(child<QPushButton>(textDialog(), "ReplaceSubFieldButton")->isVisible());
        dataEdit()->setText(QStringLiteral("D"));
        click(textDialog(), "AddSubFieldButton");
        subfields()->setCurrentRow(1);
        textDialog().SubFieldListBoxClick();
        EXPECT_EQ(dataEdit()->text(), QStringLiteral("B"));
        dataEdit()->setText(QStringLiteral("X"));
        click(textDialog(), "ReplaceSubFieldButton");
        subfields()->setCurrentRow(2);
        textDialog().SubFieldListBoxClick();
        click(textDialog(), "DeleteSubfieldButton");
        EXPECT_EQ(subfields()->count(), 3);
        EXPECT_EQ(subfields()->item(2)->text(), QStringLiteral("Subfield #3: D"));
        EXPECT_EQ(subfields()->currentRow(), 1);
        click(textDialog(), "InsertTextRecordButton");
    });
    const QByteArray written = "A" "\x1f" "a2" "\x1e" "X" "\x1e" "D";
    EXPECT_EQ(fieldValue(14, 1, 200), written);
    EXPECT_EQ(loadedBytes(), expectedBySetter(before, 14, 1, 200, written));
    EXPECT_EQ(fieldValue(1, -1, 3), content);

    // Unchanged subfields go back as they were.
    clickField(14, 200, [this](QDialog&) { click(textDialog(), "InsertTextRecordButton"); });
    EXPECT_EQ(fieldValue(14, 1, 200), written);
    // Deleting every subfield leaves Replace and Delete disabled.
    clickField(14, 200, [this](QDialog&) {
        for (int row = 2; row >= 0; --row) {
            subfields()->setCurrentRow(row);
            textDialog().SubFieldListBoxClick();
            click(textDialog(), "DeleteSubfieldButton");
        }
        EXPECT_FALSE(child<QPushButton>(textDialog(), "DeleteSubfieldButton")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(textDialog(), "ReplaceSubFieldButton")->isEnabled());
        textDialog().reject();
    });
}

// The date picker stands in for field 5 when it holds a valid YYYYMMDD date (or nothing), and Insert writes
// the picker's date without waiting for it to lose the focus.
TEST_F(InsertTextDialogTest, EditsDatesThroughThePicker)
{
    loadShared("type-10-branded-tattoo-mark.an2");
    ASSERT_EQ(record_library::setRecordField(1, -1, 5, {}, "20230115"), 1);
    window->ClearRecordViews();
    window->RefreshRecordPages();
    const Bytes before = loadedBytes();
    clickField(1, 5, [this](QDialog&) {
        EXPECT_TRUE(textDialog().isDateMode());
        EXPECT_TRUE(picker()->isVisible());
        EXPECT_FALSE(dataEdit()->isVisible());
        EXPECT_EQ(picker()->date(), QDate(2023, 1, 15));
        picker()->setDate(QDate(2024, 3, 5));
        click(textDialog(), "InsertTextRecordButton");
    });
    EXPECT_EQ(fieldValue(1, -1, 5), QByteArray("20240305"));
    EXPECT_EQ(loadedBytes(), expectedBySetter(before, 1, -1, 5, "20240305"));

    // Not a valid date: the edit shows it as it is.
    const int idc = selectedIdc(10);
    for (const char* value : {"2023-1-5", "20230230", "2023011", "17520930"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(record_library::setRecordField(10, idc, 5, {}, value), 1);
        window->ClearRecordViews();
        window->RefreshRecordPages();
        window->SelectInsertedRecord(10, idc);
        clickField(10, 5, [this, value](QDialog&) {
            EXPECT_FALSE(textDialog().isDateMode());
            EXPECT_FALSE(picker()->isVisible());
            EXPECT_EQ(dataEdit()->text(), QString::fromLatin1(value));
            textDialog().reject();
        });
    }
}

// An empty date field gets the picker too, starting at today, also after another date was shown:
// Insert writes nothing until a date is chosen, by a change or by a pick in the calendar, even of
// the date the picker shows.
TEST_F(InsertTextDialogTest, OffersThePickerForAnEmptyDateField)
{
    const QDate dayBefore = QDate::currentDate();
    const auto isToday = [dayBefore](const QDate& date) { return date >= dayBefore && date <= QDate::currentDate(); };
    loadShared("type-10-branded-tattoo-mark.an2");
    const int idc = selectedIdc(10);
    ASSERT_EQ(record_library::setRecordField(10, idc, 5, {}, ""), 1);
    window->ClearRecordViews();
    window->RefreshRecordPages();
    window->SelectInsertedRecord(10, idc);
    ASSERT_EQ(fieldValue(10, idc, 5), QByteArray());
    const Bytes before = loadedBytes();
    clickField(10, 5, [this, isToday](QDialog& dialog) {
        EXPECT_TRUE(textDialog().isDateMode());
        EXPECT_TRUE(picker()->isVisible());
        EXPECT_FALSE(dataEdit()->isVisible());
        EXPECT_TRUE(isToday(picker()->date())) << picker()->date().toString(Qt::ISODate).toStdString();
        textDialog().UpdateTxtRecordDateTimePickerExit();  // leaving the picker chooses nothing
        click(textDialog(), "InsertTextRecordButton");
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(loadedBytes(), before);
    EXPECT_EQ(window->FileModified(), 0);

    clickField(10, 5, [this](QDialog&) {
        picker()->setDate(QDate(2024, 3, 5));
        click(textDialog(), "InsertTextRecordButton");
    });
    EXPECT_EQ(fieldValue(10, idc, 5), QByteArray("20240305"));

    ASSERT_EQ(record_library::setRecordField(10, idc, 5, {}, ""), 1);
    window->ClearRecordViews();
    window->RefreshRecordPages();
    window->SelectInsertedRecord(10, idc);
    QDate picked;
    clickField(10, 5, [&](QDialog&) {
        picked = picker()->date();
        EXPECT_TRUE(isToday(picked)) << picked.toString(Qt::ISODate).toStdString();
        emit picker()->calendarWidget()->clicked(picked);
        click(textDialog(), "InsertTextRecordButton");
    });
    EXPECT_EQ(fieldValue(10, idc, 5), dialogs::dateFieldValue(picked));
}

// Locked fields, values the library refuses, over-long subfields and values that do not change the
// file: the bytes stay, one message at most, the modified mark only for real changes.
TEST_F(InsertTextDialogTest, RefusalsAndNonChangesLeaveTheFileAndTheMark)
{
    loadShared("type-10-branded-tattoo-mark.an2");
    const Bytes before = loadedBytes();
    const QString title = window->windowTitle();
    const int idc = selectedIdc(10);

    // LEN, the IDC and the Type-1 CNT cannot be edited.
    for (const auto& [type, field] : {std::pair{10, 1}, std::pair{10, 2}, std::pair{1, 3}, std::pair{1, 1}}) {
        clickField(type, field, [this](QDialog&) {
            EXPECT_FALSE(dataEdit()->isEnabled());
            EXPECT_FALSE(child<QPushButton>(textDialog(), "InsertTextRecordButton")->isEnabled());
            EXPECT_FALSE(child<QPushButton>(textDialog(), "AddSubFieldButton")->isEnabled());
            EXPECT_FALSE(textDialog().InsertTextRecordButtonClick());
            textDialog().reject();
        });
    }
    // A group separator would split the record: the library refuses.
    clickField(10, 3, [this](QDialog&) {
        dataEdit()->setText(QStringLiteral("FACE\x1d"));
        click(textDialog(), "InsertTextRecordButton");
        EXPECT_TRUE(textDialog().isVisible());
        EXPECT_EQ(dataEdit()->text(), QStringLiteral("FACE\x1d"));
        textDialog().reject();
    });
    EXPECT_EQ(takeMessages().size(), 1u);
    // A subfield above 1 MiB is refused by the dialog, with no cut.
    clickField(10, 3, [this](QDialog&) {
        const QString huge(dialogs::kMaxSubfieldBytes + 1, u'x');
        dataEdit()->setText(huge);
        EXPECT_EQ(dataEdit()->text().size(), huge.size());
        click(textDialog(), "AddSubFieldButton");
        EXPECT_EQ(subfields()->count(), 0);
        EXPECT_FALSE(textDialog().InsertTextRecordButtonClick());
        textDialog().reject();
    });
    EXPECT_EQ(takeMessages().size(), 2u);
    // The same value again changes nothing.
    clickField(10, 3, [this](QDialog&) { click(textDialog(), "InsertTextRecordButton"); });
    EXPECT_TRUE(takeMessages().empty());
    EXPECT_EQ(loadedBytes(), before);
    EXPECT_EQ(window->FileModified(), 0);
    EXPECT_EQ(window->windowTitle(), title);
    (void)idc;
}

// The fields a tagged record's picture is described by (width, height, bits per pixel, compression)
// take only what its reader takes: an empty or non-numeric size, a size of 0 and a compression name
// its decoder does not know are refused in the dialog with a message naming the field, the dialog
// stays open with the text, and the file is unchanged byte for byte. Other fields stay free text.
TEST_F(InsertTextDialogTest, RefusesPictureFieldsItsReaderCannotTake)
{
    const QString size = QStringLiteral("must be a whole number from 1 to 9999999999, as it describes the "
                                        "record's picture; the field was not changed.");
    const QString names = QStringLiteral("must be one of NONE, WSQ20, JPEGB, JPEGL, JP2, JP2L, PNG, as it "
                                         "describes the record's picture; the field was not changed.");
    struct Case {
        const char* file;
        int recordType;
        int field;
        QString value;
        QString message;
    };
    const Case cases[] = {
        {"type-14-tip-eji-wsq.an2", 14, 7, QString(), "Error: Type-14 record field 7 (VLL) " + size},
        {"type-14-tip-eji-wsq.an2", 14, 6, "abc", "Error: Type-14 record field 6 (HLL) " + size},
        {"type-14-tip-eji-wsq.an2", 14, 6, "0", "Error: Type-14 record field 6 (HLL) " + size},
        {"type-14-tip-eji-wsq.an2", 14, 7, "800 ", "Error: Type-14 record field 7 (VLL) " + size},
        {"type-14-tip-eji-wsq.an2", 14, 12, "eight", "Error: Type-14 record field 12 (BPX) " + size},
        {"type-14-tip-eji-wsq.an2", 14, 11, "WSQ", "Error: Type-14 record field 11 (CGA) " + names},
        {"type-10-branded-tattoo-mark.an2", 10, 7, "", "Error: Type-10 record field 7 (VLL) " + size},
        {"type-10-branded-tattoo-mark.an2", 10, 11, "jpegb", "Error: Type-10 record field 11 (CGA) " + names},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " for \"" + c.value.toStdString() + "\"");
        loadShared(c.file);
        const Bytes before = loadedBytes();
        clickField(c.recordType, c.field, [this, &c](QDialog&) {
            dataEdit()->setText(c.value);
            click(textDialog(), "InsertTextRecordButton");
            EXPECT_TRUE(textDialog().isVisible());
            EXPECT_EQ(dataEdit()->text(), c.value);
            textDialog().reject();
        });
        EXPECT_EQ(takeMessages(), std::vector<QString>{c.message});
        EXPECT_EQ(loadedBytes(), before);
        EXPECT_EQ(window->FileModified(), 0);
    }

    // What the reader takes goes in, as do other fields' values of any kind.
    loadShared("type-14-tip-eji-wsq.an2");
    const int idc = selectedIdc(14);
    for (const auto& [field, value] : {std::pair{6, "812"}, std::pair{12, "8"}, std::pair{11, "WSQ20"},
                                       std::pair{20, "abc"}}) {
        setThroughDialog(14, field, QString::fromLatin1(value));
        EXPECT_EQ(fieldValue(14, idc, field), QByteArray(value)) << field;
    }
    EXPECT_TRUE(takeMessages().empty());
}

// Bytes that are not UTF-8 go back unchanged unless the user edits them; an edit keeps them as
// Latin-1 text.
TEST_F(InsertTextDialogTest, KeepsBytesThatAreNotUtf8)
{
    loadShared("type-10-branded-tattoo-mark.an2");
    const int idc = selectedIdc(10);
    const QByteArray latin1 = "Stra\xdf" "e" "\x1e" "caf\xe9";
    ASSERT_EQ(record_library::setRecordField(10, idc, 200, {}, latin1), 1);
    window->ClearRecordViews();
    window->RefreshRecordPages();
    window->SelectInsertedRecord(10, idc);
    const Bytes before = loadedBytes();
    clickField(10, 200, [this](QDialog&) {
        ASSERT_EQ(subfields()->count(), 2);
        EXPECT_EQ(subfields()->item(0)->text(), QStringLiteral("Subfield #1: Stra\u00dfe"));
        click(textDialog(), "InsertTextRecordButton");
    });
    EXPECT_EQ(loadedBytes(), before);
    clickField(10, 200, [this](QDialog&) {
        subfields()->setCurrentRow(1);
        textDialog().SubFieldListBoxClick();
        dataEdit()->setText(QStringLiteral("caf\u00e9s"));
        click(textDialog(), "ReplaceSubFieldButton");
        click(textDialog(), "InsertTextRecordButton");
    });
    EXPECT_EQ(fieldValue(10, idc, 200), QByteArray("Stra\xdf" "e" "\x1e" "caf\xe9s"));
}

// The field list is made anew when the record type, the Type-2 names or the file change.
TEST_F(InsertTextDialogTest, RebuildsTheFieldListWhenItsNamesChange)
{
    loadShared("rec01_rec02_rec16.nst.an2");
    auto hasList = [this] { return links.textEdits.back().fieldList.has_value(); };
    auto dismiss = [this](QDialog&) { textDialog().reject(); };
    clickField(2, 5, dismiss);
    EXPECT_TRUE(hasList());
    clickField(2, 6, dismiss);
    EXPECT_FALSE(hasList());
    auto* names = window->page(2)->comboBox();
    names->setCurrentIndex(2);
    window->Type2ComboBoxChange();
    clickField(2, 6, dismiss);
    EXPECT_TRUE(hasList());
    ASSERT_TRUE(window->FileOpen1Accept(shared("ansi", "rec01_rec02_rec16.nst.an2")));
    clickField(2, 6, dismiss);
    EXPECT_TRUE(hasList());
}

TEST(FieldText, DatesAreEightDigitsFormingADate)
{
    EXPECT_EQ(dialogs::fieldDate("20240229"), QDate(2024, 2, 29));
    EXPECT_EQ(dialogs::fieldDate("17521001"), QDate(1752, 10, 1));
    for (const char* text : {"20230229", "2023-1-5", "2023011", "202301150", "17520930", " 2023011", "2023O115"})
        EXPECT_FALSE(dialogs::fieldDate(text).has_value()) << text;
    EXPECT_EQ(dialogs::dateFieldValue(QDate(2024, 3, 5)), QByteArray("20240305"));
}

TEST(FieldText, SubfieldsSplitAtEverySeparator)
{
    EXPECT_EQ(dialogs::splitSubfields("ABCDEF\x1eXY"), (QList<QByteArray>{"ABCDEF", "XY"}));
    EXPECT_EQ(dialogs::splitSubfields("A\x1e"), (QList<QByteArray>{"A", ""}));
    EXPECT_TRUE(dialogs::splitSubfields("no separator").isEmpty());
}

}  // namespace
