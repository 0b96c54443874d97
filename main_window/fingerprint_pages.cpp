// The fingerprint pages of the main window (Types 3 to 6): the hands view, the finger slots'
// clicks and menu, and the grid click that opens the header dialog.
#include "main_window/main_nist_form.h"

#include "main_window/file_names.h"
#include "main_window/hands_view.h"
#include "main_window/record_page.h"
#include "main_window/record_picture.h"
#include "main_window/viewer_hand_over.h"
#include "window_support/wait_cursor.h"
#include "window_support/window_shell.h"

#include "record_library/model/parser.h"
#include "record_library/model/record_library.h"
#include "record_library/model/record_types.h"
#include "record_library/model/whole_file.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMenu>

namespace main_window {

namespace {

using record_library::isFingerprintType;
// Maps types 3 to 6 onto the indexes 0 to 3 of the per-page arrays; it is only valid for
// fingerprint types, so every caller checks that first.
std::size_t pageIndex(int recordType) { return static_cast<std::size_t>(recordType - 3); }

const record_library::FingerprintImageRecord* fingerprintRecord(int recordType, int index)
{
    // Out-of-range indexes, including the -1 of an empty slot, give null, so a slot's table entry
    // can be passed straight in.
    if (!isFingerprintType(recordType) || index < 0 || index >= record_library::recordListCount(recordType))
        return nullptr;
    // The cast relies on the fingerprint types' lists holding FingerprintImageRecord objects.
    return static_cast<const record_library::FingerprintImageRecord*>(record_library::recordAt(recordType, index));
}

// A header text as the dialog takes it: the number, or 1 when it is none.
int headerNumber(const QByteArray& text) { return record_library::integerOr(text.trimmed(), 1); }

const QString kWsqFilter = QStringLiteral("FBI Wavelet Scalar Quantization (*.wsq)");
const QString kBmpFilter = QStringLiteral("Windows bitmaps (*.bmp)");

}  // namespace

// --- hands view ----------------------------------------------------------------------------------

void MainNISTForm::clearHandsViews()
{
    // With the counts back at 0, the next ShowHandsView of a new file compares against 0, so an
    // over-full page is reported again.
    shownFingerRecordCounts_.fill(0);
    for (const record_library::RecordTypeFacts& facts : record_library::allRecordTypes()) {
        if (!facts.fingerprint)
            continue;
        // Each slot, slot 0 included, is marked -1 for "no record" until the page is placed again.
        fingerPositionRecords_[pageIndex(facts.type)].fill(-1);
        page(facts.type)->handsView()->clearSlots(EmptyFingerBitmap(facts.type));
    }
}

void MainNISTForm::ShowHandsView(int recordType)
{
    if (!isFingerprintType(recordType))
        return;
    const HandsPlacement placement = placeFingerprintRecords(recordType);
    // Every insert and header edit rebuilds the view; the user has been told of the same count.
    int& shownCount = shownFingerRecordCounts_[pageIndex(recordType)];
    // The message comes only when the count differs from the one last shown, so rebuilding with an
    // unchanged count stays silent. It is also empty at 14 records or fewer.
    if (placement.recordCount != shownCount) {
        shownCount = placement.recordCount;
        const QString message = tooManyFingerRecordsMessage(recordType, placement.recordCount);
        if (!message.isEmpty())
            record_library::showLibraryError(message);
    }
    // The slot-to-record table is kept so that later presses and clicks find their record without
    // placing everything again.
    fingerPositionRecords_[pageIndex(recordType)] = placement.fingerPositionRecords();
    page(recordType)->handsView()->showPlacement(placement, EmptyFingerBitmap(recordType),
                                                 CutOffFingerBitmap(recordType), [recordType](int index) {
                                                     return fingerprintRecord(recordType, index)->bitmap;
                                                 });
}

const std::array<int, 15>& MainNISTForm::FingerPositionRecords(int recordType) const
{
    // The all -1 table is built once and returned for other types, so indexing it by any slot
    // reads "no record" and not another page's data.
    static const std::array<int, 15> none = [] {
        std::array<int, 15> table{};
        table.fill(-1);
        return table;
    }();
    return isFingerprintType(recordType) ? fingerPositionRecords_[pageIndex(recordType)] : none;
}

int MainNISTForm::SelectedFingerPosition(int recordType) const
{
    // Slots are numbered from 1, so 0 means no position is selected.
    return isFingerprintType(recordType) ? selectedFingerPositions_[pageIndex(recordType)] : 0;
}

// --- slot clicks ---------------------------------------------------------------------------------

void MainNISTForm::FingerSlotPress(int recordType, int slot)
{
    if (!isFingerprintType(recordType) || slot < 1 || slot > kFingerSlotCount)
        return;
    // A press stores both the position, which Insert uses as FGP1, and the record index (-1 for an
    // empty slot), which popupRecord and the header dialog read.
    selectedFingerPositions_[pageIndex(recordType)] = slot;
    selectedFingerRecord_ = FingerPositionRecords(recordType)[static_cast<std::size_t>(slot)];
}

void MainNISTForm::FingerSlotClick(int recordType, int slot)
{
    if (!isFingerprintType(recordType) || slot < 1 || slot > kFingerSlotCount)
        return;
    // A click refreshes only the record index. An empty slot gives -1, fingerprintRecord returns
    // null, and nothing is handed to the viewer.
    selectedFingerRecord_ = FingerPositionRecords(recordType)[static_cast<std::size_t>(slot)];
    if (const auto* record = fingerprintRecord(recordType, selectedFingerRecord_))
        handOverToViewer(*links_, *record, CurrentFileName());
}

// --- header dialog -------------------------------------------------------------------------------

void MainNISTForm::fillHeaderEditingState(int recordType, const record_library::FingerprintImageRecord& record)
{
    editing_.HeaderRecordType = recordType;
    // recordTypeFacts is dereferenced unchecked, so callers pass only fingerprint types: the
    // popup's type, or a type that has already yielded a record.
    editing_.BinaryImageRecord = record_library::recordTypeFacts(recordType)->bitonal ? 1 : 0;
    editing_.RecordHasDateField = 0;
    // Each header field takes its number, or 1 when the text is not a number.
    editing_.CurrentRecordIDC = headerNumber(record.idc);
    editing_.CurrentIMP = headerNumber(record.imp);
    editing_.CurrentFGP1 = headerNumber(record.fgp1);
    editing_.CurrentFGP2 = headerNumber(record.fgp2);
    editing_.CurrentFGP3 = headerNumber(record.fgp3);
    editing_.CurrentFGP4 = headerNumber(record.fgp4);
    editing_.CurrentFGP5 = headerNumber(record.fgp5);
    editing_.CurrentFGP6 = headerNumber(record.fgp6);
    editing_.CurrentISR = headerNumber(record.isr);
    editing_.CurrentHLL = headerNumber(record.hll);
    editing_.CurrentVLL = headerNumber(record.vll);
    editing_.CurrentGCA = headerNumber(record.gca);
}

void MainNISTForm::FingerprintGridClick(int recordType)
{
    RecordPage* recordPage = page(recordType);
    // A missing page, or a selected index outside the list, leaves the dialog closed.
    const auto* record = recordPage ? fingerprintRecord(recordType, recordPage->selectedIndex()) : nullptr;
    if (!record)
        return;
    editing_.CurrentFieldRow = recordPage->currentFieldNumber();
    fillHeaderEditingState(recordType, *record);
    FingerprintHeaderRequest request;
    // The dialog previews the picture the page currently shows.
    request.preview = recordPage->picture()->picture();
    links_->ShowFingerprintHeaderDialog(request);
}

// --- slot menu -----------------------------------------------------------------------------------

void MainNISTForm::buildFingerprintPopup()
{
    fingerprintPopup_ = new QMenu(this);
    fingerprintPopup_->setObjectName(QStringLiteral("PopupMenu4Fingerprint"));
    window_support::MenuBuilder items(*this);
    QMenu* popup = fingerprintPopup_;
    // No "Delete": records cannot be deleted yet, and an item that does nothing misleads.
    items.item(popup, "MenuEditType4", QStringLiteral("Edit"), [this] { MenuEditType4Click(); });
    items.item(popup, "MenuCopyType4", QStringLiteral("Copy to Clipboard"), [this] { MenuCopyType4Click(); });
    items.item(popup, "MenuSaveAsWSQType4", QStringLiteral("Save as WSQ..."), [this] { MenuSaveAsWSQType4Click(); });
    items.item(popup, "MenuSaveAsBMPType4", QStringLiteral("Save as BMP..."), [this] { MenuSaveAsBMPType4Click(); });
}

void MainNISTForm::FingerSlotPopup(int recordType, int slot, const QPoint& globalPosition)
{
    // Only the grey-scale pages carry the menu.
    const record_library::RecordTypeFacts* facts = record_library::recordTypeFacts(recordType);
    // An unknown type gives null facts and shows no menu, just as the bitonal pages show none.
    if (!facts || !facts->fingerprint || facts->bitonal)
        return;
    // The keyboard's menu key brings no press: the slot that asked is the one the menu acts on.
    FingerSlotPress(recordType, slot);
    // The menu actions take no arguments, so they read the page type from here and the record from
    // the press above.
    popupRecordType_ = recordType;
    // The items are fitted to the slot before the menu opens, so an empty slot never shows actions
    // that need a record.
    PopupMenu4FingerprintPopup();
    fingerprintPopup_->popup(globalPosition);
}

void MainNISTForm::PopupMenu4FingerprintPopup()
{
    const bool withRecord = popupRecord() != nullptr;
    for (QAction* action : fingerprintPopup_->actions()) {
        // On an empty slot, Edit reads "Insert" and every other item is hidden, since each of them
        // needs a record.
        if (action->objectName() == QLatin1String("MenuEditType4"))
            action->setText(withRecord ? QStringLiteral("Edit") : QStringLiteral("Insert"));
        else
            action->setVisible(withRecord);
    }
}

const record_library::FingerprintImageRecord* MainNISTForm::popupRecord() const
{
    // This is the record of the last pressed slot on the popup's page, or null when that slot was
    // empty.
    return fingerprintRecord(popupRecordType_, selectedFingerRecord_);
}

void MainNISTForm::MenuEditType4Click()
{
    FingerprintHeaderRequest request;
    if (const auto* record = popupRecord()) {
        fillHeaderEditingState(popupRecordType_, *record);
        request.preview = record->bitmap;
    } else {
        // A new record at the pressed finger: no record is named, so OK can only add one.
        editing_.HeaderRecordType = popupRecordType_;
        editing_.BinaryImageRecord = 0;
        editing_.RecordHasDateField = 0;
        editing_.CurrentRecordIDC = -1;
        editing_.CurrentIMP = 0;
        // The new record takes the position pressed last on this page, so it lands in the slot the
        // menu was opened on.
        editing_.CurrentFGP1 = SelectedFingerPosition(popupRecordType_);
        editing_.CurrentFGP2 = editing_.CurrentFGP3 = editing_.CurrentFGP4 = editing_.CurrentFGP5 =
            editing_.CurrentFGP6 = 255;
        editing_.CurrentISR = 1;
        editing_.CurrentHLL = 0;
        editing_.CurrentVLL = 0;
        editing_.CurrentGCA = 1;
        // With no record yet, the dialog previews the type's empty placeholder.
        request.preview = EmptyFingerBitmap(popupRecordType_);
        request.insertNewRecord = true;
    }
    links_->ShowFingerprintHeaderDialog(request);
}

void MainNISTForm::MenuCopyType4Click()
{
    const auto* record = popupRecord();
    // A missing or cut-off record ends the copy and leaves the clipboard untouched.
    if (!record || refuseCutOffRecord(*record))
        return;
    QGuiApplication::clipboard()->setImage(record->bitmap);
}

QString MainNISTForm::askPictureFileName(const QString& filter, const QString& extension)
{
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Save As");
    request.filters = {filter};
    request.parent = this;
    const std::optional<window_support::FileChoice> choice = files_->saveFile(request);
    // Cancelling, or choosing an empty name, returns an empty string, which both save actions
    // treat as "stop".
    if (!choice || choice->fileName.isEmpty())
        return {};
    // The question is asked for the name that is written, extension included.
    const QString fileName = withExtension(choice->fileName, extension);
    // Declining to replace an existing file also returns an empty string, just like cancelling.
    return confirmReplacing(fileName) ? fileName : QString();
}

bool MainNISTForm::MenuSaveAsWSQType4Click()
{
    const auto* record = popupRecord();
    // Said before asking for a name: a name would be chosen in vain.
    if (!record || refuseCutOffRecord(*record))
        return false;
    // Only a GCA that reads "1" after trimming passes, since the stored bytes are written
    // unconverted and the message treats any other value as not WSQ.
    if (record->gca.trimmed() != "1") {
        record_library::showLibraryError(
            QStringLiteral("Cannot save as WSQ file. Original image is not in WSQ format."));
        return false;
    }
    const QString fileName = askPictureFileName(kWsqFilter, QStringLiteral(".wsq"));
    if (fileName.isEmpty())
        return false;
    // The wait cursor lasts until the function returns, covering the write and any error message.
    const window_support::WaitCursor wait;
    // The stored stream exactly as the transaction holds it.
    const std::span<const std::uint8_t> bytes = record->imageBytes();
    const record_library::FileWriteResult result = record_library::writeWholeFile(fileName, bytes);
    if (!result.written)
        record_library::showLibraryError(
            QStringLiteral("String could not be written. Details: %1: %2")
                .arg(result.created ? QStringLiteral("WriteError") : QStringLiteral("OpenError"), result.reason));
    return result.written;
}

bool MainNISTForm::MenuSaveAsBMPType4Click()
{
    const auto* record = popupRecord();
    if (!record || refuseCutOffRecord(*record))
        return false;
    const QString fileName = askPictureFileName(kBmpFilter, QStringLiteral(".bmp"));
    if (fileName.isEmpty())
        return false;
    const window_support::WaitCursor wait;
    // Encoded in memory, then written by the one atomic writer.
    QBuffer encoded;
    // The buffer must be open for writing before QImageWriter can put the encoded bitmap into its
    // byte array.
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, "bmp");
    bool written = writer.write(pictureWithKnownResolution(*record, record->bitmap));
    // The encoder's error text is taken in any case, and the file writer's reason replaces it once
    // encoding succeeds.
    QString reason = writer.errorString();
    if (written) {
        // The file is written only after the whole BMP has been encoded, so an encoding failure
        // never touches the disk.
        const record_library::FileWriteResult result = record_library::writeWholeFile(fileName, encoded.data());
        written = result.written;
        reason = result.reason;
    }
    // One message covers both an encoding failure and a file-writing failure, each with its own
    // reason.
    if (!written)
        record_library::showLibraryError(
            QStringLiteral("Error: the picture could not be saved as %1. Details: %2").arg(fileName, reason));
    return written;
}

}  // namespace main_window
