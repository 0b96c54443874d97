#pragma once
// The image viewer's "Converter" page: every file of the ticked input formats in a folder (and
// its subfolders when asked) converted into one output format under the same relative paths in an
// output folder. The run goes one file per turn of the event loop, so the window repaints and
// "Stop" can be clicked; the viewer's own picture is never touched by it.

#include "image_viewer/batch_converter.h"
#include "image_viewer/glimmerset_main_form.h"
#include "window_support/batch_runner.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace window_support {
class FolderDialogs;
class WaitCursor;
}  // namespace window_support

namespace image_viewer {

class BatchConverterPage : public QObject {
    Q_OBJECT
public:
    BatchConverterPage(GlimmersetMainForm& window, window_support::FolderDialogs& folders);
    ~BatchConverterPage() override;

    void StartBatchConversionButtonClick();
    // Sets the stop flag only: the run ends before its next file and then comes back to idle.
    void StopBatchConversionButtonClick();
    void CloseCoverterButtonClick();
    void OpenInputDirectorySpeedButtonClick();
    void OpenOutputDirectorySpeedButtonClick();
    void InputFileFormatsCheckListBoxClickCheck(int item);

    bool running() const { return runner_.isRunning(); }
    // Ends a run at once (the window is closing): no file is left half written.
    void stopNow();

    // The widgets, by the names the page gives them.
    QListWidget* InputFileFormatsCheckListBox = nullptr;
    QLineEdit* InputDirectoryNameEdit = nullptr;
    QToolButton* OpenInputDirectorySpeedButton = nullptr;
    QCheckBox* IncludeSubdirectoriesCheckBox = nullptr;
    QLineEdit* OutputDirectoryNameEdit = nullptr;
    QToolButton* OpenOutputDirectorySpeedButton = nullptr;
    QComboBox* OutputFileTypeComboBox = nullptr;
    QPushButton* StartBatchConversionButton = nullptr;
    QPushButton* StopBatchConversionButton = nullptr;
    QPushButton* CloseCoverterButton = nullptr;
    QProgressBar* ConvertProgressBar = nullptr;
    QLabel* ConvertProgressLabel = nullptr;
    QLabel* ConverterStatusBar = nullptr;

signals:
    // Once per run that got as far as its work list, with what it did.
    void conversionFinished(const window_support::BatchSummary& summary);

private:
    void build();
    // The folder picked in a folder dialog starting at `browseFolder` (the program's folder when
    // that is empty), cleaned; nothing when cancelled.
    std::optional<QString> chooseFolder(const QString& caption, const QString& browseFolder);
    void setRunning(bool running);
    // Back to idle without the completion line.
    void endEarly();
    void message(const QString& text);
    void showProgress(const window_support::BatchProgress& progress);
    void finishRun(const window_support::BatchSummary& summary);
    QList<bool> ticks() const;

    GlimmersetMainForm& window_;
    window_support::FolderDialogs& folders_;
    window_support::BatchRunner runner_;
    std::unique_ptr<window_support::WaitCursor> waitCursor_;
    std::unique_ptr<GlimmersetMainForm::KeyHandlingOff> keyHandlingOff_;

    bool closing_ = false;

    QString ConverterInputFolder;
    QString ConverterOutputFolder;
    QString InputBrowseFolder;
    QString OutputBrowseFolder;
    QString ProgramFolder;
};

}  // namespace image_viewer
