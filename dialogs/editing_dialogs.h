#pragma once
// The editing dialogs of the main window: made once, after the main window, and shown modally
// when its links ask for them.

#include "dialogs/insert_image_into_nist_file_form.h"
#include "dialogs/insert_text_into_nist_file_form.h"
#include "dialogs/insert_type_4_record_form.h"
#include "main_window/window_links.h"
#include "window_support/user_prompts.h"

#include <QPointer>

#include <functional>
#include <memory>

class QDialog;

namespace dialogs {

// Where the dialogs' messages and file choices go. Null members take Qt's boxes and dialogs.
struct DialogServices {
    window_support::MessageBoxes* messages = nullptr;
    window_support::FileDialogs* files = nullptr;
};

class EditingDialogs {
public:
    explicit EditingDialogs(main_window::MainNISTForm& mainWindow, DialogServices services = {});
    ~EditingDialogs();

    // A click on a field grid: the insert-text dialog on the clicked field.
    void ShowInsertTextDialog(const main_window::TextFieldEditRequest& request);
    // Insert > "Insert new record": the insert-image dialog, fitted to the type chosen in it.
    void ShowInsertRecordDialog();
    // A fingerprint page's grid or finger slot: the header dialog on the record or the new one
    // that the main window's editing state names.
    void ShowFingerprintHeaderDialog(const main_window::FingerprintHeaderRequest& request);

    InsertTextIntoINistForm& insertTextDialog() { return *insertText_; }
    InsertImageIntoNistForm& insertImageDialog() { return *insertImage_; }
    Type4RecordForm& fingerprintHeaderDialog() { return *fingerprintHeader_; }

    // How a dialog is run modally: exec() unless a test drives it.
    std::function<void(QDialog&)> runModal;

private:
    std::unique_ptr<window_support::MessageBoxes> ownMessages_;
    std::unique_ptr<window_support::FileDialogs> ownFiles_;
    // Children of the main window, which deletes them if it goes first.
    QPointer<InsertTextIntoINistForm> insertText_;
    QPointer<InsertImageIntoNistForm> insertImage_;
    QPointer<Type4RecordForm> fingerprintHeader_;
};

}  // namespace dialogs
