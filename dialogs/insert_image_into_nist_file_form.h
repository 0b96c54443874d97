#pragma once
// The insert-image dialog: adds a record of Type 2 to 22, 98 or 99 from an image file, or replaces
// the image of a record, with a preview first. The record is built by the main window's
// InsertImageFile; this dialog gathers the choices and checks them.

#include "dialogs/screen_centred_dialog.h"
#include "window_support/user_prompts.h"

#include "record_library/images/preview_loader.h"

#include <QImage>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace main_window {
class MainNISTForm;
}

namespace dialogs {

class InsertImageIntoNistForm : public ScreenCentredDialog {
    Q_OBJECT
public:
    InsertImageIntoNistForm(main_window::MainNISTForm& mainWindow, window_support::MessageBoxes& messages,
                            window_support::FileDialogs& files, QWidget* parent = nullptr);

    // Handlers, public so that the window's actions and the tests reach them the same way.
    void FormShow() override;
    void RecordTypeComboBoxChange();
    void CompressionComboBoxChange();
    void InsertNewRecordRadioButtonClick();
    void ReplaceRecordRadioButtonClick();
    void OpenFileButtonClick();
    void PreviewButtonClick();
    // True when a record was written (the dialog then closes).
    bool InsertRecordButtonClick();
    // The side file and the size test of raw binary data; false when the width or height is missing.
    bool LoadRawImageParameters();
    // Lists the records of the item's type that can be replaced and sets the action buttons.
    void UpdateInsertImageControls(int index);

    int selectedRecordType() const;
    // The picture the preview shows (null when none).
    const QImage& previewPicture() const { return previewPicture_; }

private:
    void showMessage(const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon,
                     window_support::MessageRequest::Placement placement =
                         window_support::MessageRequest::Placement::Application);
    void setButtonsEnabled(bool enabled);
    void clearPicture();
    void showPreview(int target, const QImage& picture);
    // Sizes the preview's picture into the room its area has now.
    void fitPreview();
    void setEditsVisible(bool visible);
    // Width and height for raw data, or nothing after telling the user what is wrong.
    bool readRawSize(int& width, int& height);
    // The IDC to replace, -1 for a new record, or nothing after telling the user what is wrong.
    std::optional<int> chosenIdc();

    main_window::MainNISTForm& mainWindow_;
    window_support::MessageBoxes& messages_;
    window_support::FileDialogs& files_;

    QLabel* recordTypeLabel_;
    QComboBox* recordTypeComboBox_;
    QLabel* filenameLabel_;
    QLineEdit* fileNameEdit_;
    QPushButton* openFileButton_;
    QLabel* compressionLabel_;
    QComboBox* compressionComboBox_;
    QLabel* widthLabel_;
    QLineEdit* widthEdit_;
    QLabel* heightLabel_;
    QLineEdit* heightEdit_;
    QGroupBox* radioGroup_;
    QRadioButton* insertNewRecordRadioButton_;
    QRadioButton* replaceRecordRadioButton_;
    QLabel* replaceRecordLabel_;
    QListWidget* selectRecordForReplacingListBox_;
    QWidget* imageArea_;
    QLabel* recordImage_;
    QPushButton* previewButton_;
    QPushButton* insertRecordButton_;
    QPushButton* closeButton_;

    int rawImageWidth_ = 0;
    int rawImageHeight_ = 0;
    record_library::PreviewKind previewImageKind_ = record_library::PreviewKind::grey_detected;
    QImage previewPicture_;
};

}  // namespace dialogs
