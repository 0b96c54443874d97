#pragma once
// The insert-text dialog: edits one field of the record whose field grid was clicked, as plain
// text, as a list of subfields, or for the date field 5 through a date picker, and writes it back
// through the main window's InsertTextField.

#include "dialogs/screen_centred_dialog.h"
#include "window_support/user_prompts.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace main_window {
class MainNISTForm;
}

namespace dialogs {

class InsertTextIntoINistForm : public ScreenCentredDialog {
    Q_OBJECT
public:
    InsertTextIntoINistForm(main_window::MainNISTForm& mainWindow, window_support::MessageBoxes& messages,
                            QWidget* parent = nullptr);

    // The field list of the clicked record type (kept when none is given) and the clicked field.
    void setFieldList(const std::optional<QStringList>& fieldList, int selectedFieldIndex);

    // Handlers, public so that the window's actions and the tests reach them the same way.
    void FormShow() override;
    void TextFieldComboBoxChange();
    void RefreshSubfieldList();
    void AddSubFieldButtonClick();
    void SubFieldListBoxClick();
    void ReplaceSubFieldButtonClick();
    void DeleteSubfieldButtonClick();
    void UpdateTxtRecordDateTimePickerExit();
    // True when the field was written (the dialog then closes). The picker offered for an empty
    // date field closes the dialog without writing while no date has been chosen in it.
    bool InsertTextRecordButtonClick();

    // The value that Insert would write now, or nothing when a subfield is too long.
    std::optional<QByteArray> valueToWrite() const;
    bool isDateMode() const { return dateMode_; }

private:
    int fieldNumber() const;
    // Puts a field's value into the edit; the bytes go back unchanged while the text is untouched.
    void setEditValue(const QByteArray& bytes);
    std::optional<QByteArray> editBytes() const;
    void appendSubfield(const QByteArray& bytes);
    void renumberSubfields();
    bool refuseLongSubfield(qsizetype size);
    void showError(const QString& text);
    void setEditingEnabled(bool enabled);

    main_window::MainNISTForm& mainWindow_;
    window_support::MessageBoxes& messages_;

    QLabel* textFieldNumberLabel_;
    QComboBox* textFieldComboBox_;
    QLabel* textFieldLabel_;
    QLineEdit* textFieldDataEdit_;
    QDateEdit* datePicker_;
    QListWidget* subFieldListBox_;
    QListWidget* valuesListBox_;
    QPushButton* addSubFieldButton_;
    QPushButton* replaceSubFieldButton_;
    QPushButton* deleteSubfieldButton_;
    QPushButton* insertTextRecordButton_;
    QPushButton* closeButton_;

    bool dateMode_ = false;    // the picker stands in for the edit
    bool dateChosen_ = false;  // the picker shows the field's date or one the user chose
    QByteArray loadedValue_;   // the field's bytes as read
    QByteArray editSourceBytes_;
    QString editSourceText_;
};

}  // namespace dialogs
