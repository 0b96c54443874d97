/*
 * Builds a modal dialog that collects a record type, an image file, a compression choice, a raw
 * width and height, and an insert-or-replace choice. It checks these values and passes them to the
 * main window's InsertImageFile. A change of record type reshapes the controls through
 * RecordTypeComboBoxChange and UpdateInsertImageControls; the second also lists the IDCs of
 * records that can be replaced. Opening a file guesses the compression and, for binary types,
 * reads raw parameters through LoadRawImageParameters. A preview asks the main window to load the
 * file; the picture returns through the previewReady signal, filtered by target 1, and fitPreview
 * sizes it to the preview area. On a successful write the dialog clears its fields and accepts.
 */
#include "dialogs/insert_image_into_nist_file_form.h"

#include "dialogs/insert_image_choices.h"
#include "main_window/main_nist_form.h"
#include "window_support/wait_cursor.h"

#include "record_library/editing/record_editing.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/model/library_state.h"
#include "record_library/model/record_types.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QPixmap>

#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace dialogs {

namespace {

// The record-type list, built once on the first call. The combo box item index, not its text, is
// turned into a record type by recordTypeOfItem, so the order of these entries matters.
const QStringList& recordTypeItems()
{
    static const QStringList items{
        QStringLiteral("Type 2 - Descriptive Text (User-defined)"),
        QStringLiteral("Type 3 - Fingerprint Image Data (Low-resolution grayscale)"),
        QStringLiteral("Type 4 - Fingerprint Image Data (High-resolution grayscale)"),
        QStringLiteral("Type 5 - Fingerprint Image Data (Low-resolution binary)"),
        QStringLiteral("Type 6 - Fingerprint Image Data (High-resolution binary)"),
        QStringLiteral("Type 7 - Image Data (User-defined)"),
        QStringLiteral("Type 8 - Signature Image Data"),
        QStringLiteral("Type 9 - Minutiae Data"),
        QStringLiteral("Type 10 - Facial  and  SMT Image Data"),
        QStringLiteral("Type 11 - Reserved for Future Use"),
        QStringLiteral("Type 12 - Reserved for Future Use"),
        QStringLiteral("Type 13 - Latent Image Data (Variable-resolution)"),
        QStringLiteral("Type 14 - Tenprint Fingerprint Impressions (Variable-resolution)"),
        QStringLiteral("Type 15 - Palmprint Image Data (Variable-resolution)"),
        QStringLiteral("Type 16 - User-defined Testing Image Data (Variable-resolution)"),
        QStringLiteral("Type-17 - Iris Data (ANSI/NIST-ITL 1-2007)"),
        QStringLiteral("Type-18 - DNA record"),
        QStringLiteral("Type-19 - Plantar image"),
        QStringLiteral("Type-20 - Source representation"),
        QStringLiteral("Type-21 - Associated context"),
        QStringLiteral("Type-22 - Non-photographic imagery data"),
        QStringLiteral("Type-98 - Information assurance"),
        QStringLiteral("Type-99 - CBEFF Biometric Data (ANSI/NIST-ITL 1-2007)"),
    };
    return items;
}

// The constructor's list and binaryItems both use this constant, so the Group 4 text is the same
// in both.
const QString kGroup4Item = QStringLiteral("Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)");

// Items for binary types: index 0 is binary uncompressed and index 1 is Group 4. These indexes are
// what binaryItemOfFile and InsertImageFile's kind receive.
QStringList binaryItems() { return {QStringLiteral("Binary uncompressed"), kGroup4Item}; }
// Items for the other image types. Index 1, grayscale uncompressed, is the choice for which
// CompressionComboBoxChange shows the width and height edits.
QStringList greyItems() { return {QStringLiteral("Auto detect"), QStringLiteral("Grayscale uncompressed")}; }

// Where the preview shows: 337 x 345 where there is room, less on a small screen.
constexpr QSize kPreviewArea(337, 345);

// Holds the preview label and calls the dialog back on every resize, so the picture is refitted to
// the room the layout gives it. It asks for kPreviewArea but can shrink to a square of
// kSmallestPreviewSide.
class PreviewArea : public QWidget {
public:
    PreviewArea(QWidget* parent, std::function<void()> resized) : QWidget(parent), resized_(std::move(resized)) {}
    QSize sizeHint() const override { return kPreviewArea; }
    QSize minimumSizeHint() const override { return {kSmallestPreviewSide, kSmallestPreviewSide}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The callback runs after the base handler, so size() already returns the new size when
        // fitPreview reads it.
        resized_();
    }

private:
    std::function<void()> resized_;
};

// Sets the object name and returns the same pointer, so a widget can be created and named in one
// expression.
template <typename Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton* makeButton(const char* name, const QString& caption, QWidget* parent)
{
    auto* button = named(new QPushButton(caption, parent), name);
    // With auto-default off, a focused button does not become the dialog's default, so Enter in an
    // edit does not press it.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

InsertImageIntoNistForm::InsertImageIntoNistForm(main_window::MainNISTForm& mainWindow,
                                                 window_support::MessageBoxes& messages,
                                                 window_support::FileDialogs& files, QWidget* parent)
    : ScreenCentredDialog(parent), mainWindow_(mainWindow), messages_(messages), files_(files)
{
    setObjectName(QStringLiteral("InsertImageIntoNistForm"));
    setWindowTitle(QStringLiteral("Insert new record into nist file"));
    setModal(true);

    recordTypeLabel_ = named(new QLabel(QStringLiteral("Record type"), this), "RecordTypeLabel");
    recordTypeComboBox_ = named(new QComboBox(this), "RecordTypeComboBox");
    // Items are added in recordTypeItems order; selectedRecordType depends on that order matching
    // recordTypeOfItem.
    recordTypeComboBox_->addItems(recordTypeItems());
    recordTypeLabel_->setBuddy(recordTypeComboBox_);

    filenameLabel_ = named(new QLabel(QStringLiteral("Filename"), this), "FilenameLabel");
    fileNameEdit_ = named(new QLineEdit(this), "FileNameEdit");
    // Lifts QLineEdit's default length limit, so a long path that is set or chosen is not cut.
    fileNameEdit_->setMaxLength(std::numeric_limits<int>::max());
    filenameLabel_->setBuddy(fileNameEdit_);
    openFileButton_ = makeButton("OpenFileButton", QStringLiteral("Open"), this);
    openFileButton_->setToolTip(QStringLiteral("Open file"));

    compressionLabel_ = named(new QLabel(QStringLiteral("Image compression"), this), "CompressionLabel");
    compressionComboBox_ = named(new QComboBox(this), "CompressionComboBox");
    // The constructor sets four items; RecordTypeComboBoxChange replaces them with the two items
    // of binaryItems or greyItems.
    compressionComboBox_->addItems({QStringLiteral("Auto"), QStringLiteral("Grayscale uncompressed"),
                                    QStringLiteral("Binary uncompressed"), kGroup4Item});
    // As wide as the items of the type chosen, not those it had when first shown.
    compressionComboBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The minimum width is measured while all four items are present; RecordTypeComboBoxChange
    // measures it again after swapping the list.
    compressionComboBox_->setMinimumWidth(compressionComboBox_->sizeHint().width());
    compressionLabel_->setBuddy(compressionComboBox_);

    // Digits only, at most five; the range 1 to 65535 is checked where the numbers are used. A
    // validator never cuts text that is pasted or set, and leaves every editing key alone.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this);
    widthLabel_ = named(new QLabel(QStringLiteral("Width"), this), "WidthLabel");
    widthEdit_ = named(new QLineEdit(this), "WidthEdit");
    // The width and height edits share one validator, which the dialog owns as its parent.
    widthEdit_->setValidator(digits);
    widthLabel_->setBuddy(widthEdit_);
    heightLabel_ = named(new QLabel(QStringLiteral("Height"), this), "HeightLabel");
    heightEdit_ = named(new QLineEdit(this), "HeightEdit");
    heightEdit_->setValidator(digits);
    heightLabel_->setBuddy(heightEdit_);

    radioGroup_ = named(new QGroupBox(QStringLiteral("Select action"), this), "RadioGroup1");
    insertNewRecordRadioButton_ =
        named(new QRadioButton(QStringLiteral("Insert new record"), radioGroup_), "InsertNewRecordRadioButton");
    replaceRecordRadioButton_ =
        named(new QRadioButton(QStringLiteral("Replace record"), radioGroup_), "ReplaceRecordRadioButton");
    // Insert is the default; UpdateInsertImageControls also falls back to it whenever there is
    // nothing to replace.
    insertNewRecordRadioButton_->setChecked(true);
    auto* radioLayout = new QVBoxLayout(radioGroup_);
    radioLayout->addWidget(insertNewRecordRadioButton_);
    radioLayout->addWidget(replaceRecordRadioButton_);

    replaceRecordLabel_ =
        named(new QLabel(QStringLiteral("Replace record which has IDC number"), this), "ReplaceRecordLabel");
    // Holds one row per replaceable record, each showing its IDC as text; chosenIdc parses the
    // current row.
    selectRecordForReplacingListBox_ = named(new QListWidget(this), "SelectRecordForReplacingListBox");
    replaceRecordLabel_->setBuddy(selectRecordForReplacingListBox_);

    // The preview gives up room before the buttons leave a small screen.
    imageArea_ = new PreviewArea(this, [this] { fitPreview(); });
    // The label is a child of the preview area, and scaled contents stretch its pixmap to whatever
    // size fitPreview fixes.
    recordImage_ = named(new QLabel(imageArea_), "RecordImage");
    recordImage_->setScaledContents(true);
    // Keeps the full preview size until the first fitPreview call.
    recordImage_->setFixedSize(kPreviewArea);

    previewButton_ = makeButton("PreviewButton", QStringLiteral("Preview image"), this);
    insertRecordButton_ = makeButton("InsertRecordButton", QStringLiteral("Insert record"), this);
    closeButton_ = makeButton("CloseButton", QStringLiteral("Close"), this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(recordTypeLabel_, 0, 0, 1, 2);
    layout->addWidget(recordTypeComboBox_, 1, 0, 1, 2);
    layout->addWidget(filenameLabel_, 2, 0, 1, 2);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileNameEdit_, 1);
    fileRow->addWidget(openFileButton_);
    layout->addLayout(fileRow, 3, 0, 1, 2);

    auto* left = new QVBoxLayout;
    left->addWidget(compressionLabel_);
    left->addWidget(compressionComboBox_);
    auto* sizeRow = new QGridLayout;
    sizeRow->addWidget(widthLabel_, 0, 0);
    sizeRow->addWidget(heightLabel_, 0, 1);
    sizeRow->addWidget(widthEdit_, 1, 0);
    sizeRow->addWidget(heightEdit_, 1, 1);
    left->addLayout(sizeRow);
    left->addWidget(radioGroup_);
    left->addWidget(replaceRecordLabel_);
    left->addWidget(selectRecordForReplacingListBox_, 1);
    left->addStretch();
    layout->addLayout(left, 4, 0);
    // Top alignment keeps the preview at the top of its cell when the left column is taller.
    layout->addWidget(imageArea_, 4, 1, Qt::AlignTop);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(previewButton_);
    bottomRow->addStretch();
    bottomRow->addWidget(insertRecordButton_);
    bottomRow->addWidget(closeButton_);
    layout->addLayout(bottomRow, 5, 0, 1, 2);
    // Only column 0 stretches, so extra width goes to the controls rather than the preview.
    layout->setColumnStretch(0, 1);
    resize(679, 490);
    growToContents();

    // At creation only the type list, the file, the action and the buttons show.
    compressionLabel_->hide();
    compressionComboBox_->hide();
    setEditsVisible(false);
    replaceRecordRadioButton_->hide();
    replaceRecordLabel_->hide();
    selectRecordForReplacingListBox_->hide();
    recordImage_->hide();

    // activated fires only on a user's choice, not on setCurrentIndex. The code therefore calls
    // the handlers directly where it changes an index itself, as OpenFileButtonClick does.
    connect(recordTypeComboBox_, &QComboBox::activated, this, [this] { RecordTypeComboBoxChange(); });
    connect(compressionComboBox_, &QComboBox::activated, this, [this] { CompressionComboBoxChange(); });
    connect(insertNewRecordRadioButton_, &QRadioButton::clicked, this, [this] { InsertNewRecordRadioButtonClick(); });
    connect(replaceRecordRadioButton_, &QRadioButton::clicked, this, [this] { ReplaceRecordRadioButtonClick(); });
    connect(openFileButton_, &QPushButton::clicked, this, [this] { OpenFileButtonClick(); });
    connect(previewButton_, &QPushButton::clicked, this, [this] { PreviewButtonClick(); });
    connect(insertRecordButton_, &QPushButton::clicked, this, [this] { InsertRecordButtonClick(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { reject(); });
    // The main window reports every loaded preview; showPreview keeps only those with target 1.
    connect(&mainWindow_, &main_window::MainNISTForm::previewReady, this,
            [this](int target, const QImage& picture) { showPreview(target, picture); });
}

int InsertImageIntoNistForm::selectedRecordType() const
{
    // Maps the combo box item index to a record type number.
    return recordTypeOfItem(recordTypeComboBox_->currentIndex());
}

void InsertImageIntoNistForm::FormShow()
{
    centreOnScreen();
    // Resetting the flag here means it can only become 1 if this showing inserts a new record.
    mainWindow_.editingState().RecordInserted = 0;
    fileNameEdit_->clear();
}

// Application placement parents the box on this dialog with an "Error" caption. Centred placement
// parents it on the main window with no caption.
void InsertImageIntoNistForm::showMessage(const QString& text, QMessageBox::Icon icon,
                                          window_support::MessageRequest::Placement placement)
{
    window_support::MessageRequest request;
    request.placement = placement;
    request.icon = icon;
    request.caption = placement == window_support::MessageRequest::Placement::Application ? QStringLiteral("Error")
                                                                                          : QString();
    request.text = text;
    request.parent = placement == window_support::MessageRequest::Placement::Application
                         ? static_cast<QWidget*>(this)
                         : static_cast<QWidget*>(&mainWindow_);
    messages_.show(request);
}

void InsertImageIntoNistForm::setEditsVisible(bool visible)
{
    widthLabel_->setVisible(visible);
    widthEdit_->setVisible(visible);
    heightLabel_->setVisible(visible);
    heightEdit_->setVisible(visible);
}

void InsertImageIntoNistForm::clearPicture()
{
    previewPicture_ = QImage();
    recordImage_->clear();
}

// Reshapes the controls for the chosen type. Type 2 hides compression, size and preview, because
// its insert takes no file. Other types get the item list for binary or grey images. The replace
// list is then rebuilt through UpdateInsertImageControls.
void InsertImageIntoNistForm::RecordTypeComboBoxChange()
{
    const int recordType = selectedRecordType();
    insertRecordButton_->show();
    if (recordType == 2) {
        compressionLabel_->hide();
        compressionComboBox_->hide();
        setEditsVisible(false);
        previewButton_->hide();
    } else {
        compressionComboBox_->clear();
        compressionComboBox_->addItems(isBinaryImageType(recordType) ? binaryItems() : greyItems());
        // Resets to the first item, "Binary uncompressed" or "Auto detect", since the old index
        // belonged to the previous list.
        compressionComboBox_->setCurrentIndex(0);
        // Its items whole: the preview gives up the room first.
        compressionComboBox_->setMinimumWidth(compressionComboBox_->sizeHint().width());
        compressionLabel_->show();
        compressionComboBox_->show();
        // Binary types always need a width and height; for grey types CompressionComboBoxChange
        // shows them later if uncompressed is chosen.
        setEditsVisible(isBinaryImageType(recordType));
        previewButton_->show();
    }
    UpdateInsertImageControls(recordTypeComboBox_->currentIndex());
}

// index is a combo box item index, not a record type. The file controls are shown only when
// takesFile allows. The replace list and radio button are rebuilt from the library's records of
// that type, and the insert button's caption follows the action left checked.
void InsertImageIntoNistForm::UpdateInsertImageControls(int index)
{
    selectRecordForReplacingListBox_->clear();
    const int recordType = recordTypeOfItem(index);
    filenameLabel_->setVisible(takesFile(recordType));
    fileNameEdit_->setVisible(takesFile(recordType));
    openFileButton_->setVisible(takesFile(recordType));
    replaceRecordLabel_->hide();
    recordImage_->hide();
    selectRecordForReplacingListBox_->hide();

    // Types that do not list records give a count of 0, so the loop adds nothing and the replace
    // choice is hidden.
    const std::int32_t count = listsRecordsForReplacing(recordType) ? record_library::recordListCount(recordType) : 0;
    for (std::int32_t position = 0; position < count; ++position)
        selectRecordForReplacingListBox_->addItem(
            QString::fromLatin1(record_library::recordAt(recordType, position)->idc));
    if (count > 0 && recordType != 2) {
        replaceRecordRadioButton_->show();
    } else {
        // If replace was checked but nothing is left to replace, the check moves back to insert,
        // so the caption below reads "Insert record".
        insertNewRecordRadioButton_->setChecked(true);
        replaceRecordRadioButton_->hide();
    }
    if (selectRecordForReplacingListBox_->count() > 0)
        selectRecordForReplacingListBox_->setCurrentRow(0);
    const bool replacing = !insertNewRecordRadioButton_->isChecked();
    replaceRecordLabel_->setVisible(replacing);
    selectRecordForReplacingListBox_->setVisible(replacing);
    insertRecordButton_->setText(replacing ? QStringLiteral("Replace record") : QStringLiteral("Insert record"));
}

void InsertImageIntoNistForm::CompressionComboBoxChange()
{
    // For grey types, index 1 is grayscale uncompressed, which needs a size; binary types always
    // show the size edits.
    setEditsVisible(isBinaryImageType(selectedRecordType()) || compressionComboBox_->currentIndex() == 1);
    previewButton_->show();
}

void InsertImageIntoNistForm::InsertNewRecordRadioButtonClick()
{
    // setChecked is called explicitly because the handlers are public and may be called without a
    // real click.
    insertNewRecordRadioButton_->setChecked(true);
    replaceRecordLabel_->hide();
    selectRecordForReplacingListBox_->hide();
    insertRecordButton_->setText(QStringLiteral("Insert record"));
}

void InsertImageIntoNistForm::ReplaceRecordRadioButtonClick()
{
    replaceRecordRadioButton_->setChecked(true);
    replaceRecordLabel_->show();
    selectRecordForReplacingListBox_->show();
    insertRecordButton_->setText(QStringLiteral("Replace record"));
}

// Lets the user choose a file, starting from the current name. Cancelling changes nothing. A file
// the library refuses is reported and not taken. Otherwise the old picture is dropped, the
// compression is guessed from the extension, and for binary types the raw size is looked for.
void InsertImageIntoNistForm::OpenFileButtonClick()
{
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Open");
    request.filters = imageFileOpenFilters();
    request.fileName = fileNameEdit_->text();
    request.parent = this;
    const std::optional<window_support::FileChoice> choice = files_.openFile(request);
    if (!choice)
        return;
    // Refused as it is chosen, before the size of raw data is asked for.
    if (const QString refusal = record_library::uninsertableFileMessage(choice->fileName); !refusal.isEmpty()) {
        showMessage(refusal);
        return;
    }
    // The wait cursor object lives until the method returns, covering the side file read below.
    const window_support::WaitCursor wait;
    // Any shown picture belongs to the previous file, so it is cleared before the name changes.
    clearPicture();
    fileNameEdit_->setText(choice->fileName);
    fileNameEdit_->selectAll();
    // A compressed extension selects item 0 and any other file selects item 1. For grey types
    // these are "Auto detect" and "Grayscale uncompressed".
    compressionComboBox_->setCurrentIndex(hasCompressedImageExtension(choice->fileName) ? 0 : 1);
    // Called directly because setCurrentIndex does not emit activated, and the size edits must
    // follow the new index.
    CompressionComboBoxChange();
    if (isBinaryImageType(selectedRecordType()))
        LoadRawImageParameters();
}

// A file with a compressed extension needs nothing and returns true. Otherwise a valid side file
// fills in width, height and compression, an invalid one is reported, and a missing one is
// ignored. Empty size edits stop with false. Finally binaryItemOfFile chooses the item, and
// previewImageKind_ is recomputed from it.
bool InsertImageIntoNistForm::LoadRawImageParameters()
{
    const QString fileName = fileNameEdit_->text();
    if (hasCompressedImageExtension(fileName))
        return true;
    const QFileInfo info(fileName);
    // For an empty name or a missing file the side file is skipped, but the size edits are still
    // checked.
    if (!fileName.isEmpty() && info.isFile()) {
        record_library::RawSideFile side{};
        switch (record_library::readRawSideFile(fileName, side)) {
        case record_library::SideFileStatus::Valid:
            widthEdit_->setText(QString::number(side.width));
            heightEdit_->setText(QString::number(side.height));
            // The side file's compression value is used directly as the item index.
            compressionComboBox_->setCurrentIndex(side.compression);
            break;
        case record_library::SideFileStatus::Invalid:
            showMessage(QStringLiteral("The side file %1 does not hold a valid compression (0 or 1), width and height "
                                       "(1 to 65535); it was ignored.")
                            .arg(QDir::toNativeSeparators(record_library::sideFileName(fileName))),
                        QMessageBox::Information);
            break;
        case record_library::SideFileStatus::Missing:
            break;
        }
    }
    // Width is checked before height, so focus goes to the first empty edit.
    if (widthEdit_->text().isEmpty()) {
        widthEdit_->setFocus();
        showMessage(QStringLiteral("Please enter width of image."), QMessageBox::Information,
                    window_support::MessageRequest::Placement::Centred);
        return false;
    }
    if (heightEdit_->text().isEmpty()) {
        heightEdit_->setFocus();
        showMessage(QStringLiteral("Please enter height of image."), QMessageBox::Information,
                    window_support::MessageRequest::Placement::Centred);
        return false;
    }
    // For example, with width "640" and height "480", binaryItemOfFile receives 640 and 480 along
    // with the current index. The range 1 to 65535 is not checked here; readRawSize checks it.
    const int item = binaryItemOfFile(fileName, compressionComboBox_->currentIndex(), widthEdit_->text().toInt(),
                                      heightEdit_->text().toInt());
    compressionComboBox_->setCurrentIndex(item);
    previewImageKind_ = previewImageKind(selectedRecordType(), item);
    return true;
}

// Both edits must parse through rawDimension before either output is set, so on failure the
// outputs keep their values. Focus goes to the width edit when the width failed, otherwise to the
// height edit.
bool InsertImageIntoNistForm::readRawSize(int& width, int& height)
{
    const std::optional<int> w = rawDimension(widthEdit_->text());
    const std::optional<int> h = rawDimension(heightEdit_->text());
    if (w && h) {
        width = *w;
        height = *h;
        return true;
    }
    (w ? heightEdit_ : widthEdit_)->setFocus();
    showMessage(QStringLiteral("Please enter a width and a height from 1 to 65535."));
    return false;
}

// Checks that the file exists and computes the size and image kind. It then asks the main window
// to load the picture, which comes back through showPreview.
void InsertImageIntoNistForm::PreviewButtonClick()
{
    const QString fileName = fileNameEdit_->text();
    if (fileName.isEmpty()) {
        showMessage(QStringLiteral("Please select a file for preview"));
        return;
    }
    if (!QFileInfo(fileName).isFile()) {
        showMessage(QStringLiteral("File for preview was not found. Bad file name."));
        return;
    }
    // The three buttons are given to BusyGuard for the length of the load.
    const window_support::BusyGuard busy{previewButton_, insertRecordButton_, closeButton_};
    const window_support::WaitCursor wait;
    // These are read before any check. A compressed file skips readRawSize, so an empty edit
    // leaves 0 here.
    rawImageWidth_ = widthEdit_->text().toInt();
    rawImageHeight_ = heightEdit_->text().toInt();
    recordImage_->hide();
    clearPicture();

    const int recordType = selectedRecordType();
    // For binary types this kind is computed again inside LoadRawImageParameters, after the item
    // has been corrected.
    previewImageKind_ = previewImageKind(recordType, compressionComboBox_->currentIndex());
    if (isBinaryImageType(recordType) && !LoadRawImageParameters())
        return;
    if (!hasCompressedImageExtension(fileName) && !readRawSize(rawImageWidth_, rawImageHeight_))
        return;

    // Target 1 is the only target showPreview accepts.
    mainWindow_.editingState().PreviewTarget = 1;
    mainWindow_.LoadImageFileForPreview(fileName, rawImageWidth_, rawImageHeight_, previewImageKind_, recordType);
    recordImage_->show();
}

void InsertImageIntoNistForm::showPreview(int target, const QImage& picture)
{
    // Previews loaded for other targets are ignored.
    if (target != 1)
        return;
    // The picture is stored even when null, so fitPreview and previewPicture see the current
    // state.
    previewPicture_ = picture;
    if (picture.isNull()) {
        recordImage_->clear();
        return;
    }
    recordImage_->setPixmap(QPixmap::fromImage(picture));
    fitPreview();
}

void InsertImageIntoNistForm::fitPreview()
{
    // No picture, or one too thin for a pixel of the box, shows nothing.
    recordImage_->setFixedSize(previewBoxSize(previewPicture_.size(), imageArea_->size()).expandedTo(QSize(0, 0)));
}

// Returns -1 when inserting, so the caller passes -1 as the IDC for a new record.
std::optional<int> InsertImageIntoNistForm::chosenIdc()
{
    if (insertNewRecordRadioButton_->isChecked())
        return -1;
    const QListWidgetItem* item = selectRecordForReplacingListBox_->currentItem();
    if (!item) {
        showMessage(QStringLiteral("Please select the IDC of the record to replace."));
        return std::nullopt;
    }
    const std::optional<std::int32_t> idc = main_window::idcNumber(item->text());
    if (!idc) {
        showMessage(
            QStringLiteral("The IDC \"%1\" is not a number; that record cannot be replaced.").arg(item->text()));
        return std::nullopt;
    }
    return *idc;
}

// Type 2 is written without a file and closes at once. Other types are checked in order:
// insertable type, IDC, file existence, and whether a missing file is allowed. The record is then
// written with or without an image. The busy guard and wait cursor are released at the end of the
// inner block, before success or failure is handled.
bool InsertImageIntoNistForm::InsertRecordButtonClick()
{
    main_window::EditingState& state = mainWindow_.editingState();
    state.PreviewTarget = 1;
    const int recordType = selectedRecordType();
    std::int32_t written = record_library::kEditRefused;
    std::optional<int> idc;
    {
        const window_support::BusyGuard busy{previewButton_, insertRecordButton_, closeButton_};
        const window_support::WaitCursor wait;
        if (recordType == 2) {
            // A type 2 record is written as a new record (-1) with no file and a size of 0.
            written = mainWindow_.InsertImageFile(2, -1, QString(), 0, 0, 0);
            if (written == record_library::kEditRefused)
                return false;
            UpdateInsertImageControls(0);
            accept();
            return true;
        }
        if (!isInsertableType(recordType)) {
            showMessage(QStringLiteral("Records of Type-%1 cannot be inserted from an image file.").arg(recordType));
            return false;
        }
        idc = chosenIdc();
        if (!idc)
            return false;
        const QString fileName = fileNameEdit_->text();
        if (!fileName.isEmpty() && !QFileInfo(fileName).isFile()) {
            showMessage(QStringLiteral("File for insertion was not found. Bad file name."));
            return false;
        }
        // Only types whose facts allow it may be inserted without a file. Otherwise the size edits
        // and the picture are cleared as well.
        if (fileName.isEmpty() && !record_library::recordTypeFacts(recordType)->dialog_inserts_without_file) {
            showMessage(QStringLiteral("Please select a file for insertion"));
            widthEdit_->clear();
            heightEdit_->clear();
            clearPicture();
            return false;
        }
        if (fileName.isEmpty()) {
            showMessage(QStringLiteral("No file was selected.\r\nRecord without image will be inserted."));
            written = mainWindow_.InsertImageFile(recordType, *idc, QString(), 0, 0, 0);
        } else {
            // Example: grey item 1, uncompressed, gives kind 1 and "Auto detect" gives 0; binary
            // item 1, Group 4, gives 1 and binary uncompressed gives 0.
            int kind = compressionComboBox_->currentIndex() == 1 ? 1 : 0;
            int width = 0;
            int height = 0;
            // Width and height stay 0 when neither condition holds, for example a grey type with
            // "Auto detect".
            if ((isBinaryImageType(recordType) || kind == 1) && !readRawSize(width, height))
                return false;
            if (isBinaryImageType(recordType) && !hasCompressedImageExtension(fileName)) {
                // Group 4 stays where the data is Group 4 of the size inserted; any other choice is
                // corrected by the size test, as a preview decides it: the item chosen before the
                // size was known may be the wrong one.
                kind = binaryItemOfFile(fileName, kind, width, height);
                // The combo box shows the kind that is actually written.
                compressionComboBox_->setCurrentIndex(kind);
            }
            written = mainWindow_.InsertImageFile(recordType, *idc, fileName, kind, width, height);
        }
    }
    if (written == record_library::kEditRefused)
        return false;  // the library has said why; the choices stay for another try
    // Rebuilds the replace list from the library after the write.
    UpdateInsertImageControls(recordTypeComboBox_->currentIndex());
    // RecordInserted is 1 only for a new record; a replacement leaves it 0.
    state.RecordInserted = *idc == -1 ? 1 : 0;
    widthEdit_->clear();
    heightEdit_->clear();
    fileNameEdit_->clear();
    clearPicture();
    accept();
    return true;
}

}  // namespace dialogs
