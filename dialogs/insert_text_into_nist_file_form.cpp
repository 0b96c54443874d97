/*
 * Shows a modal dialog that edits one field of the main window's current record and writes it
 * through InsertTextField. The field is the combo box index plus one. Each field change calls
 * LoadFieldForEditing and reads the result back from CurrentFieldValue. The value is kept both as
 * bytes and as decoded text, so untouched text is written byte for byte. Subfields live in two
 * lists with the same row order: subFieldListBox_ shows numbered lines and the hidden
 * valuesListBox_ holds each subfield's text and bytes. Field 5 of a record with a date field
 * switches to a date picker, whose date is written only once dateChosen_ is set.
 */
#include "dialogs/insert_text_into_nist_file_form.h"

#include "dialogs/field_text.h"
#include "main_window/main_nist_form.h"
#include "window_support/wait_cursor.h"

#include "record_library/images/record_image_decoding.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <limits>

namespace dialogs {

namespace {

// The item data role under which each valuesListBox_ row stores its subfield's raw bytes.
constexpr int kValueRole = Qt::UserRole;

// Auto-default off keeps a focused button from becoming the default that Enter would press.
QPushButton* makeButton(const char* name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

InsertTextIntoINistForm::InsertTextIntoINistForm(main_window::MainNISTForm& mainWindow,
                                                 window_support::MessageBoxes& messages, QWidget* parent)
    : ScreenCentredDialog(parent), mainWindow_(mainWindow), messages_(messages)
{
    setObjectName(QStringLiteral("InsertTextIntoINistForm"));
    setWindowTitle(QStringLiteral("Insert text record into nist file"));
    setModal(true);

    textFieldNumberLabel_ = new QLabel(QStringLiteral("Text field number (and description)"), this);
    textFieldNumberLabel_->setObjectName(QStringLiteral("TextFieldNumberLabel"));
    textFieldComboBox_ = new QComboBox(this);
    textFieldComboBox_->setObjectName(QStringLiteral("TextFieldComboBox"));
    textFieldNumberLabel_->setBuddy(textFieldComboBox_);

    textFieldLabel_ = new QLabel(QStringLiteral("Text field data"), this);
    textFieldLabel_->setObjectName(QStringLiteral("TextFieldLabel"));
    textFieldDataEdit_ = new QLineEdit(this);
    textFieldDataEdit_->setObjectName(QStringLiteral("TextFieldDataEdit"));
    // Never cut a value that is set or pasted: over-long subfields are refused with a message.
    textFieldDataEdit_->setMaxLength(std::numeric_limits<int>::max());
    textFieldLabel_->setBuddy(textFieldDataEdit_);

    datePicker_ = new QDateEdit(QDate::currentDate(), this);
    datePicker_->setObjectName(QStringLiteral("UpdateTxtRecordDateTimePicker"));
    datePicker_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    datePicker_->setCalendarPopup(true);
    // The date range comes from earliestPickerDate and latestPickerDate; the picker stays hidden
    // until RefreshSubfieldList enters date mode.
    datePicker_->setDateRange(earliestPickerDate(), latestPickerDate());
    datePicker_->hide();

    subFieldListBox_ = new QListWidget(this);
    subFieldListBox_->setObjectName(QStringLiteral("SubFieldListBox"));
    valuesListBox_ = new QListWidget(this);
    valuesListBox_->setObjectName(QStringLiteral("ValuesOfSubFieldListBoxListBox"));
    // valuesListBox_ is hidden here and serves only as storage parallel to subFieldListBox_, row
    // for row.
    valuesListBox_->hide();

    addSubFieldButton_ = makeButton("AddSubFieldButton", QStringLiteral("Add subfield"), this);
    replaceSubFieldButton_ = makeButton("ReplaceSubFieldButton", QStringLiteral("Replace subfield"), this);
    deleteSubfieldButton_ = makeButton("DeleteSubfieldButton", QStringLiteral("Delete subfield"), this);
    insertTextRecordButton_ = makeButton("InsertTextRecordButton", QStringLiteral("Insert text record"), this);
    closeButton_ = makeButton("CloseButton", QStringLiteral("Close"), this);
    // Replace and delete stay hidden until a subfield row is clicked.
    replaceSubFieldButton_->hide();
    deleteSubfieldButton_->hide();

    auto* layout = new QGridLayout(this);
    layout->addWidget(textFieldNumberLabel_, 0, 0, 1, 2);
    layout->addWidget(textFieldComboBox_, 1, 0, 1, 2);
    layout->addWidget(textFieldLabel_, 2, 0, 1, 2);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(textFieldDataEdit_);
    valueRow->addWidget(datePicker_);
    layout->addLayout(valueRow, 3, 0, 1, 2);
    layout->addWidget(subFieldListBox_, 4, 0, 2, 1);
    auto* subfieldButtons = new QVBoxLayout;
    subfieldButtons->addWidget(addSubFieldButton_);
    subfieldButtons->addWidget(replaceSubFieldButton_);
    subfieldButtons->addWidget(deleteSubfieldButton_);
    subfieldButtons->addStretch();
    layout->addLayout(subfieldButtons, 4, 1);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addStretch();
    bottomRow->addWidget(insertTextRecordButton_);
    bottomRow->addWidget(closeButton_);
    layout->addLayout(bottomRow, 6, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    // The subfield list spans rows 4 and 5, and row 5 takes the extra height.
    layout->setRowStretch(5, 1);
    resize(792, 341);

    connect(textFieldComboBox_, &QComboBox::activated, this, [this] { TextFieldComboBoxChange(); });
    connect(addSubFieldButton_, &QPushButton::clicked, this, [this] { AddSubFieldButtonClick(); });
    connect(subFieldListBox_, &QListWidget::itemClicked, this, [this] { SubFieldListBoxClick(); });
    connect(replaceSubFieldButton_, &QPushButton::clicked, this, [this] { ReplaceSubFieldButtonClick(); });
    connect(deleteSubfieldButton_, &QPushButton::clicked, this, [this] { DeleteSubfieldButtonClick(); });
    // Leaving the picker stores its date as the edit source, once a date has been chosen.
    connect(datePicker_, &QDateEdit::editingFinished, this, [this] { UpdateTxtRecordDateTimePickerExit(); });
    // The dialog sets the picker's date with its signals blocked: a change or a pick in the
    // calendar, even of the date shown, is the user's choice.
    const auto chooseDate = [this] { dateChosen_ = true; };
    connect(datePicker_, &QDateEdit::dateChanged, this, chooseDate);
    connect(datePicker_->calendarWidget(), &QCalendarWidget::clicked, this, chooseDate);
    connect(datePicker_->calendarWidget(), &QCalendarWidget::activated, this, chooseDate);
    connect(insertTextRecordButton_, &QPushButton::clicked, this, [this] { InsertTextRecordButtonClick(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { reject(); });
}

// Signals are blocked so that filling or reselecting the list does not reach any change handler.
// With no list, only the current index changes. An index of -1 gives fieldNumber 0.
void InsertTextIntoINistForm::setFieldList(const std::optional<QStringList>& fieldList, int selectedFieldIndex)
{
    const QSignalBlocker blocker(textFieldComboBox_);
    if (fieldList) {
        textFieldComboBox_->clear();
        textFieldComboBox_->addItems(*fieldList);
    }
    textFieldComboBox_->setCurrentIndex(selectedFieldIndex);
}

void InsertTextIntoINistForm::FormShow()
{
    centreOnScreen();
    // loadedValue_ is set first, because setEditValue builds its codec from it.
    loadedValue_ = mainWindow_.editingState().CurrentFieldValue;
    setEditValue(loadedValue_);
    valuesListBox_->clear();
    // Both lists are emptied before RefreshSubfieldList, because appendSubfield only appends.
    subFieldListBox_->clear();
    RefreshSubfieldList();
}

// Item 0 is field 1; an empty selection, index -1, gives 0.
int InsertTextIntoINistForm::fieldNumber() const { return textFieldComboBox_->currentIndex() + 1; }

void InsertTextIntoINistForm::TextFieldComboBoxChange()
{
    textFieldDataEdit_->clear();
    valuesListBox_->clear();
    subFieldListBox_->clear();
    const main_window::EditingState& state = mainWindow_.editingState();
    // The loaded value is read back from the editing state afterwards; state is a reference, so it
    // sees what LoadFieldForEditing stored.
    mainWindow_.LoadFieldForEditing(state.CurrentRecordType, state.CurrentRecordIDC, fieldNumber(), QByteArray());
    loadedValue_ = state.CurrentFieldValue;
    setEditValue(loadedValue_);
    RefreshSubfieldList();
}

// Stores the bytes together with their decoded text, so editBytes can tell whether the user
// changed the text. Every codec in this file is built from loadedValue_, so all subfields of a
// field are decoded and encoded alike.
void InsertTextIntoINistForm::setEditValue(const QByteArray& bytes)
{
    editSourceBytes_ = bytes;
    editSourceText_ = FieldTextCodec(loadedValue_).decode(bytes);
    textFieldDataEdit_->setText(editSourceText_);
}

std::optional<QByteArray> InsertTextIntoINistForm::editBytes() const
{
    const QString text = textFieldDataEdit_->text();
    // Unchanged text reuses the source bytes rather than encoding them again.
    QByteArray bytes = text == editSourceText_ ? editSourceBytes_ : FieldTextCodec(loadedValue_).encode(text);
    if (bytes.size() > kMaxSubfieldBytes)
        return std::nullopt;
    return bytes;
}

// Returns true after showing the error when size is over kMaxSubfieldBytes. Callers pass the
// encoded size of the edit text.
bool InsertTextIntoINistForm::refuseLongSubfield(qsizetype size)
{
    if (size <= kMaxSubfieldBytes)
        return false;
    showError(QStringLiteral("A subfield may hold at most 1048576 bytes; this one holds %1.").arg(size));
    return true;
}

void InsertTextIntoINistForm::showError(const QString& text)
{
    window_support::MessageRequest request;
    request.caption = QStringLiteral("Error");
    request.text = text;
    request.parent = this;
    messages_.show(request);
}

// Decides between date mode and subfield mode. A date field is field 5 of a record with
// RecordHasDateField 1 that is not locked. Date mode is used when its value parses as a date or is
// empty. Otherwise the value is split into list rows and the controls are enabled unless the field
// is locked.
void InsertTextIntoINistForm::RefreshSubfieldList()
{
    const main_window::EditingState& state = mainWindow_.editingState();
    const bool locked = isLockedField(state.CurrentRecordType, fieldNumber());
    const bool dateField = state.RecordHasDateField == 1 && fieldNumber() == 5 && !locked;
    const std::optional<QDate> date = dateField ? fieldDate(editSourceBytes_) : std::nullopt;
    // An empty date field gets the picker too; the date it shows is only a starting point.
    dateMode_ = date.has_value() || (dateField && editSourceBytes_.isEmpty());
    // A parsed date counts as chosen, so writing sends it back even if the picker is never
    // touched.
    dateChosen_ = date.has_value();
    if (dateMode_) {
        insertTextRecordButton_->setEnabled(true);
        subFieldListBox_->hide();
        addSubFieldButton_->hide();
        replaceSubFieldButton_->hide();
        deleteSubfieldButton_->hide();
        textFieldDataEdit_->setEnabled(false);
        textFieldDataEdit_->hide();
        {
            // An empty field starts the picker at today; nothing is written unless a date is chosen.
            const QSignalBlocker blocker(datePicker_);
            datePicker_->setDate(date.value_or(QDate::currentDate()));
        }
        datePicker_->show();
        datePicker_->setFocus();
        return;
    }

    const QList<QByteArray> subfields = splitSubfields(editSourceBytes_);
    if (!subfields.isEmpty()) {
        for (const QByteArray& subfield : subfields)
            appendSubfield(subfield);
        // For example, three subfields give three numbered rows; the edit is then emptied, because
        // the rows now hold the value.
        setEditValue(QByteArray());
    }
    // The list only shows when there is more than one row.
    subFieldListBox_->setVisible(subFieldListBox_->count() > 1);
    replaceSubFieldButton_->hide();
    deleteSubfieldButton_->hide();
    addSubFieldButton_->show();
    textFieldDataEdit_->setEnabled(!locked);
    addSubFieldButton_->setEnabled(!locked);
    insertTextRecordButton_->setEnabled(!locked);
    replaceSubFieldButton_->setEnabled(false);
    deleteSubfieldButton_->setEnabled(false);
    textFieldDataEdit_->show();
    datePicker_->hide();
    if (locked)
        textFieldComboBox_->setFocus();
    else
        textFieldDataEdit_->setFocus();
}

// The visible line is numbered with the row count after the value row is added, so the first
// subfield is 1.
void InsertTextIntoINistForm::appendSubfield(const QByteArray& bytes)
{
    const QString text = FieldTextCodec(loadedValue_).decode(bytes);
    auto* value = new QListWidgetItem(text, valuesListBox_);
    value->setData(kValueRole, bytes);
    subFieldListBox_->addItem(subfieldLine(valuesListBox_->count(), text));
}

void InsertTextIntoINistForm::renumberSubfields()
{
    // After a deletion the lines are renumbered from 1, using the text kept in the value rows.
    for (int row = 0; row < valuesListBox_->count(); ++row)
        subFieldListBox_->item(row)->setText(subfieldLine(row + 1, valuesListBox_->item(row)->text()));
}

// Too-long text is refused with its encoded size. Otherwise it becomes a new last row, and the
// edit is emptied for the next one.
void InsertTextIntoINistForm::AddSubFieldButtonClick()
{
    const std::optional<QByteArray> bytes = editBytes();
    if (!bytes) {
        refuseLongSubfield(FieldTextCodec(loadedValue_).encode(textFieldDataEdit_->text()).size());
        return;
    }
    subFieldListBox_->show();
    appendSubfield(*bytes);
    setEditValue(QByteArray());
}

void InsertTextIntoINistForm::SubFieldListBoxClick()
{
    const int row = subFieldListBox_->currentRow();
    // Guards against a row with no matching value row, or no current row (-1).
    if (row < 0 || row >= valuesListBox_->count())
        return;
    replaceSubFieldButton_->show();
    deleteSubfieldButton_->show();
    // Replace and delete are enabled only when the edit is enabled, which a locked field prevents.
    replaceSubFieldButton_->setEnabled(textFieldDataEdit_->isEnabled());
    deleteSubfieldButton_->setEnabled(textFieldDataEdit_->isEnabled());
    // The row's stored bytes are loaded into the edit, so unchanged text is written back
    // unchanged.
    setEditValue(valuesListBox_->item(row)->data(kValueRole).toByteArray());
}

void InsertTextIntoINistForm::ReplaceSubFieldButtonClick()
{
    const int row = subFieldListBox_->currentRow();
    if (row < 0 || row >= valuesListBox_->count())
        return;
    const std::optional<QByteArray> bytes = editBytes();
    if (!bytes) {
        refuseLongSubfield(FieldTextCodec(loadedValue_).encode(textFieldDataEdit_->text()).size());
        return;
    }
    QListWidgetItem* value = valuesListBox_->item(row);
    value->setText(FieldTextCodec(loadedValue_).decode(*bytes));
    value->setData(kValueRole, *bytes);
    // The visible line is rebuilt with the same number, row + 1.
    subFieldListBox_->item(row)->setText(subfieldLine(row + 1, value->text()));
    setEditValue(QByteArray());
}

// Removes the same row from both lists, so their rows stay aligned. The previous row is then
// selected; deleting row 2 of 3 selects row 1, and deleting row 0 selects the new row 0. An empty
// list disables replace and delete.
void InsertTextIntoINistForm::DeleteSubfieldButtonClick()
{
    const int row = subFieldListBox_->currentRow();
    if (row < 0 || row >= valuesListBox_->count())
        return;
    delete valuesListBox_->takeItem(row);
    delete subFieldListBox_->takeItem(row);
    renumberSubfields();
    const int next = row > 0 ? row - 1 : 0;
    if (subFieldListBox_->count() > 0) {
        subFieldListBox_->setCurrentRow(next);
        valuesListBox_->setCurrentRow(next);
    } else {
        replaceSubFieldButton_->setEnabled(false);
        deleteSubfieldButton_->setEnabled(false);
    }
    setEditValue(QByteArray());
}

void InsertTextIntoINistForm::UpdateTxtRecordDateTimePickerExit()
{
    // Nothing is stored until the user has changed or picked a date.
    if (!dateMode_ || !dateChosen_)
        return;
    const window_support::WaitCursor wait;
    setEditValue(dateFieldValue(datePicker_->date()));
}

// In date mode this returns the chosen date's value or the loaded bytes. With no rows it returns
// the edit's bytes, or nothing if they are too long. With one row it returns that row's bytes, and
// with more it joins them. When rows exist the edit text is not used.
std::optional<QByteArray> InsertTextIntoINistForm::valueToWrite() const
{
    // While the picker shows, its date is the value, whether or not it has lost the focus yet.
    if (dateMode_)
        return dateChosen_ ? dateFieldValue(datePicker_->date()) : editSourceBytes_;
    const int count = valuesListBox_->count();
    if (count == 0)
        return editBytes();
    QList<QByteArray> subfields;
    for (int row = 0; row < count; ++row)
        subfields.append(valuesListBox_->item(row)->data(kValueRole).toByteArray());
    return count == 1 ? subfields.front() : joinSubfields(subfields);
}

void InsertTextIntoINistForm::setEditingEnabled(bool enabled)
{
    textFieldComboBox_->setEnabled(enabled);
    // The edit is re-enabled only where RefreshSubfieldList would enable it: outside date mode and
    // for an unlocked field.
    textFieldDataEdit_->setEnabled(enabled && !dateMode_
                                   && !isLockedField(mainWindow_.editingState().CurrentRecordType, fieldNumber()));
    insertTextRecordButton_->setEnabled(enabled);
    closeButton_->setEnabled(enabled);
}

// A locked field writes nothing. An unchosen date closes the dialog without writing. A too-long
// value or a value refused for a picture field is reported, and the dialog stays open. Otherwise
// the value is written with the controls disabled, and the dialog accepts only if editSucceeded.
bool InsertTextIntoINistForm::InsertTextRecordButtonClick()
{
    const main_window::EditingState& state = mainWindow_.editingState();
    if (isLockedField(state.CurrentRecordType, fieldNumber()))
        return false;
    if (dateMode_ && !dateChosen_) {
        accept();
        return false;
    }
    const std::optional<QByteArray> value = valueToWrite();
    if (!value) {
        // valueToWrite is empty only when there are no rows and the edit is too long, so the
        // edit's encoded size is the one reported.
        refuseLongSubfield(FieldTextCodec(loadedValue_).encode(textFieldDataEdit_->text()).size());
        return false;
    }
    // The fields a picture is read by take only what its reader can use; the rest is free text.
    const QString refusal = record_library::pictureFieldRefusal(state.CurrentRecordType, fieldNumber(), *value);
    if (!refusal.isEmpty()) {
        showError(refusal);
        return false;
    }
    std::int32_t result = 0;
    {
        const window_support::WaitCursor wait;
        // Controls are disabled during the write and re-enabled before its result is checked.
        setEditingEnabled(false);
        result = mainWindow_.InsertTextField(state.CurrentRecordType, state.CurrentRecordIDC, fieldNumber(), *value);
        setEditingEnabled(true);
    }
    if (!main_window::MainNISTForm::editSucceeded(state.CurrentRecordType, result))
        return false;  // the library has said why; the dialog keeps what the user typed
    accept();
    return true;
}

}  // namespace dialogs
