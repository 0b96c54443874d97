/*
 * Builds the main window's three editing dialogs once and shows each through runModal after
 * loading it with the request's data. Any null message or file service is filled with a Qt one
 * that this object owns. The dialogs are reused between calls, so each Show method fills its
 * dialog before running it.
 */
#include "dialogs/editing_dialogs.h"

#include "main_window/main_nist_form.h"

namespace dialogs {

EditingDialogs::EditingDialogs(main_window::MainNISTForm& mainWindow, DialogServices services)
    : runModal([](QDialog& dialog) { dialog.exec(); })
{
    if (!services.messages) {
        ownMessages_ = std::make_unique<window_support::QtMessageBoxes>();
        services.messages = ownMessages_.get();
    }
    if (!services.files) {
        ownFiles_ = std::make_unique<window_support::QtFileDialogs>();
        services.files = ownFiles_.get();
    }
    insertText_ = new InsertTextIntoINistForm(mainWindow, *services.messages, &mainWindow);
    insertImage_ = new InsertImageIntoNistForm(mainWindow, *services.messages, *services.files, &mainWindow);
    fingerprintHeader_ = new Type4RecordForm(mainWindow, *services.messages, *services.files, &mainWindow);
}

EditingDialogs::~EditingDialogs()
{
    // QPointer::data() is null once the main window has deleted a dialog, and deleting null does
    // nothing, so either may be destroyed first.
    delete insertText_.data();
    delete insertImage_.data();
    delete fingerprintHeader_.data();
}

void EditingDialogs::ShowInsertTextDialog(const main_window::TextFieldEditRequest& request)
{
    insertText_->setFieldList(request.fieldList, request.selectedFieldIndex);
    runModal(*insertText_);
}

void EditingDialogs::ShowFingerprintHeaderDialog(const main_window::FingerprintHeaderRequest& request)
{
    fingerprintHeader_->setRequest(request);
    runModal(*fingerprintHeader_);
}

void EditingDialogs::ShowInsertRecordDialog()
{
    insertImage_->RecordTypeComboBoxChange();
    runModal(*insertImage_);
}

}  // namespace dialogs
