/*
 * Edits the header of the main window's current image record (impression type, six finger
 * positions, scanning resolution, width, height, compression), or takes an image file for a new or
 * replacement record. FormShow loads every control from the main window's editing state and the
 * request given through setRequest, so setRequest must come first. The change handlers keep the
 * finger lists, size edits and compression list enabled in step with one another. Previews go
 * through the main window: PreviewTarget is set to 2 before a load, and only previewReady signals
 * for target 2 reach this dialog. OK either inserts the chosen file and then applies the header to
 * the record it returned, or writes the header only when a value differs from the record's.
 */
#include "dialogs/insert_type_4_record_form.h"

#include "dialogs/fingerprint_header_choices.h"
#include "dialogs/insert_image_choices.h"
#include "main_window/main_nist_form.h"
#include "window_support/wait_cursor.h"
#include "window_support/window_shell.h"

#include "record_library/editing/record_editing.h"
#include "record_library/model/parser.h"
#include "record_library/model/queries.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>

namespace dialogs {

namespace {

// Each item's code is stored as the item's data, which selectedCode reads back. With an empty
// vector the list has no current item, so selectedCode returns -1 for it.
void fillList(QComboBox* list, const std::vector<CodeItem>& items)
{
    list->clear();
    for (const CodeItem& item : items)
        list->addItem(item.text, item.code);
    list->setCurrentIndex(0);
}

// The buddy lets the label's mnemonic move focus to its field.
QLabel* labelFor(const char* name, const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// Only the lists whose items never change are filled here. The compression list depends on whether
// the record is binary, so FormShow refills it on each showing.
Type4RecordForm::Type4RecordForm(main_window::MainNISTForm& mainWindow, window_support::MessageBoxes& messages,
                                 window_support::FileDialogs& files, QWidget* parent)
    : ScreenCentredDialog(parent), mainWindow_(mainWindow), messages_(messages), files_(files)
{
    setObjectName(QStringLiteral("Type4RecordForm"));
    setModal(true);
    resize(601, 560);

    // Returns the same pointer with its own type, so each member keeps its concrete widget type
    // after its object name is set.
    auto make = [this](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    fileNameEdit_ = make(new QLineEdit(this), "FileNameEdit");
    openFileButton_ = make(new QPushButton(QStringLiteral("..."), this), "OpenFileButton");
    // As narrow as its three dots need (the style would give it a word's width), for the file
    // name's sake.
    openFileButton_->setMaximumWidth(openFileButton_->fontMetrics().horizontalAdvance(QStringLiteral("...")) +
                                     4 * openFileButton_->fontMetrics().averageCharWidth());
    idcEdit_ = make(new QLineEdit(this), "IDC_Edit");
    idcEdit_->setReadOnly(true);
    impList_ = make(new QComboBox(this), "IMPComboBox");
    // Finger list N is stored at index N-1, so position 1 is at index 0 and position 6 is at index
    // 5.
    for (int position = 1; position <= 6; ++position) {
        auto* list = new QComboBox(this);
        list->setObjectName(QStringLiteral("FGP%1ComboBox").arg(position));
        fingerLists_[static_cast<std::size_t>(position - 1)] = list;
    }
    isrList_ = make(new QComboBox(this), "ISRComboBox");
    gcaList_ = make(new QComboBox(this), "GCAComboBox");
    widthEdit_ = make(new QLineEdit(this), "ImageWidthEdit");
    heightEdit_ = make(new QLineEdit(this), "ImageHeightEdit");
    // Digits only, enough for the largest side a binary header holds.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this);
    // Both edits share one validator, which the dialog owns.
    widthEdit_->setValidator(digits);
    heightEdit_->setValidator(digits);
    previewImage_ = make(new QLabel(this), "PreviewImage");
    previewImage_->setScaledContents(true);
    previewButton_ = make(new QPushButton(QStringLiteral("Preview image"), this), "PreviewButton");
    okButton_ = make(new QPushButton(QStringLiteral("OK"), this), "OKButton");
    cancelButton_ = make(new QPushButton(QStringLiteral("Cancel"), this), "CancelButton");

    auto* form = new QGridLayout;
    int row = 0;
    // row is captured by reference, so each call places its label and field one row below the
    // previous call's.
    auto addRow = [&](const char* labelName, const QString& text, QWidget* field) {
        form->addWidget(labelFor(labelName, text, field, this), row, 0);
        form->addWidget(field, row, 1);
        ++row;
    };
    auto* fileRow = new QWidget(this);
    auto* fileLayout = new QHBoxLayout(fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(fileNameEdit_, 1);
    fileLayout->addWidget(openFileButton_);
    addRow("FilenameLabel", QStringLiteral("Filename"), fileRow);
    addRow("IDCLabel", QStringLiteral("Image designation character (IDC)"), idcEdit_);
    addRow("IMPLabel", QStringLiteral("Impression type (IMP)"), impList_);
    addRow("FGPLabel", QStringLiteral("Known or most probable Finger position (FGP)"), fingerList(1));
    // Indexed by position-2: position 2 gives "Second" and position 6 gives "Sixth".
    const char* ordinals[] = {"Second", "Third", "Fourth", "Fifth", "Sixth"};
    for (int position = 2; position <= 6; ++position) {
        const QString name = QStringLiteral("FGP%1Label").arg(position);
        form->addWidget(labelFor(name.toLatin1().constData(),
                                 QStringLiteral("%1 possible Finger position (FGP%2)")
                                     .arg(QLatin1String(ordinals[position - 2]))
                                     .arg(position),
                                 fingerList(position), this),
                        row, 0);
        form->addWidget(fingerList(position), row, 1);
        ++row;
    }
    addRow("ISRLabel", QStringLiteral("Image scanning resolution (ISR)"), isrList_);
    addRow("GCALabel", QStringLiteral("Grayscale compression algorithm (GCA)"), gcaList_);
    addRow("ImageWidthLabel", QStringLiteral("Image width"), widthEdit_);
    addRow("ImageHeightLabel", QStringLiteral("Image height"), heightEdit_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(previewButton_);
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addStretch(1);
    left->addLayout(buttons);
    // Kept so that previewSideWithinScreen can measure the width the fields need.
    fieldsColumn_ = left;
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(previewImage_, 0, Qt::AlignTop);

    // The lists that keep their selection between showings are filled once.
    // As wide as their items where the screen has room (the GCA list's change with the record); on a
    // small screen they give up width before the dialog runs off it.
    for (QComboBox* list : findChildren<QComboBox*>()) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        window_support::allowNarrowerThanItems(*list);
    }
    growToContents();

    fillList(impList_, impressionTypeItems());
    fillList(fingerList(1), fingerPositionItems(false));
    for (int position = 2; position <= 6; ++position)
        fillList(fingerList(position), fingerPositionItems(true));
    fillList(isrList_, scanningResolutionItems());

    // Only lists 1 to 5 are connected, because each change can only enable or clear the lists
    // after it, and list 6 has no list after it.
    for (int position = 1; position <= 5; ++position)
        connect(fingerList(position), &QComboBox::activated, this, [this, position] { FGPComboBoxChange(position); });
    connect(gcaList_, &QComboBox::activated, this, [this] { GCAComboBoxChange(); });
    connect(openFileButton_, &QPushButton::clicked, this, [this] { OpenFileButtonClick(); });
    connect(previewButton_, &QPushButton::clicked, this, [this] { PreviewButtonClick(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
    // The main window delivers every preview through this signal; showPreview drops those whose
    // target is not 2.
    connect(&mainWindow_, &main_window::MainNISTForm::previewReady, this,
            [this](int target, const QImage& picture) { showPreview(target, picture); });
}

void Type4RecordForm::setRequest(const main_window::FingerprintHeaderRequest& request) { request_ = request; }

int Type4RecordForm::recordType() const { return mainWindow_.editingState().HeaderRecordType; }

bool Type4RecordForm::binaryRecord() const { return mainWindow_.editingState().BinaryImageRecord == 1; }

// Returns -1 when the list has no current item; otherwise returns the code stored with the item.
int Type4RecordForm::selectedCode(const QComboBox* list)
{
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

// Example: for code 99 with no matching item, unlistedItem(99) is appended and selected; a later
// call with code 3 first removes that item. Removal runs from the end, so each removal leaves the
// indices still to be checked unchanged.
void Type4RecordForm::selectCode(QComboBox* list, int code)
{
    // An "Unlisted" item belongs to the record shown before: it goes before a new one is chosen.
    for (int index = list->count() - 1; index >= 0; --index)
        if (list->itemText(index).startsWith(QLatin1String("Unlisted ")))
            list->removeItem(index);
    const int index = list->findData(code);
    if (index >= 0) {
        list->setCurrentIndex(index);
        return;
    }
    const CodeItem unlisted = unlistedItem(code);
    list->addItem(unlisted.text, unlisted.code);
    list->setCurrentIndex(list->count() - 1);
}

void Type4RecordForm::showMessage(const QString& text, const QString& caption)
{
    window_support::MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.caption = caption;
    request.text = text;
    request.parent = this;
    messages_.show(request);
}

// The order matters here. The compression list is refilled before its code is selected, and
// updateSizeEditsEnabled runs only after that, because it reads the selected compression code.
void Type4RecordForm::FormShow()
{
    centreOnScreen();
    const main_window::EditingState& state = mainWindow_.editingState();
    newImage_ = false;
    headerChanged_ = false;
    fileNameEdit_->clear();
    previewButton_->hide();
    if (const QString caption = headerDialogCaption(state.HeaderRecordType); !caption.isEmpty())
        setWindowTitle(caption);

    fillList(gcaList_, compressionItems(binaryRecord()));
    // A new record has no IDC yet, so the edit shows a placeholder and never a number.
    idcEdit_->setText(request_.insertNewRecord ? QStringLiteral("(new record)") : QString::number(state.CurrentRecordIDC));
    selectCode(impList_, state.CurrentIMP);
    const std::array<int, 6> positions{state.CurrentFGP1, state.CurrentFGP2, state.CurrentFGP3,
                                       state.CurrentFGP4, state.CurrentFGP5, state.CurrentFGP6};
    for (int position = 1; position <= 6; ++position)
        selectCode(fingerList(position), positions[static_cast<std::size_t>(position - 1)]);
    selectCode(isrList_, state.CurrentISR);
    widthEdit_->setText(QString::number(state.CurrentHLL));
    heightEdit_->setText(QString::number(state.CurrentVLL));
    selectCode(gcaList_, state.CurrentGCA);
    updateSizeEditsEnabled();
    updateCompressionEnabled();

    // The finger positions after the first "Empty" one are Empty and cannot be chosen.
    for (int position = 2; position <= 6; ++position)
        fingerList(position)->setEnabled(true);
    // The search stops at list 5, since list 6 has nothing after it. Example: if list 3 is Empty,
    // lists 4 to 6 are disabled. List 1 is not checked, so lists 2 to 6 stay enabled whatever list
    // 1 holds.
    for (int position = 2; position <= 5; ++position)
        if (selectedCode(fingerList(position)) == kEmptyFingerPosition) {
            for (int later = position + 1; later <= 6; ++later)
                fingerList(later)->setEnabled(false);
            break;
        }

    // Field rows 3 to 8 map to IMP, FGP, ISR, width, height and GCA. The size edits take focus
    // only when enabled, because a disabled widget cannot hold focus.
    switch (state.CurrentFieldRow) {
    case 3: impList_->setFocus(); break;
    case 4: fingerList(1)->setFocus(); break;
    case 5: isrList_->setFocus(); break;
    case 6: if (widthEdit_->isEnabled()) widthEdit_->setFocus(); break;
    case 7: if (heightEdit_->isEnabled()) heightEdit_->setFocus(); break;
    case 8: gcaList_->setFocus(); break;
    default: break;
    }

    previewPicture_ = request_.preview;
    fitPreviewImage();
}

// Example: choosing Empty in list 2 sets lists 3 to 6 to Empty and disables them. Choosing a
// finger in list 2 afterwards enables only list 3. Lists 4 to 6 stay Empty and disabled until list
// 3 changes in turn.
void Type4RecordForm::FGPComboBoxChange(int position)
{
    if (position == 1) {
        fingerList(2)->setEnabled(true);
        return;
    }
    if (position < 2 || position > 5)
        return;
    if (selectedCode(fingerList(position)) == kEmptyFingerPosition) {
        for (int later = position + 1; later <= 6; ++later) {
            selectCode(fingerList(later), kEmptyFingerPosition);
            fingerList(later)->setEnabled(false);
        }
    } else {
        fingerList(position + 1)->setEnabled(true);
    }
}

// The sizes can be edited only for raw data: any binary record, or a grey record whose compression
// code is 0. Example: a grey record with code 1 gets both edits disabled.
void Type4RecordForm::updateSizeEditsEnabled()
{
    const bool enabled = binaryRecord() || selectedCode(gcaList_) == 0;
    widthEdit_->setEnabled(enabled);
    heightEdit_->setEnabled(enabled);
}

void Type4RecordForm::updateCompressionEnabled()
{
    // The compression describes the data: the user declares it only for a new binary image.
    gcaList_->setEnabled(newImage_ && binaryRecord());
}

void Type4RecordForm::GCAComboBoxChange() { updateSizeEditsEnabled(); }

// Empty or non-numeric text gives 0. The validator limits input to five digits, so the conversion
// cannot overflow an int.
int Type4RecordForm::numberIn(const QLineEdit* edit) const
{
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

void Type4RecordForm::OpenFileButtonClick()
{
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Open");
    request.filters = imageFileOpenFilters();
    request.parent = this;
    const std::optional<window_support::FileChoice> choice = files_.openFile(request);
    const bool chosen = choice && !choice->fileName.isEmpty();
    if (chosen) {
        fileNameEdit_->setText(choice->fileName);
        newImage_ = true;
        // A compressed file brings its own compression and size. Raw data keeps the size shown (the
        // record's, for a replacement) and is previewed only with one; "Preview image" shows it
        // again once the user has typed its size.
        const int compression = binaryRecord() ? 0 : compressionOfFile(choice->fileName);
        selectCode(gcaList_, compression);
        updateSizeEditsEnabled();
        updateCompressionEnabled();
        if (compression != 0) {
            PreviewButtonClick();
            // The sizes are copied from previewPicture_ as PreviewButtonClick left it, so they
            // match the decoded picture.
            widthEdit_->setText(QString::number(previewPicture_.width()));
            heightEdit_->setText(QString::number(previewPicture_.height()));
            return;
        }
        previewButton_->show();
    }
    // Chosen or not, the file in the edit is shown as the dialog now describes it: after a cancel
    // that is the earlier choice again (the record's own picture when there was none).
    const QString fileName = fileNameEdit_->text();
    if (fileName.isEmpty())
        return;
    // Raw data is previewed only when both sizes are positive. Otherwise a null picture is sent to
    // the same handler the signal uses, which clears the preview.
    if (compressionOfFile(fileName) != 0 || (numberIn(widthEdit_) > 0 && numberIn(heightEdit_) > 0))
        PreviewButtonClick();
    else
        showPreview(2, QImage());
}

void Type4RecordForm::PreviewButtonClick()
{
    const window_support::WaitCursor wait;
    // The target is set before any early return, so a preview arriving later is still taken as
    // this dialog's.
    mainWindow_.editingState().PreviewTarget = 2;
    const QString fileName = fileNameEdit_->text();
    if (fileName.isEmpty())
        return;
    if (!QFileInfo::exists(fileName)) {
        showMessage(QStringLiteral("File for preview was not found. Bad filename."), QStringLiteral("Error"));
        return;
    }
    const window_support::BusyGuard busy{previewButton_, cancelButton_};
    // The user's compression and sizes stay as they are: this only shows the data with them.
    previewPicture_ = QImage();
    const int width = numberIn(widthEdit_);
    const int height = numberIn(heightEdit_);
    using record_library::PreviewKind;
    // Grey records always preview as uncompressed grey of the given size. Binary records use Group
    // 4 for compression code 1 and packed rows for any other code.
    const PreviewKind kind = !binaryRecord()                ? PreviewKind::grey_uncompressed
                             : selectedCode(gcaList_) == 1 ? PreviewKind::type6_group4
                                                           : PreviewKind::type6_packed;
    mainWindow_.LoadImageFileForPreview(fileName, width, height, kind, recordType());
    fitPreviewImage();
}

void Type4RecordForm::showPreview(int target, const QImage& picture)
{
    // Other targets belong to other views of the main window.
    if (target != 2)
        return;
    previewPicture_ = picture;
    fitPreviewImage();
}

// The preview's long side: its usual size, or what the screen leaves beside the fields.
int Type4RecordForm::previewSideWithinScreen() const
{
    // Without a screen or layout there is nothing to measure, so the usual side is used.
    const QScreen* where = screen();
    if (!where || !layout())
        return kHeaderPreviewSide;
    const QMargins margins = layout()->contentsMargins();
    const QMargins frameMargins = window_support::expectedFrameMargins(*this);
    const int frame = frameMargins.left() + frameMargins.right();
    // Example: an available width of 1366, a 16-pixel frame, margins of 9 and 9 and a spacing of 6
    // leave 1326. With a fields column of 500, the value 826 is passed to headerPreviewSide.
    const int beside = where->availableGeometry().width() - frame - margins.left() - margins.right() -
                       layout()->spacing();
    return headerPreviewSide(beside - fieldsColumn_->sizeHint().width());
}

void Type4RecordForm::fitPreviewImage()
{
    const QSize box = headerPreviewSize(previewPicture_.size(), previewSideWithinScreen());
    // A fixed size of 0 by 0 gives the preview no room in the layout, so the fields take the whole
    // dialog.
    if (box.isEmpty()) {
        previewImage_->clear();
        previewImage_->setFixedSize(0, 0);
        return;
    }
    // The label scales its contents, so the pixmap is stretched to the fixed box.
    previewImage_->setPixmap(QPixmap::fromImage(previewPicture_));
    previewImage_->setFixedSize(box);
}

bool Type4RecordForm::OKButtonClick()
{
    // All values are read before any check, so the checks and the write use the same snapshot of
    // the controls.
    main_window::EditingState& state = mainWindow_.editingState();
    state.PreviewTarget = 2;
    const int type = state.HeaderRecordType;
    const int imp = selectedCode(impList_);
    std::array<int, 6> fgp{};
    for (int position = 1; position <= 6; ++position)
        fgp[static_cast<std::size_t>(position - 1)] = selectedCode(fingerList(position));
    const int isr = selectedCode(isrList_);
    const int hll = numberIn(widthEdit_);
    const int vll = numberIn(heightEdit_);
    const int gca = selectedCode(gcaList_);

    if (request_.insertNewRecord && !newImage_) {
        showMessage(QStringLiteral("Choose an image file for the new record."));
        return false;
    }
    // Uncompressed grey and binary data are only as wide and high as the header says.
    const bool rawData = binaryRecord() || gca == 0;
    // Example: a record with width 500 and height 400 left unchanged is not checked, so a header
    // keeps its own sizes. Changing either size, or bringing raw data in a new file, sends both
    // sizes to rawSizeRefusal.
    const bool sizeGiven = newImage_ ? compressionOfFile(fileNameEdit_->text()) == 0 || binaryRecord()
                                     : hll != state.CurrentHLL || vll != state.CurrentVLL;
    if (rawData && sizeGiven) {
        if (const std::optional<QString> refusal = rawSizeRefusal(hll, vll)) {
            showMessage(*refusal);
            return false;
        }
    }

    // No return comes between here and setEnabled(true), so the dialog is always enabled again,
    // whatever the write's outcome.
    setEnabled(false);
    const window_support::WaitCursor wait;
    bool written = true;
    if (newImage_) {
        const QString fileName = fileNameEdit_->text();
        // Binary data: 0 packed rows, 1 Group 4. Grey data: 1 raw of the given size, 0 by extension.
        const int kind = binaryRecord() ? gca : (compressionOfFile(fileName) == 0 ? 1 : 0);
        // -1 asks for a new record; otherwise the current record's image is replaced.
        const int idc = request_.insertNewRecord ? -1 : state.CurrentRecordIDC;
        // kEditRefused means nothing was written; any other value is the IDC of the record the
        // image went into.
        const std::int32_t newIdc = mainWindow_.InsertImageFile(type, idc, fileName, kind, hll, vll);
        written = newIdc != record_library::kEditRefused;
        if (written) {
            // The dialog's header goes onto the record just written; its size and compression
            // are those the data gave it.
            auto headerValue = [&](int field) {
                // A missing field reads as empty bytes, and integerOr is given 0 as the fallback
                // for it.
                return record_library::integerOr(
                    record_library::getFieldValue(type, newIdc, field, QByteArray()).value_or(QByteArray()), 0);
            };
            written = mainWindow_.ApplyType4Fields(type, newIdc, imp, fgp[0], fgp[1], fgp[2], fgp[3], fgp[4], fgp[5],
                                                   isr, headerValue(6), headerValue(7), headerValue(8))
                      == 1;
            // The image is already in this record even when applying the header fails, so the main
            // window is pointed at it either way.
            state.CurrentRecordIDC = newIdc;
        }
    } else {
        // When nothing differs, written stays true and the dialog closes without writing.
        headerChanged_ = imp != state.CurrentIMP || fgp[0] != state.CurrentFGP1 || fgp[1] != state.CurrentFGP2
                         || fgp[2] != state.CurrentFGP3 || fgp[3] != state.CurrentFGP4 || fgp[4] != state.CurrentFGP5
                         || fgp[5] != state.CurrentFGP6 || isr != state.CurrentISR || hll != state.CurrentHLL
                         || vll != state.CurrentVLL || gca != state.CurrentGCA;
        if (headerChanged_)
            written = mainWindow_.ApplyType4Fields(type, state.CurrentRecordIDC, imp, fgp[0], fgp[1], fgp[2], fgp[3],
                                                   fgp[4], fgp[5], isr, hll, vll, gca)
                      == 1;
    }
    setEnabled(true);
    // A refusal was reported by the library; the dialog stays open with the user's values.
    if (written)
        accept();
    return written;
}

}  // namespace dialogs
