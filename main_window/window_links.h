#pragma once
// What the main window hands to the other windows and dialogs: the image viewer, the insert-text,
// insert-image and fingerprint header dialogs, the batch extractor, the update check and the About
// page. Each is filled in by the window that does the work; until then a call does nothing.

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace main_window {

// What a click on a record picture hands to the image viewer window.
struct ViewerHandOver {
    QImage bitmap;
    int recordType = 0;
    QString compressionCode;  // as stored: "1", "WSQ20", ...; empty when the type has none
    int pixelsPerInch = -1;   // -1 when unknown
    QString horizontalValue;
    QString verticalValue;
    QString comment;
    // The picture's depth for the line: 1 for bitonal data, 8 when every pixel is grey, 24 for
    // colour; 0 when nothing was decoded.
    int bitDepth = 0;
    // What the picture is, for the viewer's caption and the names it proposes: the record's IDC
    // (-1 when it is no number) and the transaction file it is in (empty: not saved yet).
    int idc = -1;
    QString transactionFile;
};

// How a transaction not saved yet is named in the captions.
inline const QString kUntitledTransactionName = QStringLiteral("untitled.nist");

// What a click in a field grid hands to the insert-text dialog. The dialog's field list is
// replaced only when `fieldList` holds one (the clicked record type differs from the last).
struct TextFieldEditRequest {
    std::optional<QStringList> fieldList;
    int selectedFieldIndex = 0;  // the clicked field number - 1
};

// What opens the fingerprint header dialog. The record and its header values are in the main
// window's editing state (HeaderRecordType, CurrentRecordIDC, CurrentIMP ... CurrentGCA).
struct FingerprintHeaderRequest {
    QImage preview;  // the record's picture, or the Empty placeholder for an insert
    // Insert into an empty finger slot: OK adds a new record (CurrentRecordIDC is -1) and never
    // changes an existing one.
    bool insertNewRecord = false;
};

class WindowLinks {
public:
    virtual ~WindowLinks() = default;
    virtual void ShowImageInViewer(const ViewerHandOver&) {}
    // The Tools menu's "Image viewer": shows the viewer window as it stands.
    virtual void ShowImageViewer() {}
    virtual void ShowInsertTextDialog(const TextFieldEditRequest&) {}
    virtual void ShowInsertRecordDialog() {}
    virtual void ShowBatchExtractor() {}
    virtual void CheckForUpdates() {}
    virtual void ShowAboutPage() {}
    virtual void ShowFingerprintHeaderDialog(const FingerprintHeaderRequest&) {}
};

}  // namespace main_window
