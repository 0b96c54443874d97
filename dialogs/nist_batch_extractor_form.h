#pragma once
// The batch extractor window: finds the transaction files under an input folder (and its
// subfolders when asked) by their extensions and writes each one's records into a folder of its
// own under the output folder, mirroring the input tree.
//
// A run reads its files into a record library state of its own (BatchExtraction), one file per
// turn of the event loop (BatchRunner), so the main window's transaction, name, modified mark and
// caption are never touched; the main window is disabled for the run all the same, so it takes no
// commands meanwhile. Stop only asks; the window goes back to idle when the run has ended. Files
// that fail are listed once, in a summary at the end. Closing this window or the main window
// during a run ends the run first.

#include "dialogs/batch_extraction.h"
#include "window_support/batch_runner.h"
#include "window_support/user_prompts.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace dialogs {

// Where the window's boxes and folder dialogs go; null members take Qt's own.
struct BatchExtractorServices {
    window_support::MessageBoxes* messages = nullptr;
    window_support::FolderDialogs* folders = nullptr;
};

class NISTbatchExtractorForm : public QWidget {
    Q_OBJECT
public:
    inline static const QString Caption = QStringLiteral("NIST batch extractor");

    // `mainWindow` is disabled while a run lasts and its closing ends the run; it is not the
    // parent, so that disabling it leaves this window usable.
    explicit NISTbatchExtractorForm(QWidget* mainWindow = nullptr, BatchExtractorServices services = {});
    ~NISTbatchExtractorForm() override;

    // --- handlers
    void CloseButtonClick();
    // A click on item `row` of the check list; `boxChanged` when it changed the item's check.
    void ExportCheckListBoxClick(int row, bool boxChanged);
    void nist_file_extensionEditChange(const QString& text);
    void SelectInputDirectoryButtonClick();
    void SelectOutputDirectoryButtonClick();
    void StartConversionButtonClick();
    void StopConversionButtonClick();

    bool isRunning() const { return runner_.isRunning(); }
    const QString& BatchFileExtensions() const { return batchFileExtensions_; }
    const QString& BatchInputDirectory() const { return batchInputDirectory_; }
    const QString& BatchOutputDirectory() const { return batchOutputDirectory_; }
    // The flags the next file is exported with.
    const record_library::PerType<bool>& exportFlags() { return extraction_.exportFlags(); }
    window_support::BatchRunner& runner() { return runner_; }

signals:
    // A run has ended (finished or stopped) and the window is idle again.
    void runFinished(const window_support::BatchSummary& summary);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setRunningState(bool running);
    void selectFolder(QLineEdit* edit);
    // A message box of this window; the answer.
    QMessageBox::StandardButton ask(const QString& caption, const QString& text, QMessageBox::Icon icon,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // A refusal of the run: kept as the library's last error and shown whatever the library's
    // message setting.
    void refuse(const QString& text);
    void runProgress(const window_support::BatchProgress& progress);
    void runEnded(const window_support::BatchSummary& summary);
    void setProgress(int percent);
    ExportChecks checksOfList() const;

    QWidget* mainWindow_;
    window_support::MessageBoxes* messages_;
    window_support::FolderDialogs* folders_;
    std::unique_ptr<window_support::MessageBoxes> ownMessages_;
    std::unique_ptr<window_support::FolderDialogs> ownFolders_;

    QLineEdit* nist_file_extensionEdit_ = nullptr;
    QLineEdit* InputDirectoryEdit_ = nullptr;
    QPushButton* SelectInputDirectoryButton_ = nullptr;
    QCheckBox* IncludeSubdirectoriesCheckBox_ = nullptr;
    QLineEdit* OutputDirectoryEdit_ = nullptr;
    QPushButton* SelectOutputDirectoryButton_ = nullptr;
    QLabel* ExportLabel_ = nullptr;
    QListWidget* ExportCheckListBox_ = nullptr;
    QProgressBar* ProgressBar_ = nullptr;
    QLabel* ProgressLabel_ = nullptr;
    QPushButton* StartConversionButton_ = nullptr;
    QPushButton* StopConversionButton_ = nullptr;
    QPushButton* CloseButton_ = nullptr;

    QString batchFileExtensions_ = QStringLiteral("nist");
    QString batchInputDirectory_;
    QString batchOutputDirectory_;
    BatchExtraction extraction_;
    window_support::BatchRunner runner_;
    bool updatingList_ = false;
    bool mainWindowDisabled_ = false;
    bool closing_ = false;       // a close waits for the run to end
    bool inCloseEvent_ = false;
};

}  // namespace dialogs
