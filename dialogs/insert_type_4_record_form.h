#pragma once
// The fingerprint header dialog: edits the binary header of a Type-3 to Type-6 record (IMP, FGP1
// to FGP6, ISR, width, height, GCA) and can replace its image by an image file, or, opened from
// an empty finger slot, adds a new record at that finger. It reads the record from the main
// window's editing state and writes only through the main window's editing bridge.
//
// Codes the lists do not hold are shown as "Unlisted (Code = N)" and kept: OK compares codes with
// the record's, so only what the user changed is written. GCA is a fact of the image data: it can
// be chosen only for a new binary image (packed or Group 4); otherwise it follows the data.

#include "dialogs/screen_centred_dialog.h"
#include "main_window/window_links.h"
#include "window_support/user_prompts.h"

#include <QImage>

#include <array>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

namespace main_window {
class MainNISTForm;
}

namespace dialogs {

class Type4RecordForm : public ScreenCentredDialog {
    Q_OBJECT
public:
    Type4RecordForm(main_window::MainNISTForm& mainWindow, window_support::MessageBoxes& messages,
                    window_support::FileDialogs& files, QWidget* parent = nullptr);

    // What the next showing is opened with: the picture to show, and whether it adds a record.
    void setRequest(const main_window::FingerprintHeaderRequest& request);

    // Handlers, public so that the window's buttons and the tests reach them the same way.
    void FormShow() override;
    void FGPComboBoxChange(int position);  // 1 to 5
    void GCAComboBoxChange();
    void OpenFileButtonClick();
    void PreviewButtonClick();
    // True when the dialog closed after writing what changed (or finding nothing to write).
    bool OKButtonClick();

    // The code of the item a list shows.
    static int selectedCode(const QComboBox* list);
    // Selects the code's item; a code the list lacks gets an "Unlisted" item carrying it.
    static void selectCode(QComboBox* list, int code);

    const QImage& previewPicture() const { return previewPicture_; }
    bool newImageChosen() const { return newImage_; }

private:
    void showMessage(const QString& text, const QString& caption = QStringLiteral("Quorstel"));
    void showPreview(int target, const QImage& picture);
    void fitPreviewImage();
    void updateSizeEditsEnabled();
    void updateCompressionEnabled();
    QComboBox* fingerList(int position) const { return fingerLists_[static_cast<std::size_t>(position - 1)]; }
    int numberIn(const QLineEdit* edit) const;
    int previewSideWithinScreen() const;
    int recordType() const;
    bool binaryRecord() const;

    main_window::MainNISTForm& mainWindow_;
    window_support::MessageBoxes& messages_;
    window_support::FileDialogs& files_;

    QLineEdit* fileNameEdit_;
    QPushButton* openFileButton_;
    QLineEdit* idcEdit_;
    QComboBox* impList_;
    std::array<QComboBox*, 6> fingerLists_{};
    QComboBox* isrList_;
    QComboBox* gcaList_;
    QLineEdit* widthEdit_;
    QLineEdit* heightEdit_;
    QLabel* previewImage_;
    QLayout* fieldsColumn_ = nullptr;
    QPushButton* previewButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;

    main_window::FingerprintHeaderRequest request_;
    QImage previewPicture_;
    bool newImage_ = false;
    bool headerChanged_ = false;
};

}  // namespace dialogs
