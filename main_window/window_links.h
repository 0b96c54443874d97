#pragma once
// What the main window hands to the other windows and dialogs: the image viewer, the insert-text
// and insert-image dialogs, the batch extractor, the update check, the About page and the hands
// views of the fingerprint pages. Each is filled in by the window that does the work; until then
// a call does nothing.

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
};

// What a click in a field grid hands to the insert-text dialog. The dialog's field list is
// replaced only when `fieldList` holds one (the clicked record type differs from the last).
struct TextFieldEditRequest {
    std::optional<QStringList> fieldList;
    int selectedFieldIndex = 0;  // the clicked field number - 1
};

class WindowLinks {
public:
    virtual ~WindowLinks() = default;
    virtual void ShowImageInViewer(const ViewerHandOver&) {}
    virtual void ShowInsertTextDialog(const TextFieldEditRequest&) {}
    virtual void ShowInsertRecordDialog() {}
    virtual void ShowBatchExtractor() {}
    virtual void CheckForUpdates() {}
    virtual void ShowAboutPage() {}
    // The view-mode combo of a fingerprint page (Types 3 to 6) changed to `mode`.
    virtual void FingerprintViewModeChanged(int recordType, int mode) {}
    // The records of a fingerprint page were decoded anew: lay them out on the hands view.
    virtual void ShowHandsView(int recordType) {}
};

}  // namespace main_window
