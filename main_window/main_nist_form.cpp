/*
 * Runs the main window: a menu bar, one tab page per record type plus an About tab, and the calls
 * into the record library that load, create, edit and save a transaction. Control goes from a menu
 * item or a page signal into the library, then back through RefreshRecordPages, which publishes
 * decoded pictures type by type and refills only the pages whose rebuild flag is set. Before an
 * edit the loaded bytes are copied, so finishEdit marks the file modified only when the bytes
 * really changed. Message boxes, file dialogs and the other windows are reached through service
 * objects, which the window makes itself when none are passed in.
 */
#include "main_window/main_nist_form.h"

#include "main_window/empty_finger_bitmap.h"
#include "main_window/file_names.h"
#include "main_window/hands_view.h"
#include "main_window/off_window_thread.h"
#include "main_window/record_page.h"
#include "main_window/viewer_hand_over.h"
#include "window_support/plain_text.h"
#include "window_support/screen_cursors.h"
#include "window_support/update_check.h"
#include "window_support/wait_cursor.h"
#include "window_support/window_shell.h"

#include "record_library/editing/record_editing.h"
#include "record_library/images/image_file_read.h"
#include "record_library/images/preview_loader.h"
#include "record_library/images/type9_overlays.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/record_library.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace main_window {

using record_library::library;

namespace {

// The facts of a page's type; every page has a row.
const record_library::RecordTypeFacts& factsOf(int recordType) { return *record_library::recordTypeFacts(recordType); }

using record_library::isFingerprintType;

// "has been not saved" as the stored files and peers expect.
const QString kNotSavedQuestion = QStringLiteral("File has been not saved.\r\nDo you want to save the changes to the file?");

// The IDC bytes are read as Latin-1, one character per byte.
QString idcText(const record_library::Record& record) { return QString::fromLatin1(record.idc); }

// Copies the loaded transaction's bytes, clamping the stated length to the range from 0 to the
// buffer's size: a length of -1 gives an empty copy, and 500 over a 400-byte buffer gives 400
// bytes.
std::vector<std::uint8_t> loadedBytes()
{
    const auto& lib = library();
    const auto length = static_cast<std::size_t>(std::max<std::int64_t>(lib.buffer_length, 0));
    return {lib.buffer.begin(), lib.buffer.begin() + static_cast<std::ptrdiff_t>(std::min(length, lib.buffer.size()))};
}

// True when the loaded transaction has the same length and the same bytes as the copy; used to
// tell whether an edit changed anything.
bool loadedBytesEqual(const std::vector<std::uint8_t>& other)
{
    const auto& lib = library();
    return lib.buffer_length == static_cast<std::int64_t>(other.size())
           && std::equal(other.begin(), other.end(), lib.buffer.begin());
}

}  // namespace

// Reads a list entry or a selected IDC as a number: " 12 " gives 12, while "abc" or a value
// outside the 32-bit signed range such as 3000000000 gives no value.
std::optional<std::int32_t> idcNumber(const QString& idcText)
{
    std::int64_t value = 0;
    if (!record_library::parseDecimal(idcText.trimmed().toLatin1(), value) || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Each service passed in is used as is; an own default object is made only for each one that is
// missing, and the pointers then point at whichever exists.
MainNISTForm::MainNISTForm(const QString& commandLineFileName, MainWindowServices services, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainNISTForm"));
    if (!services.messages)
        ownMessages_ = std::make_unique<window_support::QtMessageBoxes>();
    if (!services.files)
        ownFiles_ = std::make_unique<window_support::QtFileDialogs>();
    if (!services.links)
        ownLinks_ = std::make_unique<WindowLinks>();
    messages_ = services.messages ? services.messages : ownMessages_.get();
    files_ = services.files ? services.files : ownFiles_.get();
    links_ = services.links ? services.links : ownLinks_.get();

    resize(792, 686);
    setWindowTitle(ProductCaption);
    window_support::installScreenCursors();
    buildMenus();
    buildPages();

    // The library is set up only after the pages exist, and its error sink shows each library
    // error as a message box over this window.
    record_library::initRecordLibrary();
    record_library::setLibraryErrorSink([this](const QString& text) {
        messages_->show(window_support::libraryErrorRequest(text, this));
    });

    captionBaseText_ = ProductCaption;
    // Work picture into which previews are decoded; LoadImageFileForPreview sends it out with the
    // previewReady signal.
    previewWorkBitmap_ = QImage(100, 100, QImage::Format_RGB888);
    // One placeholder per fingerprint type, in type order, so types 3 to 6 use entries 0 to 3.
    emptyFingerBitmaps_ = {makeEmptyFingerBitmap(15, 20, 35), makeEmptyFingerBitmap(15, 20, 35),
                           makeEmptyFingerBitmap(15, 20, 55), makeEmptyFingerBitmap(16, 20, 66)};
    // The words stand low, below the three lines of a record's label.
    cutOffFingerBitmaps_ = {makeCutOffFingerBitmap(15, 20, 66), makeCutOffFingerBitmap(15, 20, 66),
                            makeCutOffFingerBitmap(15, 20, 66), makeCutOffFingerBitmap(16, 20, 66)};

    // "fields names" as the stored files and peers expect.
    page(2)->setComboItems({QStringLiteral("Numbers"), QStringLiteral("Interpol version of Type-2 fields names"),
                                   QStringLiteral("FBI version of Type-2 fields names")});
    page(2)->setComboIndex(0);
    // Every fingerprint page gets the same three view modes and starts on mode 1 until the stored
    // settings are applied.
    for (const record_library::RecordTypeFacts& facts : record_library::allRecordTypes()) {
        if (!facts.fingerprint)
            continue;
        const int recordType = facts.type;
        page(recordType)->setComboItems({QStringLiteral("Hands view"),
                                                QStringLiteral("Hands view with fingerprint information"),
                                                QStringLiteral("IDC (Image Designation Character) view")});
        page(recordType)->setComboIndex(1);
    }

    // Settings are read after the library is set up, since the settings file's path comes from the
    // library.
    const MainWindowSettings settings = readMainWindowSettings(library().viewer_ini_path);
    applySettings(settings);
    // Settings files that were not read: said once, as when they are not saved.
    window_support::warnOncePerRun(messages(), this, library().library_settings_notice);
    window_support::warnOncePerRun(messages(), this, settings.unusedNotice);

    // Starts with every page emptied and only the Type-1 tab on the strip.
    ClearRecordViews();
    showTab(1);

    // A file named on the command line is opened by a single-shot timer one second later, not
    // inside the constructor; without a name a new transaction is made and its Type-1 record is
    // marked present.
    delayedOpenFileTimer_ = new QTimer(this);
    delayedOpenFileTimer_->setObjectName(QStringLiteral("DelayedOpenFileTimer"));
    delayedOpenFileTimer_->setSingleShot(true);
    delayedOpenFileTimer_->setInterval(1000);
    connect(delayedOpenFileTimer_, &QTimer::timeout, this, [this] { FileOpen1Accept(commandLineFileName_); });
    if (!commandLineFileName.isEmpty()) {
        commandLineFileName_ = commandLineFileName;
        delayedOpenFileTimer_->start();
    } else if (record_library::createNewNistFile() == 1) {
        library().record_present.set(1, 1);
        RefreshRecordPages();
    }
}

// The error sink is removed before the library is freed, so the library no longer calls back into
// a window being destroyed.
MainNISTForm::~MainNISTForm()
{
    record_library::setLibraryErrorSink(nullptr);
    record_library::freeRecordLibrary();
}

void MainNISTForm::buildMenus()
{
    menuBar()->setObjectName(QStringLiteral("MainMenuNIST"));
    window_support::MenuBuilder menus(*this, menuBar());

    QMenu* file = menus.menu("MenuFileNIST", QStringLiteral("&File"));
    menus.item(file, "MenuNew", QStringLiteral("New"), [this] { MenuNewClick(); });
    QAction* open = menus.item(file, "MenuOpenNIST", QStringLiteral("&Open ..."), [this] { MenuOpenNISTClick(); });
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    open->setStatusTip(QStringLiteral("Opens an existing file"));
    open->setToolTip(QStringLiteral("Open"));
    menus.item(file, "MenuSaveNIST", QStringLiteral("&Save"), [this] { MenuSaveNISTClick(); });
    QAction* saveAs =
        menus.item(file, "MenuSaveAsNIST", QStringLiteral("Save &As ..."), [this] { MenuSaveAsNISTClick(); });
    saveAs->setStatusTip(QStringLiteral("Saves the active file with a new name"));
    saveAs->setToolTip(QStringLiteral("Save As"));
    QAction* exit = menus.item(file, "MenuExitNIST", QStringLiteral("E&xit"), [this] { close(); });
    exit->setStatusTip(QStringLiteral("Quits the application"));
    exit->setToolTip(QStringLiteral("Exit"));

    QMenu* insert = menus.menu("MenuInsertNIST", QStringLiteral("&Insert"));
    menus.item(insert, "MenuInsertRecord", QStringLiteral("Insert new &record"), [this] { MenuInsertRecordClick(); });

    // The View menu gets its item but stays hidden from the menu bar.
    QMenu* view = menus.menu("NameViewNIST", QStringLiteral("View"));
    view->addAction(QStringLiteral("Show zoom toolbar"));
    view->menuAction()->setVisible(false);

    QMenu* tools = menus.menu("MenuToolsNIST", QStringLiteral("&Tools"));
    menus.item(tools, "MenuFileConverterNIST", QStringLiteral("NIST file batch extractor"),
            [this] { MenuFileConverterNISTClick(); });
    menus.item(tools, "MenuImageViewerNIST", QStringLiteral("Image viewer"), [this] { links_->ShowImageViewer(); });

    QMenu* help = menus.menu("MenuHelpNIST", QStringLiteral("&Help"));
    menus.item(help, "MenuCheckForNISTUpdates", QStringLiteral("Check for updates"),
               [this] { links_->CheckForUpdates(); });
    menus.item(help, "MenuAboutNIST", QStringLiteral("&About"), [this] { links_->ShowAboutPage(); });

    // Kept so EnablePagesAndMenus can disable all five top menus while a file loads or an edit
    // runs.
    topMenus_ = {file, insert, view, tools, help};
}

void MainNISTForm::buildPages()
{
    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName(QStringLiteral("PageControl1"));
    // Whole captions; the arrows reach the tabs that do not fit, whatever the style prefers.
    pageControl_->setUsesScrollButtons(true);
    pageControl_->setElideMode(Qt::ElideNone);
    setCentralWidget(pageControl_);
    // One tab per record type, in the order the library lists them; stripOrder_ keeps that full
    // order so setPageShown can put a removed tab back at its place.
    for (const record_library::RecordTypeFacts& facts : record_library::allRecordTypes()) {
        const int recordType = facts.type;
        auto* recordPage = new RecordPage(recordType, pageControl_);
        pageControl_->addTab(recordPage, RecordPage::captionOf(recordType));
        stripOrder_.emplace_back(recordPage, RecordPage::captionOf(recordType));
        pages_[recordType] = recordPage;
        // Each connection captures its page's record type, so the shared handlers know which page
        // spoke.
        connect(recordPage, &RecordPage::recordSelected, this, [this, recordType] { ListBoxClick(recordType); });
        connect(recordPage, &RecordPage::fieldGridClicked, this, [this, recordType] { StringGridClick(recordType); });
        connect(recordPage, &RecordPage::pictureClicked, this, [this, recordType] { ImageClick(recordType); });
        // Type 2's combo box chooses field names, while a fingerprint page's combo box chooses its
        // view mode; only fingerprint pages have a hands view to connect.
        if (recordType == 2)
            connect(recordPage, &RecordPage::comboChanged, this, [this] { Type2ComboBoxChange(); });
        else if (isFingerprintType(recordType)) {
            connect(recordPage, &RecordPage::comboChanged, this, [this, recordType] { ViewModeComboChange(recordType); });
            HandsView* hands = recordPage->handsView();
            connect(hands, &HandsView::slotPressed, this, [this, recordType](int slot) { FingerSlotPress(recordType, slot); });
            connect(hands, &HandsView::slotClicked, this, [this, recordType](int slot) { FingerSlotClick(recordType, slot); });
            connect(hands, &HandsView::slotPopupRequested, this,
                    [this, recordType](int slot, const QPoint& at) { FingerSlotPopup(recordType, slot, at); });
        }
    }
    buildFingerprintPopup();
    // The About tab comes last in the strip order.
    aboutPage_ = new QWidget(pageControl_);
    aboutPage_->setObjectName(QStringLiteral("TabSheetNISTAbout"));
    pageControl_->addTab(aboutPage_, QStringLiteral("About"));
    stripOrder_.emplace_back(aboutPage_, QStringLiteral("About"));
}

// Hiding removes only the tab. Showing counts the shown pages that stand before it in stripOrder_:
// with the order Type-1, Type-2, Type-4, About and only Type-1 and About shown, Type-4 is inserted
// at 1, between them. Showing a page that is already on the strip does nothing.
void MainNISTForm::setPageShown(QWidget* page, bool shown)
{
    const int index = pageControl_->indexOf(page);
    if (!shown) {
        // The page stays the stack's child, hidden, with its contents.
        if (index >= 0)
            pageControl_->removeTab(index);
        return;
    }
    if (index >= 0)
        return;
    int position = 0;
    for (const auto& [stripPage, caption] : stripOrder_) {
        if (stripPage == page) {
            pageControl_->insertTab(position, page, caption);
            return;
        }
        if (pageControl_->indexOf(stripPage) >= 0)
            ++position;
    }
}

bool MainNISTForm::pageShown(const QWidget* page) const
{
    return pageControl_->indexOf(page) >= 0;
}

RecordPage* MainNISTForm::page(int recordType) const
{
    const auto found = pages_.find(recordType);
    return found == pages_.end() ? nullptr : found->second;
}

// An empty picture is returned for any non-fingerprint type, so a caller never indexes outside the
// four entries.
const QImage& MainNISTForm::EmptyFingerBitmap(int recordType) const
{
    static const QImage none;
    return isFingerprintType(recordType) ? emptyFingerBitmaps_[recordType - 3] : none;
}

const QImage& MainNISTForm::CutOffFingerBitmap(int recordType) const
{
    static const QImage none;
    return isFingerprintType(recordType) ? cutOffFingerBitmaps_[recordType - 3] : none;
}

// Mode 0 is returned for any non-fingerprint type.
int MainNISTForm::ScreenViewType(int recordType) const
{
    return isFingerprintType(recordType) ? screenViewTypes_[recordType - 3] : 0;
}

// The Type-2 names mode goes to the library, to the name grid and to the combo box, so all three
// agree.
void MainNISTForm::applySettings(const MainWindowSettings& settings)
{
    library().type2_field_names_mode = settings.type2FieldNames;
    record_library::fillType2FieldNames(settings.type2FieldNames);
    page(2)->setComboIndex(settings.type2FieldNames);
    // Each fingerprint page starts in its stored mode; the first refresh that fills it applies it.
    screenViewTypes_ = settings.screenViewTypes;
    activePageNumber_ = settings.activePage;
}

// The current page is stored as the active page only when it is one that may be remembered;
// otherwise the earlier value stays.
window_support::SettingsWrite MainNISTForm::writeSettings()
{
    if (auto* current = qobject_cast<RecordPage*>(pageControl_->currentWidget());
        current && isRememberedPage(current->recordType()))
        activePageNumber_ = current->recordType();
    MainWindowSettings settings;
    settings.type2FieldNames = library().type2_field_names_mode;
    settings.screenViewTypes = screenViewTypes_;
    settings.activePage = activePageNumber_;
    // No settings path, nothing is written, and an empty result is returned.
    if (library().viewer_ini_path.isEmpty())
        return {};
    // The callback tells the writer which record types the loaded transaction has.
    return writeMainWindowSettings(library().viewer_ini_path, settings,
                                   [](int recordType) { return library().record_present[recordType] == 1; });
}

// --- shell -------------------------------------------------------------------------------------

void MainNISTForm::UpdateMainCaption()
{
    // An asterisk is appended only while fileModified_ is exactly 1.
    setWindowTitle(window_support::plainWindowTitle(fileModified_ == 1 ? captionBaseText_ + QLatin1Char('*') : captionBaseText_));
}

void MainNISTForm::SetFileModified(int modified)
{
    fileModified_ = modified;
    UpdateMainCaption();
}

// Disables the whole tab widget and all five top menus, so no page or menu starts a second task
// while one is running.
void MainNISTForm::EnablePagesAndMenus(bool enabled)
{
    pageControl_->setEnabled(enabled);
    for (QMenu* menu : topMenus_)
        menu->menuAction()->setEnabled(enabled);
}

void MainNISTForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    window_support::placeOnShowing(*this, *event);
}

// --- record pages ------------------------------------------------------------------------------

void MainNISTForm::SetViewRebuildFlags(int value) { pageRebuildFlags_.fill(value); }

void MainNISTForm::FillType1Grid() { page(1)->showFieldGrid(library().type1_field_grid); }

// Every page is set to be rebuilt and every type's pictures are marked changed, so the next
// refresh decodes and fills everything again.
void MainNISTForm::ClearRecordViews()
{
    SetViewRebuildFlags(1);
    for (const std::int32_t recordType : record_library::kRecordTypes)
        record_library::markImagesChanged(recordType);
    // Another file: the insert-text dialog's field list is made anew at the next grid click.
    textFieldListRecordType_ = -1;
    // Every page is emptied, so none can show records of the previous file.
    for (auto& [recordType, recordPage] : pages_)
        recordPage->clear();
    FillType1Grid();
    clearHandsViews();
    // Every tab except Type-1 leaves the strip; the refresh puts back each type that is present.
    for (const auto& [stripPage, caption] : stripOrder_)
        setPageShown(stripPage, stripPage == page(1));
}

// Puts the tab back on the strip first, since a tab off the strip cannot be made current.
void MainNISTForm::showTab(int recordType)
{
    setPageShown(page(recordType), true);
    pageControl_->setCurrentWidget(page(recordType));
}

void MainNISTForm::showRecordGrid(int recordType, int index)
{
    // An index with no record leaves the page unchanged.
    const record_library::Record* record = record_library::recordAt(recordType, index);
    if (!record)
        return;
    if (recordType == 2)
        page(2)->showFieldGrid(record->field_grid, library().type2_field_names_grid);
    else
        page(recordType)->showFieldGrid(record->field_grid);
    // The minutiae grid is shown only if minutiae were parsed and this record has a grid;
    // otherwise the grid is cleared with a null pointer.
    if (recordType == 9) {
        const auto* minutiae = static_cast<const record_library::T_T9*>(record);
        page(9)->showMinutiaeGrid(library().type9_minutiae_parsed == 1 && minutiae->minutiae_grid
                                      ? &*minutiae->minutiae_grid
                                      : nullptr);
    }
}

// Type-9 records keep their picture in their own bitmap field, other image types share
// ImageRecord's; any other record shows no picture. The aspect ratio the picture returns is kept
// for later use.
void MainNISTForm::showRecordPicture(int recordType, int index)
{
    const record_library::Record* record = record_library::recordAt(recordType, index);
    RecordPicture* picture = page(recordType)->picture();
    if (!record || !picture)
        return;
    if (recordType == 9)
        imageAspectRatio_ = picture->setPicture(static_cast<const record_library::T_T9*>(record)->bitmap);
    else if (const auto* image = dynamic_cast<const record_library::ImageRecord*>(record))
        imageAspectRatio_ = picture->setPicture(image->bitmap);
}

// Lists one IDC per record in list order and shows the fields of the first record; for an empty
// list the grid is left as it was.
void MainNISTForm::fillListAndGrid(int recordType)
{
    QStringList idcs;
    const int count = record_library::recordListCount(recordType);
    for (int index = 0; index < count; ++index)
        idcs.append(idcText(*record_library::recordAt(recordType, index)));
    page(recordType)->setIdcs(idcs);
    showRecordGrid(recordType, 0);
}

void MainNISTForm::fillRecordPage(int recordType, bool newPictures)
{
    RecordPage* recordPage = page(recordType);
    // A fingerprint page whose combo box differs from its stored mode is set back to that mode,
    // and the mode is applied directly through ViewModeComboChange.
    if (isFingerprintType(recordType) && recordPage->comboBox()->currentIndex() != ScreenViewType(recordType)) {
        recordPage->setComboIndex(ScreenViewType(recordType));
        ViewModeComboChange(recordType);
    }
    fillListAndGrid(recordType);
    // The first record's picture is shown only when pictures were just published and the list has
    // records.
    if (newPictures && record_library::recordListCount(recordType) > 0)
        showRecordPicture(recordType, 0);
    // A header change (finger position, size) moves a print to another slot or box.
    if (isFingerprintType(recordType))
        ShowHandsView(recordType);
    // Clearing the flag keeps fillChangedPages from filling the page a second time in the same
    // refresh.
    pageRebuildFlags_.set(recordType, 0);
}

namespace {

// A page is shown only for a type whose facts allow it and which is present in the loaded
// transaction.
bool shownOnItsPage(int recordType)
{
    return factsOf(recordType).shown_when_present && library().record_present[recordType] == 1;
}

}  // namespace

void MainNISTForm::showPublishedType(int recordType)
{
    if (shownOnItsPage(recordType) && record_library::hasRecordList(recordType))
        fillRecordPage(recordType, true);
}

void MainNISTForm::RefreshRecordPages()
{
    // A type's page is filled as soon as its new pictures are published, so that what the page
    // reports comes right after the type's own messages, as when the types decoded one by one.
    record_library::decodeChangedImages([this](std::int32_t recordType) { showPublishedType(recordType); });
    fillChangedPages();
}

// Goes through the types in picture order; the filled types' tabs are shown one by one, so the
// last one becomes current unless the remembered active page is on the strip, which is then
// selected. All rebuild flags are cleared at the end.
void MainNISTForm::fillChangedPages()
{
    for (int recordType : record_library::kPictureOrder) {
        if (!shownOnItsPage(recordType))
            continue;
        if (recordType == 1) {
            // Type 1 has no record list; only its grid is filled again.
            if (pageRebuildFlags_[1] == 1)
                FillType1Grid();
        } else if (pageRebuildFlags_[recordType] == 1 && record_library::hasRecordList(recordType)) {
            fillRecordPage(recordType, false);
        }
        showTab(recordType);
    }
    if (isRememberedPage(activePageNumber_) && pageShown(page(activePageNumber_)))
        pageControl_->setCurrentWidget(page(activePageNumber_));
    SetViewRebuildFlags(0);
}

// --- File menu ---------------------------------------------------------------------------------

QMessageBox::StandardButton MainNISTForm::ask(const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::Icon icon)
{
    // Every question goes through the message service, so another implementation can answer it.
    window_support::MessageRequest request;
    request.icon = icon;
    request.caption = QStringLiteral("Quorstel");
    request.text = text;
    request.buttons = buttons;
    request.parent = this;
    return messages_->show(request);
}

bool MainNISTForm::saveUnder(const QString& fileName)
{
    // The wait cursor lasts as long as the object, that is, for the save.
    const window_support::WaitCursor wait;
    return record_library::saveNistFile(fileName) == 1;
}

bool MainNISTForm::confirmReplacing(const QString& fileName)
{
    // A name that does not exist is taken without asking; for an existing file, only a Yes answer
    // goes on.
    return !QFileInfo::exists(fileName)
           || ask(QStringLiteral("%1 already exists.\r\nDo you want to replace it?").arg(fileNameWithoutFolder(fileName)),
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning)
                  == QMessageBox::Yes;
}

bool MainNISTForm::confirmSavingCutFile()
{
    // Without a cut-off record there is nothing to warn about.
    const auto& cut = library().cut_record;
    if (!cut)
        return true;
    // A copy of a cut file looks whole until it is opened: say so before it is made.
    return ask(QStringLiteral("The NIST file is cut off: it ends inside the Type-%1 record, IDC = %2.\r\n"
                              "It is saved as it is, with the missing bytes still missing.\r\n"
                              "Do you want to save it?")
                   .arg(cut->record_type)
                   .arg(QString::fromLatin1(cut->idc)),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning)
           == QMessageBox::Yes;
}

// filterIndex is read and written: it starts the dialog on that filter and takes the user's choice
// back. Returns false on refusal to save a cut file, cancel, refused replacement or a failed save,
// and the file name and caption change only on success.
bool MainNISTForm::saveThroughDialog(const QStringList& filters, int& filterIndex, const QString& proposedName)
{
    if (!confirmSavingCutFile())
        return false;
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Save As");
    request.filters = filters;
    request.filterIndex = filterIndex;
    request.fileName = proposedName;
    request.parent = this;
    const std::optional<window_support::FileChoice> choice = files_->saveFile(request);
    if (!choice)
        return false;
    filterIndex = choice->filterIndex;
    // The extension rule may turn the confirmed name into another file's: confirm that one.
    const QString fileName = nameSavedUnder(choice->fileName, choice->filterIndex);
    if (!confirmReplacing(fileName))
        return false;
    if (!saveUnder(fileName))
        return false;
    currentFileName_ = fileName;
    captionBaseText_ = ProductCaption + QStringLiteral(" - ") + fileNameWithoutFolder(fileName);
    fileModified_ = 0;
    UpdateMainCaption();
    return true;
}

// Yes saves through the dialog, offering the current name; No goes on without saving; Cancel or a
// closed box stops the caller.
bool MainNISTForm::confirmDiscardChanges()
{
    if (fileModified_ != 1)
        return true;
    const auto answer = ask(kNotSavedQuestion,
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        return true;
    if (answer != QMessageBox::Yes)
        return false;
    int filterIndex = 1;
    return saveThroughDialog(closePromptFileFilters(), filterIndex, currentFileName_);
}

bool MainNISTForm::MenuOpenNISTClick()
{
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Open");
    request.filters = openFileFilters();
    request.filterIndex = 1;
    request.fileName = currentFileName_;
    request.parent = this;
    const std::optional<window_support::FileChoice> choice = files_->openFile(request);
    // An open dialog that is cancelled returns false without asking about unsaved changes.
    return choice && FileOpen1Accept(choice->fileName);
}

// Used by the menu and by the command-line timer alike. The title shows the wait text while the
// file is read; on failure the old transaction and name stay, and UpdateMainCaption restores the
// old title.
bool MainNISTForm::FileOpen1Accept(const QString& fileName)
{
    if (!confirmDiscardChanges())
        return false;
    const window_support::WaitCursor wait;
    // The guard is given EnablePagesAndMenus, so the pages and menus are turned off and back on
    // around the read.
    const window_support::BusyGuard busy([this](bool enabled) { EnablePagesAndMenus(enabled); });
    const QString shownName = record_library::shownFileName(fileNameWithoutFolder(fileName));
    setWindowTitle(window_support::plainWindowTitle(QStringLiteral("Please wait... Processing file - ") + shownName));
    // The shown transaction is replaced only once the new one has loaded.
    const bool loaded = record_library::readNistFile(fileName) == 1;
    if (loaded) {
        // Clearing comes first, so every page is rebuilt from the new transaction.
        ClearRecordViews();
        RefreshRecordPages();
        currentFileName_ = fileName;
        captionBaseText_ = ProductCaption + QStringLiteral(" - ") + shownName;
        fileModified_ = 0;
    }
    UpdateMainCaption();
    return loaded;
}

bool MainNISTForm::MenuNewClick()
{
    if (!confirmDiscardChanges())
        return false;
    // If no new transaction can be made, the current one stays as it is.
    if (record_library::createNewNistFile() != 1)
        return false;
    library().record_present.set(1, 1);
    ClearRecordViews();
    RefreshRecordPages();
    captionBaseText_ = ProductCaption + QStringLiteral(" - ") + kUntitledTransactionName;
    currentFileName_.clear();
    fileModified_ = 0;
    UpdateMainCaption();
    return true;
}

// Without a file name, Save goes through Save As. If the save fails, the modified mark stays.
bool MainNISTForm::MenuSaveNISTClick()
{
    if (currentFileName_.isEmpty())
        return MenuSaveAsNISTClick();
    if (!saveUnder(currentFileName_))
        return false;
    fileModified_ = 0;
    UpdateMainCaption();
    return true;
}

bool MainNISTForm::MenuSaveAsNISTClick()
{
    // Each Save As starts with an empty name.
    return saveThroughDialog(saveAsFileFilters(), saveAsFilterIndex_, QString());
}

// The batch extractor is shown through the window-link service.
void MainNISTForm::MenuFileConverterNISTClick() { links_->ShowBatchExtractor(); }

// Closing with changes asks the same question as opening another file; only Cancel or a failed
// save keeps the window open.
void MainNISTForm::closeEvent(QCloseEvent* event)
{
    bool keepOpen = false;
    if (fileModified_ == 1) {
        const auto answer = ask(kNotSavedQuestion,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) {
            int filterIndex = 1;
            keepOpen = !saveThroughDialog(closePromptFileFilters(), filterIndex, currentFileName_);
        } else {
            keepOpen = answer != QMessageBox::No;
        }
    }
    // Settings are written whether or not the window then closes. A notice about settings left
    // alone is shown once per run; any other failure goes only to the debug log.
    const window_support::SettingsWrite written = writeSettings();
    if (!written.leftAlone.isEmpty())
        window_support::warnOncePerRun(messages(), this, written.leftAlone);
    else if (!written)
        qWarning("Quorstel: the settings file could not be written");
    if (keepOpen) {
        event->ignore();
        return;
    }
    event->accept();
    // Emitted only after the close is accepted.
    emit closed();
}

// --- page handlers -----------------------------------------------------------------------------

void MainNISTForm::ListBoxClick(int recordType)
{
    // Does nothing for a page without a record list or with no valid selection.
    RecordPage* recordPage = page(recordType);
    if (!recordPage || !record_library::hasRecordList(recordType))
        return;
    const int index = recordPage->selectedIndex();
    if (index < 0 || index >= record_library::recordListCount(recordType))
        return;
    const window_support::WaitCursor wait;
    showRecordPicture(recordType, index);
    showRecordGrid(recordType, index);
}

// Fingerprint pages have their own grid handler. For other types a click opens the insert-text
// dialog on the clicked field of the selected record, with Type 1 using IDC -1, as it has no
// record list.
void MainNISTForm::StringGridClick(int recordType)
{
    if (isFingerprintType(recordType)) {
        FingerprintGridClick(recordType);
        return;
    }
    if (!factsOf(recordType).grid_click)
        return;
    RecordPage* recordPage = page(recordType);
    int idc = -1;
    if (recordType != 1) {
        if (recordPage->selectedIndex() < 0)
            return;
        // An IDC that is not a number names no record: act on none rather than on IDC 1.
        const std::optional<std::int32_t> selected = idcNumber(recordPage->selectedIdcText());
        if (!selected)
            return;
        idc = *selected;
    }
    // Field numbers start at 1; a click off the field rows gives less than 1 and is ignored.
    const int fieldNumber = recordPage->currentFieldNumber();
    if (fieldNumber < 1)
        return;

    // The editing state is filled before the dialog opens, since the dialog reads the field, value
    // and record from it.
    editing_.CurrentFieldRow = fieldNumber;
    if (recordType != 1 && recordType != 2)
        editing_.BinaryImageRecord = factsOf(recordType).bitonal ? 1 : 0;
    editing_.CurrentFieldValue =
        record_library::getFieldValue(recordType, idc, fieldNumber, QByteArray()).value_or(QByteArray());
    editing_.RecordHasDateField = factsOf(recordType).date_field != 0 ? 1 : 0;

    TextFieldEditRequest request;
    // The field list is built only when the type differs from the last list built, and otherwise
    // left empty in the request. Rows start at 1, each item is written as row, code and
    // description.
    if (textFieldListRecordType_ != recordType) {
        const GridModel* model = recordPage->fieldGridModel();
        QStringList items;
        for (int row = 1; row < model->gridRowCount(); ++row)
            items.append(QStringLiteral("%1, Code = %2, Description = %3")
                             .arg(row)
                             .arg(model->cellText(record_library::FieldGrid::kCodeColumn, row),
                                  model->cellText(record_library::FieldGrid::kDescriptionColumn, row)));
        request.fieldList = items;
        textFieldListRecordType_ = recordType;
    }
    // The dialog's list counts from 0, the fields from 1.
    request.selectedFieldIndex = fieldNumber - 1;
    editing_.CurrentRecordType = recordType;
    editing_.CurrentRecordIDC = idc;
    links_->ShowInsertTextDialog(request);
}

void MainNISTForm::ImageClick(int recordType)
{
    // Fingerprint pages always hand a picture over; other types only when their facts allow
    // picture clicks.
    if (!factsOf(recordType).picture_click && !isFingerprintType(recordType))
        return;
    const int index = page(recordType)->selectedIndex();
    const record_library::Record* record = index < 0 ? nullptr : record_library::recordAt(recordType, index);
    if (!record)
        return;
    handOverToViewer(*links_, *record, currentFileName_);
}

void MainNISTForm::Type2ComboBoxChange()
{
    const int mode = page(2)->comboBox()->currentIndex();
    // The names mode is stored in the library too, so writeSettings saves it.
    library().type2_field_names_mode = mode;
    record_library::fillType2FieldNames(mode);
    if (textFieldListRecordType_ == 2)
        textFieldListRecordType_ = -1;  // the field list names the fields anew
    // Redraws the selected record's grid with the new names.
    ListBoxClick(2);
}

void MainNISTForm::ViewModeComboChange(int recordType)
{
    if (!isFingerprintType(recordType))
        return;
    const int mode = page(recordType)->comboBox()->currentIndex();
    // Stored per fingerprint type so that writeSettings saves it and a later refill keeps it.
    screenViewTypes_[recordType - 3] = mode;
    page(recordType)->setViewMode(mode);
}

// --- editing bridge ----------------------------------------------------------------------------

bool MainNISTForm::editSucceeded(int recordType, std::int32_t result)
{
    // The Type-2 setter answers with an IDC (0 is one); the others with 1 or 0.
    return recordType == 2 ? result != record_library::kEditRefused : result == 1;
}

// Type 1 has no list: its page is only selected. For other types the list row whose text reads as
// the given IDC is selected and shown; rows that are not numbers never match.
void MainNISTForm::SelectInsertedRecord(int recordType, int idc)
{
    if (recordType == 1) {
        pageControl_->setCurrentWidget(page(1));
        return;
    }
    if (!record_library::hasRecordList(recordType))
        return;
    RecordPage* recordPage = page(recordType);
    pageControl_->setCurrentWidget(recordPage);
    const QListWidget* list = recordPage->listBox();
    for (int row = 0; row < list->count(); ++row) {
        if (idcNumber(list->item(row)->text()) == idc) {
            recordPage->selectIndex(row);
            ListBoxClick(recordType);
            return;
        }
    }
}

// The value is read with pages and menus off and always reports 1; a missing field gives an empty
// value.
int MainNISTForm::LoadFieldForEditing(int recordType, int idc, int fieldNumber, const QByteArray& fieldName)
{
    EnablePagesAndMenus(false);
    editing_.CurrentFieldValue =
        record_library::getFieldValue(recordType, idc, fieldNumber, fieldName).value_or(QByteArray());
    EnablePagesAndMenus(true);
    return 1;
}

// before is the copy of the loaded bytes made ahead of the edit; an edit that leaves every byte
// the same does not mark the file modified.
void MainNISTForm::finishEdit(int recordType, int idc, const std::vector<std::uint8_t>& before)
{
    // Type-1 lists every record and counts its own length: a record inserted, replaced or removed
    // changes its CNT and LEN, which the parse after the edit has read again.
    pageRebuildFlags_.set(1, 1);
    RefreshRecordPages();
    SelectInsertedRecord(recordType, idc);
    if (!loadedBytesEqual(before))
        SetFileModified(1);
    EnablePagesAndMenus(true);
}

// Writes the impression type, the six finger positions and the ISR, HLL, VLL and GCA fields in
// that order. On the first write that fails it stops and returns 0; after all eleven writes it
// returns 1.
int MainNISTForm::ApplyType4Fields(int recordType, int idc, int imp, int fgp1, int fgp2, int fgp3, int fgp4,
                                   int fgp5, int fgp6, int isr, int hll, int vll, int gca)
{
    struct Write {
        int field;
        const char* name;
        int value;
    };
    // Fields with a number are written by number and an empty name; the finger positions are
    // written by name, with -1 in place of a field number.
    const Write writes[] = {{3, "", imp},  {-1, "FGP1", fgp1}, {-1, "FGP2", fgp2}, {-1, "FGP3", fgp3},
                            {-1, "FGP4", fgp4}, {-1, "FGP5", fgp5}, {-1, "FGP6", fgp6}, {5, "", isr},
                            {6, "", hll},  {7, "", vll},       {8, "", gca}};
    EnablePagesAndMenus(false);
    // Copied before the first write, both to roll back and to tell whether anything changed.
    const std::vector<std::uint8_t> before = loadedBytes();
    for (const Write& write : writes) {
        if (record_library::setRecordField(recordType, idc, write.field, QByteArray(write.name),
                                           QByteArray::number(write.value))
            != 1) {
            // The setters patch the header in place: put back the bytes of before the first write
            // and read the records again, so that no half-written header stays.
            if (!loadedBytesEqual(before) && record_library::replaceBuffer(before))
                record_library::parseAllRecords();
            // Pages and menus are turned back on before returning, whatever the rollback did.
            EnablePagesAndMenus(true);
            return 0;
        }
    }
    // HLL, VLL and GCA change how the picture decodes: the page is built anew.
    pageRebuildFlags_.set(recordType, 1);
    // The type's pictures are marked so the refresh in finishEdit decodes them again.
    record_library::markImagesChanged(recordType);
    finishEdit(recordType, idc, before);
    return 1;
}

// Returns the setter's result as is, so callers see the refusal value or, for Type 2, the new IDC.
std::int32_t MainNISTForm::InsertTextField(int recordType, int idc, int fieldNumber, const QByteArray& value)
{
    EnablePagesAndMenus(false);
    const std::vector<std::uint8_t> before = loadedBytes();
    const std::int32_t result = record_library::setRecordField(recordType, idc, fieldNumber, QByteArray(), value);
    if (!editSucceeded(recordType, result)) {
        EnablePagesAndMenus(true);
        return result;
    }
    pageRebuildFlags_.set(recordType, 1);
    // A new Type-2 record is selected under the IDC it was given.
    finishEdit(recordType, recordType == 2 ? result : idc, before);
    return result;
}

std::int32_t MainNISTForm::InsertImageFile(int recordType, int idc, const QString& fileName, int kind, int width,
                                           int height)
{
    using record_library::kEditRefused;
    // A type without facts is treated as non-bitonal.
    const record_library::RecordTypeFacts* facts = record_library::recordTypeFacts(recordType);
    const bool binary = facts && facts->bitonal;
    EnablePagesAndMenus(false);
    const std::vector<std::uint8_t> before = loadedBytes();
    // Stays at the refusal value unless one of the insert calls below succeeds; it is written on
    // the worker and read here after runOffWindowThread returns.
    std::int32_t written = kEditRefused;
    // Reading, measuring and decoding the new picture can take seconds: off the window's thread.
    runOffWindowThread(this, QStringLiteral("Inserting the record ..."), [&](const PostToWindow& post) {
        if (recordType == 2) {
            written = record_library::setRecordField(2, idc, 3, QByteArray(), QByteArray());
        } else if (binary) {
            // On success the call returns the new record's IDC, and its compression field is then
            // set to kind.
            written = record_library::insertBinaryImageFile(recordType, idc, fileName, kind, width, height);
            if (written != kEditRefused)
                record_library::setRecordField(recordType, written, facts->compression_code.field,
                                               facts->compression_code.mnemonic, QByteArray::number(kind));
        } else if (kind == 1 && !fileName.isEmpty()) {
            // Kind 1 with a file name inserts the file's whole content as the picture data; a file
            // that cannot be read leaves the result refused.
            if (const std::optional<QByteArray> content = record_library::readImageFileWhole(fileName))
                written = record_library::insertImageRecord(
                    recordType, idc, reinterpret_cast<const std::uint8_t*>(content->constData()), content->size(),
                    "NONE", -1, width, height);
        } else {
            written = record_library::insertImageRecordFromFile(recordType, idc, fileName);
        }
        // The pictures the edit left to decode (the type's that were not decoded before, the
        // overlays on them); the window shows each type once it is published.
        if (written != kEditRefused)
            record_library::decodeChangedImages(
                [&post, this](std::int32_t publishedType) { post([=, this] { showPublishedType(publishedType); }); });
    });
    if (written == kEditRefused) {
        EnablePagesAndMenus(true);
        return kEditRefused;
    }
    pageRebuildFlags_.set(recordType, 1);
    // Remembered for MenuInsertRecordClick, which checks that the new record is the one on the
    // current page.
    lastInsertedType_ = recordType;
    lastInsertedIdc_ = written;
    finishEdit(recordType, written, before);
    return written;
}

void MainNISTForm::MenuInsertRecordClick()
{
    // Reset before the dialog, so an insert from an earlier dialog cannot match the check below.
    lastInsertedType_ = 0;
    links_->ShowInsertRecordDialog();
    if (editing_.RecordInserted != 1)
        return;
    // Go on with the fields of the new record, and only of it.
    auto* current = qobject_cast<RecordPage*>(pageControl_->currentWidget());
    // Goes on only when the current page is the inserted record's type, is not Type 1, has a list
    // and has the new IDC selected.
    if (!current || current->recordType() != lastInsertedType_ || current->recordType() == 1
        || !record_library::hasRecordList(current->recordType())
        || idcNumber(current->selectedIdcText()) != lastInsertedIdc_)
        return;
    // Opens the text dialog on field 3 of the new record.
    current->setCurrentField(3);
    StringGridClick(current->recordType());
}

bool MainNISTForm::LoadImageFileForPreview(const QString& fileName, int width, int height,
                                           record_library::PreviewKind kind, int recordType)
{
    bool loaded = false;
    // A large picture can take seconds to decode: off the window's thread.
    runOffWindowThread(this, QStringLiteral("Reading the image ..."), [&](const PostToWindow&) {
        loaded = record_library::loadImageFileForPreview(fileName, width, height, kind, previewWorkBitmap_, recordType);
    });
    if (!loaded)
        return false;
    // The editing state's PreviewTarget tells the receiver which preview the picture is for.
    emit previewReady(editing_.PreviewTarget, previewWorkBitmap_);
    return true;
}

}  // namespace main_window
