/*
 * Drives the batch extractor window: builds its fixed-geometry controls, loads saved folders and
 * extensions each time it is shown, and saves them on close. Start checks the folders and
 * extensions, plans the batch under a wait cursor, then hands the plan to runner_ with a callback
 * that extracts one item through extraction_. The runner's progress and finished signals move the
 * bar, then restore the buttons and the main window. A close from this window or from the main
 * window stops the run first, and closing_ and inCloseEvent_ decide whether runEnded closes the
 * window itself.
 */
#include "dialogs/nist_batch_extractor_form.h"

#include "window_support/update_check.h"
#include "window_support/wait_cursor.h"
#include "window_support/window_shell.h"

#include "record_library/model/library_state.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

namespace dialogs {

namespace {

// Refusal texts, shown through refuse and also reused for the matching planning errors below.
const QString kInputMissing = QStringLiteral("Error: input directory does not exist.");
const QString kOutputNotCreated = QStringLiteral("Error: output directory cannot be created.");
const QString kOutputIsInput =
    QStringLiteral("Error: output directory is the input directory.\r\nPlease choose another output directory.");
// Ends in a line break; the offending extension item is appended after it.
const QString kExtensionHoldsSeparator =
    QStringLiteral("Error: a file extension must not hold \"/\" or \"\\\":\r\n");

// The edit's text without its last character when that is a folder separator (one at most).
QString withoutTrailingSeparator(const QString& text)
{
    // The size check keeps a lone separator, a root, intact: "C:\data\" becomes "C:\data" but "/"
    // stays "/". Only one is removed, so "a//" becomes "a/".
    if (text.size() > 1 && (text.endsWith(QLatin1Char('\\')) || text.endsWith(QLatin1Char('/'))))
        return text.left(text.size() - 1);
    return text;
}

QLineEdit* labelledEdit(QWidget* parent, const char* name, const QString& label, const QRect& labelRect,
                        const QRect& editRect)
{
    // Caption and edit are siblings in parent at absolute geometry; the caption is the edit's
    // buddy, so its mnemonic focuses the edit, and it is named after the edit with a "Label"
    // suffix.
    auto* caption = new QLabel(label, parent);
    caption->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
    caption->setGeometry(labelRect);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(editRect);
    caption->setBuddy(edit);
    return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& rect)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(rect);
    return result;
}

}  // namespace

// A top-level window with no parent, so disabling the main window leaves it usable. Null services
// are replaced by Qt implementations owned here, which keeps messages_ and folders_ valid for the
// window's life.
NISTbatchExtractorForm::NISTbatchExtractorForm(QWidget* mainWindow, BatchExtractorServices services)
    : QWidget(nullptr, Qt::Window), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("NISTbatchExtractorForm"));
    setWindowTitle(Caption);
    if (!services.messages)
        ownMessages_ = std::make_unique<window_support::QtMessageBoxes>();
    if (!services.folders)
        ownFolders_ = std::make_unique<window_support::QtFolderDialogs>();
    messages_ = services.messages ? services.messages : ownMessages_.get();
    folders_ = services.folders ? services.folders : ownFolders_.get();

    buildControls();
    // Idle: Start and Close enabled, Stop disabled.
    setRunningState(false);

    connect(&runner_, &window_support::BatchRunner::progress, this, &NISTbatchExtractorForm::runProgress);
    connect(&runner_, &window_support::BatchRunner::finished, this, &NISTbatchExtractorForm::runEnded);
    // Lets eventFilter see the main window's Close event during a run.
    if (mainWindow_)
        mainWindow_->installEventFilter(this);
}

NISTbatchExtractorForm::~NISTbatchExtractorForm()
{
    // Removed first so the main window no longer calls into this object while it is destroyed.
    if (mainWindow_)
        mainWindow_->removeEventFilter(this);
    // Nothing may act on the library after the window has gone.
    runner_.stopNow();
}

void NISTbatchExtractorForm::buildControls()
{
    // The fixed size matches the absolute geometries given below.
    setFixedSize(425, 439);
    nist_file_extensionEdit_ = labelledEdit(
        this, "nist_file_extensionEdit",
        QStringLiteral("NIST file extension \n'nist' is default, use '*' for any extensions, ';' is delimiter symbol"),
        QRect(8, 6, 409, 32), QRect(8, 40, 409, 24));
    // Filled from the member's "nist" default before textChanged is connected.
    nist_file_extensionEdit_->setText(batchFileExtensions_);
    connect(nist_file_extensionEdit_, &QLineEdit::textChanged, this,
            &NISTbatchExtractorForm::nist_file_extensionEditChange);

    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    InputDirectoryEdit_ = labelledEdit(this, "InputDirectoryEdit", QStringLiteral("Input directory"),
                                       QRect(8, 70, 377, 16), QRect(8, 88, 377, 24));
    SelectInputDirectoryButton_ = button(this, "SelectInputDirectoryButton", QString(), QRect(389, 87, 28, 26));
    SelectInputDirectoryButton_->setIcon(folderIcon);
    connect(SelectInputDirectoryButton_, &QPushButton::clicked, this,
            &NISTbatchExtractorForm::SelectInputDirectoryButtonClick);

    IncludeSubdirectoriesCheckBox_ = new QCheckBox(QStringLiteral("Include subdirectories"), this);
    IncludeSubdirectoriesCheckBox_->setObjectName(QStringLiteral("IncludeSubdirectoriesCheckBox"));
    IncludeSubdirectoriesCheckBox_->setGeometry(8, 116, 409, 22);

    OutputDirectoryEdit_ = labelledEdit(this, "OutputDirectoryEdit", QStringLiteral("Output directory"),
                                        QRect(8, 142, 377, 16), QRect(8, 160, 377, 24));
    SelectOutputDirectoryButton_ = button(this, "SelectOutputDirectoryButton", QString(), QRect(389, 159, 28, 26));
    SelectOutputDirectoryButton_->setIcon(folderIcon);
    connect(SelectOutputDirectoryButton_, &QPushButton::clicked, this,
            &NISTbatchExtractorForm::SelectOutputDirectoryButtonClick);

    ExportLabel_ = new QLabel(QStringLiteral("Select which records to export"), this);
    ExportLabel_->setObjectName(QStringLiteral("ExportLabel"));
    ExportLabel_->setGeometry(8, 190, 409, 16);

    ExportCheckListBox_ = new QListWidget(this);
    ExportCheckListBox_->setObjectName(QStringLiteral("ExportCheckListBox"));
    ExportCheckListBox_->setGeometry(8, 208, 409, 150);
    updatingList_ = true;
    const ExportChecks checks = initialExportChecks();
    // One item per exportItems entry with its initial check from the same index; a disabled entry
    // lacks ItemIsEnabled, so the user cannot toggle it but it still shows its check.
    for (std::size_t index = 0; index < exportItems().size(); ++index) {
        const ExportItem& entry = exportItems()[index];
        auto* item = new QListWidgetItem(QString::fromLatin1(entry.text), ExportCheckListBox_);
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
        if (entry.enabled)
            flags |= Qt::ItemIsEnabled;
        item->setFlags(flags);
        item->setCheckState(checks[index] ? Qt::Checked : Qt::Unchecked);
    }
    updatingList_ = false;
    // A click on an item's text, and a check changed by a click on its box or from the keyboard.
    // The rule goes by the item clicked, not by the highlighted one, which a box click may not move.
    connect(ExportCheckListBox_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ExportCheckListBoxClick(ExportCheckListBox_->row(item), false); });
    // itemChanged also fires for setCheckState calls made by code; updatingList_ filters those, so
    // rewriting the checks in ExportCheckListBoxClick does not call it again.
    connect(ExportCheckListBox_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!updatingList_)
            ExportCheckListBoxClick(ExportCheckListBox_->row(item), true);
    });

    ProgressBar_ = new QProgressBar(this);
    ProgressBar_->setObjectName(QStringLiteral("ProgressBar"));
    // Percent from 0 to 100; the bar draws no text, and ProgressLabel_ shows the number.
    ProgressBar_->setRange(0, 100);
    ProgressBar_->setTextVisible(false);
    ProgressBar_->setGeometry(8, 368, 345, 20);
    ProgressLabel_ = new QLabel(this);
    ProgressLabel_->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel_->setGeometry(361, 368, 56, 20);
    // Starts the label at "0 %".
    setProgress(0);

    StartConversionButton_ = button(this, "StartConversionButton", QStringLiteral("Start conversion"),
                                    QRect(8, 400, 130, 30));
    StopConversionButton_ = button(this, "StopConversionButton", QStringLiteral("Stop conversion"),
                                   QRect(146, 400, 130, 30));
    CloseButton_ = button(this, "CloseButton", QStringLiteral("Close"), QRect(337, 400, 80, 30));
    connect(StartConversionButton_, &QPushButton::clicked, this, &NISTbatchExtractorForm::StartConversionButtonClick);
    connect(StopConversionButton_, &QPushButton::clicked, this, &NISTbatchExtractorForm::StopConversionButtonClick);
    connect(CloseButton_, &QPushButton::clicked, this, &NISTbatchExtractorForm::CloseButtonClick);
}

// --- states ------------------------------------------------------------------------------------

void NISTbatchExtractorForm::setRunningState(bool running)
{
    // Close is off during a run, so only closeEvent from the window frame can end it that way.
    StartConversionButton_->setEnabled(!running);
    CloseButton_->setEnabled(!running);
    StopConversionButton_->setEnabled(running);
}

void NISTbatchExtractorForm::setProgress(int percent)
{
    ProgressBar_->setValue(percent);
    // The label reads the bar back; QProgressBar ignores values outside its range, so
    // setProgress(150) leaves both showing the previous percent.
    ProgressLabel_->setText(QString::number(ProgressBar_->value()) + QStringLiteral(" %"));
}

void NISTbatchExtractorForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restored from minimized, the window keeps its place and what the user typed.
    if (!window_support::placeOnShowing(*this, *event) || runner_.isRunning())
        return;
    // Only a fresh showing with no run resets progress and buttons and reloads the settings from
    // the viewer's ini path.
    setProgress(0);
    setRunningState(false);
    const BatchExtractorSettings settings = readBatchExtractorSettings(record_library::library().viewer_ini_path);
    InputDirectoryEdit_->setText(settings.inputDirectory);
    OutputDirectoryEdit_->setText(settings.outputDirectory);
    // Assigned directly as well as through setText, so the member holds the loaded text whatever
    // the signal does.
    batchFileExtensions_ = settings.fileExtensions;
    nist_file_extensionEdit_->setText(settings.fileExtensions);
    // No folder is proposed from a file that was not read; said once, as when it is not saved.
    window_support::warnOncePerRun(*messages_, this, settings.unusedNotice);
}

void NISTbatchExtractorForm::closeEvent(QCloseEvent* event)
{
    // closing_ makes runEnded skip the summary and close the window later; inCloseEvent_ marks a
    // runEnded that arrives during stopNow, so it does not call close() from inside this handler.
    if (runner_.isRunning()) {
        closing_ = true;
        inCloseEvent_ = true;
        runner_.stopNow();
        inCloseEvent_ = false;
        // An item being done is finished first; the window closes when the run has ended.
        if (runner_.isRunning()) {
            // The window stays open; runEnded's close() re-enters here with the runner idle and
            // saves the settings.
            event->ignore();
            return;
        }
    }
    // Saved from the edits as typed, not the trimmed batch folders, so unchecked text is kept too.
    BatchExtractorSettings settings;
    settings.inputDirectory = InputDirectoryEdit_->text();
    settings.outputDirectory = OutputDirectoryEdit_->text();
    settings.fileExtensions = nist_file_extensionEdit_->text();
    const window_support::SettingsWrite written =
        writeBatchExtractorSettings(record_library::library().viewer_ini_path, settings);
    // A file left alone is warned about once per run; any other failed write is only logged.
    if (!written.leftAlone.isEmpty())
        window_support::warnOncePerRun(*messages_, this, written.leftAlone);
    else if (!written)
        qWarning("Quorstel: the batch extractor's settings could not be written");
    // Re-enabled on every close, whether or not this window disabled it.
    if (mainWindow_)
        mainWindow_->setEnabled(true);
    event->accept();
}

// closing_ is set so the run ends without its summary and runEnded closes this window too; the
// event is passed on, so the main window still handles its own close.
bool NISTbatchExtractorForm::eventFilter(QObject* watched, QEvent* event)
{
    // The main window closing ends the run before its own close handling (which may save).
    if (watched == mainWindow_ && event->type() == QEvent::Close && runner_.isRunning()) {
        closing_ = true;
        runner_.stopNow();
    }
    return QWidget::eventFilter(watched, event);
}

// --- handlers ----------------------------------------------------------------------------------

void NISTbatchExtractorForm::CloseButtonClick() { close(); }

// Reads kExportItemCount rows in order; the list must hold at least that many items.
ExportChecks NISTbatchExtractorForm::checksOfList() const
{
    ExportChecks checks{};
    for (int row = 0; row < kExportItemCount; ++row)
        checks[static_cast<std::size_t>(row)] = ExportCheckListBox_->item(row)->checkState() == Qt::Checked;
    return checks;
}

// Takes the current checks, applies the all-types rule for the clicked row, writes the result back
// under updatingList_, then copies it into the flags the next file is exported with.
void NISTbatchExtractorForm::ExportCheckListBoxClick(int clickedRow, bool boxChanged)
{
    ExportChecks checks = checksOfList();
    applyAllTypesRule(checks, clickedRow, boxChanged);
    updatingList_ = true;
    for (int row = 0; row < kExportItemCount; ++row)
        ExportCheckListBox_->item(row)->setCheckState(checks[static_cast<std::size_t>(row)] ? Qt::Checked
                                                                                             : Qt::Unchecked);
    updatingList_ = false;
    copyChecksToFlags(checks, extraction_.exportFlags());
}

// Kept as typed; it is split and checked only when Start is pressed.
void NISTbatchExtractorForm::nist_file_extensionEditChange(const QString& text) { batchFileExtensions_ = text; }

// The dialog starts in the edit's folder only when that names an existing folder; selectAll
// highlights the text. A cancelled dialog leaves the edit unchanged; a chosen one is written with
// native separators.
void NISTbatchExtractorForm::selectFolder(QLineEdit* edit)
{
    window_support::FolderDialogRequest request;
    request.caption = QStringLiteral("Select a folder:");
    request.parent = this;
    if (!edit->text().isEmpty() && QFileInfo(edit->text()).isDir()) {
        edit->selectAll();
        request.startFolder = edit->text();
    }
    if (const std::optional<QString> folder = folders_->chooseFolder(request))
        edit->setText(QDir::toNativeSeparators(*folder));
}

void NISTbatchExtractorForm::SelectInputDirectoryButtonClick() { selectFolder(InputDirectoryEdit_); }

void NISTbatchExtractorForm::SelectOutputDirectoryButtonClick() { selectFolder(OutputDirectoryEdit_); }

// Every box goes through messages_ with this window as parent; returns the button pressed.
QMessageBox::StandardButton NISTbatchExtractorForm::ask(const QString& caption, const QString& text,
                                                        QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    window_support::MessageRequest request;
    request.icon = icon;
    request.caption = caption;
    request.text = text;
    request.buttons = buttons;
    request.parent = this;
    return messages_->show(request);
}

// Stored as the library's last error before it is shown.
void NISTbatchExtractorForm::refuse(const QString& text)
{
    record_library::library().last_library_error = text;
    messages_->show(window_support::libraryErrorRequest(text, this));
}

// Checks run in order: a running batch ignores the click, then the input folder, extensions, empty
// output, and creating a missing output. The first failure stops the start.
void NISTbatchExtractorForm::StartConversionButtonClick()
{
    if (runner_.isRunning())
        return;
    const QString inputText = InputDirectoryEdit_->text();
    const QString outputText = OutputDirectoryEdit_->text();
    if (inputText.isEmpty() || !QFileInfo(inputText).isDir()) {
        refuse(kInputMissing);
        return;
    }
    QString badItem;
    // cleanExtensionItems reports a bad item through badItem; a non-empty one refuses the run with
    // that item appended.
    const QStringList extensions =
        window_support::cleanExtensionItems(splitExtensionList(batchFileExtensions_), badItem);
    if (!badItem.isEmpty()) {
        refuse(kExtensionHoldsSeparator + badItem);
        return;
    }
    // Asked through ask rather than refuse, so it is not stored as the library's last error.
    if (outputText.isEmpty()) {
        ask(QStringLiteral("Error reading directory"), QStringLiteral("Please enter output directory."),
            QMessageBox::Critical);
        return;
    }
    if (!QFileInfo(outputText).isDir()) {
        if (ask(QStringLiteral("Create directory"),
                QStringLiteral("Selected output directory does not exist.\r\nDo you want to create this directory?"),
                QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        // One new level: a mistyped parent is not made.
        if (!QDir().mkdir(outputText)) {
            refuse(kOutputNotCreated);
            return;
        }
    }
    // "D:\in\" becomes "D:\in"; the stored folders are what the plan and the accessors see.
    batchInputDirectory_ = withoutTrailingSeparator(inputText);
    batchOutputDirectory_ = withoutTrailingSeparator(outputText);

    window_support::BatchPlanRequest request;
    request.inputFolder = batchInputDirectory_;
    request.outputFolder = batchOutputDirectory_;
    request.includeSubfolders = IncludeSubdirectoriesCheckBox_->isChecked();
    request.extensions = extensions;
    window_support::BatchPlanResult planned;
    {
        // The cursor's scope ends before any refusal box appears.
        const window_support::WaitCursor wait;
        planned = window_support::planBatch(request);
    }
    // Planning checks again and can find what the checks above did not, such as output equal to
    // input.
    switch (planned.error) {
    case window_support::BatchPlanError::None:
        break;
    case window_support::BatchPlanError::InputFolderMissing:
        refuse(kInputMissing);
        return;
    case window_support::BatchPlanError::OutputFolderMissing:
        refuse(kOutputNotCreated);
        return;
    case window_support::BatchPlanError::OutputIsInput:
        refuse(kOutputIsInput);
        return;
    case window_support::BatchPlanError::ExtensionHoldsSeparator:
        refuse(kExtensionHoldsSeparator + planned.detail);
        return;
    }

    setRunningState(true);
    setProgress(0);
    // Disabled only if it was enabled; mainWindowDisabled_ makes runEnded re-enable only what this
    // run disabled.
    if (mainWindow_ && mainWindow_->isEnabled()) {
        mainWindow_->setEnabled(false);
        mainWindowDisabled_ = true;
    }
    // Paired with endRun in runEnded.
    extraction_.beginRun();
    // The plan is moved into the runner; each item is extracted under its own wait cursor, and the
    // callback returns extraction_'s result for it.
    runner_.start(std::move(planned.plan), [this](const window_support::BatchItem& item) {
        const window_support::WaitCursor wait;
        return extraction_.extractFile(item);
    });
}

void NISTbatchExtractorForm::StopConversionButtonClick()
{
    // Only a request: the buttons go back to idle in runEnded. Stop is disabled at once so it is
    // not pressed twice.
    runner_.requestStop();
    StopConversionButton_->setEnabled(false);
}

// --- the run -----------------------------------------------------------------------------------

void NISTbatchExtractorForm::runProgress(const window_support::BatchProgress& progress)
{
    setProgress(progress.percent);
}

void NISTbatchExtractorForm::runEnded(const window_support::BatchSummary& summary)
{
    extraction_.endRun();
    // A stopped run keeps its last percent; only a finished one shows 100.
    if (!summary.stopped)
        setProgress(100);
    if (mainWindowDisabled_ && mainWindow_)
        mainWindow_->setEnabled(true);
    mainWindowDisabled_ = false;
    setRunningState(false);
    // A run ended by closing goes without its summary.
    const bool closing = closing_;
    closing_ = false;
    // A summary box appears only when files failed and the run was not ended by a close.
    if (!summary.failures.empty() && !closing)
        ask(Caption, batchSummaryText(summary), QMessageBox::Warning);
    emit runFinished(summary);
    // Closes when a close waited for the run: not inside closeEvent's own stopNow, which goes on
    // itself, and only while the window is still visible.
    if (closing && !inCloseEvent_ && isVisible())
        close();
}

}  // namespace dialogs
