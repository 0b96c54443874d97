/*
 * The converter page's controls are laid out on the window's "Converter" page, and its buttons
 * drive a window_support::BatchRunner. Start checks the two folders and creates a missing output
 * folder. It then builds the work list with planConversion, reports any collisions, reads WSQ
 * settings when needed and hands the plan to the runner with a per-file convertImageFile call. The
 * runner's progress and finished signals feed showProgress and finishRun. setRunning(true) locks
 * the page, so every path out of Start must end in endEarly or finishRun.
 */
#include "image_viewer/batch_converter_page.h"

#include "image_viewer/image_formats.h"

#include "codec/codec_settings.h"
#include "window_support/user_prompts.h"
#include "window_support/wait_cursor.h"
#include "window_support/window_shell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace image_viewer {

namespace {

// Appends '/' only when it is not already the last character, e.g. "D:/scans" gives "D:/scans/",
// while "D:/scans/" stays as it is; an empty string becomes "/".
QString withTrailingSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Asks for the width of its longest line, yet may be narrower (and scroll) on a screen too small
// for the viewer to have that much room.
class FormatList : public QListWidget {
public:
    using QListWidget::QListWidget;
    // The width is the widest item text of column 0, plus the frame on both sides, plus 4 pixels;
    // the height is left to QListWidget.
    QSize sizeHint() const override
    {
        return {sizeHintForColumn(0) + 2 * frameWidth() + 4, QListWidget::sizeHint().height()};
    }
};

}  // namespace

// The window is the QObject parent, so the page is destroyed with it; the runner's signals are
// connected only after build() has made the widgets they update.
BatchConverterPage::BatchConverterPage(GlimmersetMainForm& window, window_support::FolderDialogs& folders)
    : QObject(&window), window_(window), folders_(folders)
{
    // chooseFolder starts here when the matching browse folder is still empty.
    ProgramFolder = withTrailingSeparator(QCoreApplication::applicationDirPath());
    build();
    connect(&runner_, &window_support::BatchRunner::progress, this, &BatchConverterPage::showProgress);
    connect(&runner_, &window_support::BatchRunner::finished, this, &BatchConverterPage::finishRun);
}

BatchConverterPage::~BatchConverterPage() = default;

// Column 0 holds the format list; columns 1 and 2 hold the folder rows, the output format, the
// buttons and the progress rows 0 to 9; row 11 is the status bar across all three columns.
void BatchConverterPage::build()
{
    QWidget* page = window_.page(GlimmersetMainForm::Page::Converter);
    // Returns the same pointer with its own type, so the result can be assigned straight to the
    // typed member.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    auto* layout = new QGridLayout(page);

    layout->addWidget(new QLabel(QStringLiteral("Input file formats"), page), 0, 0);
    InputFileFormatsCheckListBox = named(new FormatList(page), "InputFileFormatsCheckListBox");
    // Row order must match the indexes that ticksAfterAllClicked and converterMasks use: row 0 is
    // "All" and row kConverterType8Item is the Type-8 item.
    for (const QString& text : converterInputItems()) {
        auto* item = new QListWidgetItem(text, InputFileFormatsCheckListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    // It spans the right column's rows and the empty one below.
    layout->addWidget(InputFileFormatsCheckListBox, 1, 0, 10, 1);

    auto folderRow = [&](int row, const QString& caption, QLineEdit*& edit, const char* editName,
                         QToolButton*& button, const char* buttonName) {
        layout->addWidget(new QLabel(caption, page), row, 1, 1, 2);
        edit = named(new QLineEdit(page), editName);
        button = named(new QToolButton(page), buttonName);
        button->setText(QStringLiteral("..."));
        layout->addWidget(edit, row + 1, 1);
        layout->addWidget(button, row + 1, 2);
    };
    folderRow(0, QStringLiteral("Input directory"), InputDirectoryNameEdit, "InputDirectoryNameEdit",
              OpenInputDirectorySpeedButton, "OpenInputDirectorySpeedButton");
    IncludeSubdirectoriesCheckBox = named(new QCheckBox(QStringLiteral("Include subdirectories"), page),
                                          "IncludeSubdirectoriesCheckBox");
    layout->addWidget(IncludeSubdirectoriesCheckBox, 2, 1, 1, 2);
    folderRow(3, QStringLiteral("Output directory"), OutputDirectoryNameEdit, "OutputDirectoryNameEdit",
              OpenOutputDirectorySpeedButton, "OpenOutputDirectorySpeedButton");

    layout->addWidget(new QLabel(QStringLiteral("Output file format"), page), 5, 1, 1, 2);
    OutputFileTypeComboBox = named(new QComboBox(page), "OutputFileTypeComboBox");
    OutputFileTypeComboBox->addItems(converterOutputItems());
    // Index 0 is save code 1, because Start uses the index plus one as the code.
    OutputFileTypeComboBox->setCurrentIndex(0);
    window_support::allowNarrowerThanItems(*OutputFileTypeComboBox);
    layout->addWidget(OutputFileTypeComboBox, 6, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    StartBatchConversionButton = named(new QPushButton(QStringLiteral("Start"), page), "StartBatchConversionButton");
    StopBatchConversionButton = named(new QPushButton(QStringLiteral("Stop"), page), "StopBatchConversionButton");
    CloseCoverterButton = named(new QPushButton(QStringLiteral("Close"), page), "CloseCoverterButton");
    // Stop is usable only while a run is going; setRunning switches it.
    StopBatchConversionButton->setEnabled(false);
    buttons->addWidget(StartBatchConversionButton);
    buttons->addWidget(StopBatchConversionButton);
    buttons->addStretch();
    buttons->addWidget(CloseCoverterButton);
    layout->addLayout(buttons, 7, 1, 1, 2);

    ConvertProgressBar = named(new QProgressBar(page), "ConvertProgressBar");
    ConvertProgressBar->setRange(0, 100);
    ConvertProgressBar->setValue(0);
    ConvertProgressLabel = named(new QLabel(QStringLiteral("0 %"), page), "ConvertProgressLabel");
    layout->addWidget(ConvertProgressBar, 8, 1, 1, 2);
    layout->addWidget(ConvertProgressLabel, 9, 1, 1, 2);
    ConverterStatusBar = named(new QLabel(page), "ConverterStatusBar");
    ConverterStatusBar->setFrameShape(QFrame::StyledPanel);
    ConverterStatusBar->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ConverterStatusBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Two text lines plus 8 pixels, so the two-line completion text fits without the label growing
    // the layout.
    ConverterStatusBar->setMinimumHeight(2 * ConverterStatusBar->fontMetrics().lineSpacing() + 8);
    layout->addWidget(ConverterStatusBar, 11, 0, 1, 3);
    // The free height goes below the controls, not between them.
    layout->setRowStretch(10, 1);
    layout->setColumnStretch(1, 1);

    // itemChanged also fires on tick changes; the handler acts only on row 0.
    connect(InputFileFormatsCheckListBox, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { InputFileFormatsCheckListBoxClickCheck(InputFileFormatsCheckListBox->row(item)); });
    connect(StartBatchConversionButton, &QPushButton::clicked, this, &BatchConverterPage::StartBatchConversionButtonClick);
    connect(StopBatchConversionButton, &QPushButton::clicked, this, &BatchConverterPage::StopBatchConversionButtonClick);
    connect(CloseCoverterButton, &QPushButton::clicked, this, &BatchConverterPage::CloseCoverterButtonClick);
    connect(OpenInputDirectorySpeedButton, &QToolButton::clicked, this,
            &BatchConverterPage::OpenInputDirectorySpeedButtonClick);
    connect(OpenOutputDirectorySpeedButton, &QToolButton::clicked, this,
            &BatchConverterPage::OpenOutputDirectorySpeedButtonClick);
}

// One bool per row in list order, so index 0 is "All".
QList<bool> BatchConverterPage::ticks() const
{
    QList<bool> result;
    for (int row = 0; row < InputFileFormatsCheckListBox->count(); ++row)
        result.append(InputFileFormatsCheckListBox->item(row)->checkState() == Qt::Checked);
    return result;
}

// Only a change to "All" does anything; the other rows are ticked one by one. The blocker keeps
// the setCheckState calls below from re-entering through itemChanged. The loop stops at the
// shorter of the list and the returned ticks.
void BatchConverterPage::InputFileFormatsCheckListBoxClickCheck(int item)
{
    if (item != 0)
        return;
    const QList<bool> wanted = ticksAfterAllClicked(ticks());
    const QSignalBlocker blocker(InputFileFormatsCheckListBox);
    for (int row = 1; row < InputFileFormatsCheckListBox->count() && row < wanted.size(); ++row)
        InputFileFormatsCheckListBox->item(row)->setCheckState(wanted[row] ? Qt::Checked : Qt::Unchecked);
}

std::optional<QString> BatchConverterPage::chooseFolder(const QString& caption, const QString& browseFolder)
{
    window_support::FolderDialogRequest request;
    request.caption = caption;
    request.startFolder = browseFolder.isEmpty() ? ProgramFolder : browseFolder;
    request.parent = &window_;
    const std::optional<QString> folder = folders_.chooseFolder(request);
    if (!folder)
        return std::nullopt;
    // cleanPath drops trailing separators, so withTrailingSeparator later adds exactly one.
    return QDir::cleanPath(*folder);
}

void BatchConverterPage::OpenInputDirectorySpeedButtonClick()
{
    const std::optional<QString> chosen = chooseFolder(QStringLiteral("Select input directory"), InputBrowseFolder);
    if (!chosen)
        return;
    // Picking an input folder also proposes a sibling output folder, e.g. "D:/scans" gives
    // "D:/scans/" and "D:/scans_out/". Both browse folders move there for the next dialog.
    ConverterInputFolder = withTrailingSeparator(*chosen);
    ConverterOutputFolder = withTrailingSeparator(*chosen + QStringLiteral("_out"));
    InputDirectoryNameEdit->setText(ConverterInputFolder);
    OutputDirectoryNameEdit->setText(ConverterOutputFolder);
    InputBrowseFolder = ConverterInputFolder;
    OutputBrowseFolder = ConverterOutputFolder;
}

void BatchConverterPage::OpenOutputDirectorySpeedButtonClick()
{
    const std::optional<QString> chosen = chooseFolder(QStringLiteral("Select output directory"), OutputBrowseFolder);
    if (!chosen)
        return;
    // Only the output side changes; the input fields and ConverterOutputFolder stay as they were.
    OutputBrowseFolder = withTrailingSeparator(*chosen);
    OutputDirectoryNameEdit->setText(OutputBrowseFolder);
}

void BatchConverterPage::CloseCoverterButtonClick()
{
    // Close is ignored while a run is going, so the page cannot be hidden in the middle of a run.
    if (!runner_.isRunning())
        window_.hidePage(GlimmersetMainForm::Page::Converter);
}

void BatchConverterPage::message(const QString& text) { window_.showCentredInformation(text); }

// While running, every control except Stop is disabled. Key handling and the wait cursor live only
// as long as their unique_ptrs, and leaving undoes the steps in the reverse order of entering.
void BatchConverterPage::setRunning(bool running)
{
    for (QWidget* control : std::initializer_list<QWidget*>{
             CloseCoverterButton, StartBatchConversionButton, OpenInputDirectorySpeedButton,
             OpenOutputDirectorySpeedButton, IncludeSubdirectoriesCheckBox, InputFileFormatsCheckListBox,
             OutputFileTypeComboBox, InputDirectoryNameEdit, OutputDirectoryNameEdit})
        control->setEnabled(!running);
    StopBatchConversionButton->setEnabled(running);
    if (running) {
        keyHandlingOff_ = std::make_unique<GlimmersetMainForm::KeyHandlingOff>(window_);
        waitCursor_ = std::make_unique<window_support::WaitCursor>();
        window_.setBatchMode(true);
    } else {
        window_.setBatchMode(false);
        waitCursor_.reset();
        keyHandlingOff_.reset();
    }
}

// Unlike finishRun({}), this writes no completion line, shows no failures box and emits no
// conversionFinished.
void BatchConverterPage::endEarly() { setRunning(false); }

void BatchConverterPage::StartBatchConversionButtonClick()
{
    if (runner_.isRunning())
        return;
    // The page is locked before any check, so each return below must go through endEarly or
    // finishRun, or the controls stay disabled and the wait cursor stays.
    setRunning(true);
    ConverterStatusBar->clear();

    const QString inputText = InputDirectoryNameEdit->text();
    if (inputText.isEmpty()) {
        message(QStringLiteral("Please select input directory."));
        endEarly();
        return;
    }
    // A missing input folder goes through finishRun with an empty summary. The status bar then
    // shows the completion text and conversionFinished is emitted.
    if (!QFileInfo(inputText).isDir()) {
        message(QStringLiteral("Error: input directory\r\n") + inputText + QStringLiteral("\r\ndoes not exist"));
        finishRun({});
        return;
    }
    const QString outputText = OutputDirectoryNameEdit->text();
    if (outputText.isEmpty()) {
        message(QStringLiteral("Please select output directory."));
        endEarly();
        return;
    }
    // These are stored as typed, even when a later check ends the run.
    ConverterInputFolder = inputText;
    ConverterOutputFolder = outputText;
    switch (outputFolderState(outputText)) {
    case OutputFolderState::Folder:
        break;
    case OutputFolderState::NotFolder:
        message(outputNotFolderText(outputText));
        endEarly();
        return;
    // The user is told before the folder is made; on failure the message carries the system's
    // reason and nothing is planned.
    case OutputFolderState::Missing:
        message(QStringLiteral("Output directory\r\n") + outputText + QStringLiteral("\r\ndoes not exist.") +
                QStringLiteral("\r\nThe directory will be created."));
        if (const QString failed = makeOutputFolder(outputText); !failed.isEmpty()) {
            message(failed);
            endEarly();
            return;
        }
        break;
    }
    ConvertProgressLabel->setText(QStringLiteral("0 %"));
    ConvertProgressBar->setValue(0);

    ConversionOptions options;
    // Combo indexes 0 to 13 become save codes 1 to 14.
    options.code = OutputFileTypeComboBox->currentIndex() + 1;
    options.invertType8 = window_.type8Parameters().invertSavedImage;
    window_support::BatchPlanResult planned =
        planConversion(inputText, outputText, IncludeSubdirectoriesCheckBox->isChecked(), converterMasks(ticks()),
                       options.code);
    if (planned.error == window_support::BatchPlanError::OutputIsInput) {
        message(QStringLiteral("Error: output directory must differ from input directory\r\n") + inputText);
        endEarly();
        return;
    }
    if (planned.error == window_support::BatchPlanError::OutputFolderMissing) {
        // Gone, or no longer a folder, since it was checked above.
        message(QStringLiteral("Error: output directory\r\n") + outputText + QStringLiteral("\r\ndoes not exist"));
        endEarly();
        return;
    }
    // Any other planning error is reported as a missing input folder, through finishRun like the
    // check above.
    if (planned.error != window_support::BatchPlanError::None) {
        message(QStringLiteral("Error: input directory\r\n") + inputText + QStringLiteral("\r\ndoes not exist"));
        finishRun({});
        return;
    }
    // Told before anything is written; those files are left out of the run.
    if (const QString collisions = conversionCollisionsText(planned.plan.collisions); !collisions.isEmpty())
        message(collisions);
    // The WSQ properties form is shown before the run. Its results are then read back from the
    // codec settings into options, so each WSQ save can restore them after an input WSQ file has
    // overwritten them. A null comment becomes an empty string.
    if (options.code == kSaveWsq) {
        window_.ShowWSQpropertiesForm();
        options.wsq.bitrate = codec::get_wsq_bitrate();
        options.wsq.ppi = codec::get_image_ppi();
        const char* comment = codec::get_image_comment();
        options.wsq.comment = comment ? QString::fromUtf8(comment) : QString();
    }
    // The lambda holds its own copy of options, so changes made to the page during the run do not
    // reach the files already queued; the plan is moved into the runner.
    runner_.start(std::move(planned.plan),
                  [options](const window_support::BatchItem& item) { return convertImageFile(item, options); });
}

void BatchConverterPage::StopBatchConversionButtonClick()
{
    // Only asks the runner to stop; the run still ends through finishRun.
    runner_.requestStop();
    // Stop is disabled at once, so a second click does nothing while the run winds down.
    StopBatchConversionButton->setEnabled(false);
}

// closing_ is set only for the duration of runner_.stopNow, so a finishRun reached during that
// call shows no failures box.
void BatchConverterPage::stopNow()
{
    // The window is going away: no summary box over it.
    closing_ = true;
    runner_.stopNow();
    closing_ = false;
}

void BatchConverterPage::showProgress(const window_support::BatchProgress& progress)
{
    // The bar takes the percent as given; the label adds the extension being converted.
    ConvertProgressBar->setValue(progress.percent);
    ConvertProgressLabel->setText(conversionProgressText(progress));
}

// The completion line is written and the page unlocked before the failures box, which is skipped
// while closing; the signal is emitted last, with the same summary.
void BatchConverterPage::finishRun(const window_support::BatchSummary& summary)
{
    ConverterStatusBar->setText(conversionCompletedText(summary));
    setRunning(false);
    if (const QString failures = conversionFailuresText(summary); !failures.isEmpty() && !closing_)
        message(failures);
    emit conversionFinished(summary);
}

}  // namespace image_viewer
