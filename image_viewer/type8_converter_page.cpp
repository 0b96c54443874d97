/*
 * Builds the Type-8 page's controls on the main window's page and wires them up. The Open button
 * runs a file dialog and then openType8, which packs the edits, combo box and check boxes into a
 * request for openType8File and turns the result into messages, updated edits and the shown
 * picture. The Save button asks for a file name and format, then leaves the writing to the
 * window's saveChosenFile. The page holds the window's last grey picture by reference and replaces
 * it on each successful open. The window's type8Parameters carry size, compression and saved-image
 * inversion from opening to saving.
 */
#include "image_viewer/type8_converter_page.h"

#include "image_viewer/image_formats.h"
#include "record_library/images/raw_side_file.h"
#include "window_support/plain_text.h"
#include "window_support/user_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>

namespace image_viewer {

namespace {

// Joined with line breaks into the info memo that build fills and then disables.
const QStringList kInfoLines{
    QStringLiteral("ANSI/NIST-ITL 1-2000 Type-8 signature image files do not contain width and height information "
                   "inside the file, however without knowing width and height, the image cannot be neither decoded "
                   "nor encoded."),
    QStringLiteral("Please enter manually width and height of the image."),
    QStringLiteral("ANSI/NIST-ITL 1-2000 Type-8 signature image can be stored can be in two formats:"),
    QStringLiteral("1) Uncompressed scanned binary image data;"),
    QStringLiteral("2) ANSI/EIA-538-1988 facsimile compression."),
};

// Empty or unparsable text gives 0, which the 1-to-4000 check in openType8File then refuses. The
// validator limits the text to four digits, so toInt cannot overflow.
int editNumber(const QLineEdit* edit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

// build creates every control before the connections below use them. Detection starts on in the
// working variables to match the check box, which build checks. Each time this page becomes the
// current tab, Save's state is refreshed. A picture opened anywhere in the window writes its size
// into the edits.
Type8ConverterPage::Type8ConverterPage(GlimmersetMainForm& window, GreyPicture& lastGrey)
    : QObject(&window), window_(window), lastGrey_(lastGrey)
{
    build();
    record_library::rawImageWork().DetectCompression = true;
    connect(window_.GlimmersetPageControl(), &QTabWidget::currentChanged, this, [this](int index) {
        if (window_.GlimmersetPageControl()->widget(index) == window_.page(GlimmersetMainForm::Page::NISTType8Data))
            TabSheetNISTType8DataShow();
    });
    connect(&window_, &GlimmersetMainForm::pictureOpened, this, [this](int width, int height) {
        NISTType8WidthEdit->setText(QString::number(width));
        NISTType8HeightEdit->setText(QString::number(height));
    });
}

void Type8ConverterPage::build()
{
    QWidget* page = window_.page(GlimmersetMainForm::Page::NISTType8Data);
    // Returns its argument with its own type, so each assignment keeps the concrete widget
    // pointer.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    auto* layout = new QGridLayout(page);
    // Digits only, at most four: the page takes sizes up to 4000.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), page);

    layout->addWidget(new QLabel(QStringLiteral("Width"), page), 0, 0);
    NISTType8WidthEdit = named(new QLineEdit(QStringLiteral("0"), page), "NISTType8WidthEdit");
    // One validator serves both edits; values from 4001 to 9999 get through here and are refused
    // at open.
    NISTType8WidthEdit->setValidator(digits);
    layout->addWidget(NISTType8WidthEdit, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Height"), page), 1, 0);
    NISTType8HeightEdit = named(new QLineEdit(QStringLiteral("0"), page), "NISTType8HeightEdit");
    NISTType8HeightEdit->setValidator(digits);
    layout->addWidget(NISTType8HeightEdit, 1, 1);

    NISTType8ComboBox = named(new QComboBox(page), "NISTType8ComboBox");
    // Item order follows the compression codes, so the current index is the compression: 0 packed,
    // 1 Group 4. Opening and saving both rely on this.
    NISTType8ComboBox->addItems({type8CompressionName(0), type8CompressionName(1)});
    NISTType8ComboBox->setCurrentIndex(0);
    layout->addWidget(NISTType8ComboBox, 2, 0, 1, 2);

    DetectCompressionCheckBox = named(new QCheckBox(QStringLiteral("Auto detect compression using file size"), page),
                                      "DetectCompressionCheckBox");
    DetectCompressionCheckBox->setChecked(true);
    InputInvertType8ImageCheckBox = named(new QCheckBox(QStringLiteral("Invert colors of opened image"), page),
                                          "InputInvertType8ImageCheckBox");
    OutputInvertType8ImageCheckBox = named(new QCheckBox(QStringLiteral("Invert colors of saved image"), page),
                                           "OutputInvertType8ImageCheckBox");
    layout->addWidget(DetectCompressionCheckBox, 3, 0, 1, 2);
    layout->addWidget(InputInvertType8ImageCheckBox, 4, 0, 1, 2);
    layout->addWidget(OutputInvertType8ImageCheckBox, 5, 0, 1, 2);

    NISTType8OpenButton = named(new QPushButton(QStringLiteral("Open NIST Type-8 signature image"), page),
                                "NISTType8OpenButton");
    NISTType8SaveButton = named(new QPushButton(QStringLiteral("Save to NIST Type-8 signature image"), page),
                                "NISTType8SaveButton");
    NISTType8CloseButton = named(new QPushButton(QStringLiteral("Close"), page), "NISTType8CloseButton");
    // Save stays off until a picture is shown; TabSheetNISTType8DataShow and setControlsEnabled
    // turn it on.
    NISTType8SaveButton->setEnabled(false);
    layout->addWidget(NISTType8OpenButton, 6, 0, 1, 2);
    layout->addWidget(NISTType8SaveButton, 7, 0, 1, 2);
    layout->addWidget(NISTType8CloseButton, 8, 0, 1, 2);

    NISTType8InfoMemo = named(new QPlainTextEdit(page), "NISTType8InfoMemo");
    NISTType8InfoMemo->setReadOnly(true);
    NISTType8InfoMemo->setPlainText(kInfoLines.join(QLatin1Char('\n')));
    NISTType8InfoMemo->setEnabled(false);
    // The memo spans the nine control rows in the third column, which takes all spare width; the
    // status line runs beneath all three columns.
    layout->addWidget(NISTType8InfoMemo, 0, 2, 9, 1);
    NIST8StatusBar = named(new window_support::StatusLine(page), "NIST8StatusBar");
    NIST8StatusBar->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(NIST8StatusBar, 9, 0, 1, 3);
    layout->setColumnStretch(2, 1);

    connect(NISTType8OpenButton, &QPushButton::clicked, this, &Type8ConverterPage::NISTType8OpenButtonClick);
    connect(NISTType8SaveButton, &QPushButton::clicked, this, &Type8ConverterPage::NISTType8SaveButtonClick);
    connect(NISTType8CloseButton, &QPushButton::clicked, this, &Type8ConverterPage::NISTType8CloseButtonClick);
    // Keeps the window's saved-image inversion in step with the box on every toggle; the Save
    // click sets it once more before writing.
    connect(OutputInvertType8ImageCheckBox, &QCheckBox::toggled, this,
            [this](bool on) { window_.type8Parameters().invertSavedImage = on; });
}

void Type8ConverterPage::message(const QString& text) { window_.showCentredInformation(text); }

// Disables the whole page while an open runs. On enabling, Save follows whether the window shows a
// picture instead of simply coming back on.
void Type8ConverterPage::setControlsEnabled(bool enabled)
{
    for (QWidget* control :
         std::initializer_list<QWidget*>{NISTType8ComboBox, NISTType8CloseButton, NISTType8OpenButton, NISTType8SaveButton})
        control->setEnabled(enabled);
    window_.page(GlimmersetMainForm::Page::NISTType8Data)->setEnabled(enabled);
    if (enabled)
        NISTType8SaveButton->setEnabled(window_.pictureShown());
}

void Type8ConverterPage::TabSheetNISTType8DataShow() { NISTType8SaveButton->setEnabled(window_.pictureShown()); }

void Type8ConverterPage::NISTType8CloseButtonClick() { window_.hidePage(GlimmersetMainForm::Page::NISTType8Data); }

void Type8ConverterPage::NISTType8OpenButtonClick()
{
    GlimmersetMainForm::KeyHandlingOff off(window_);
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Open NIST Type-8 signature image");
    request.filters = {QStringLiteral("Type-8 signature images (*.bin)"), QStringLiteral("Any extension (*.*) (*)")};
    request.parent = &window_;
    const std::optional<window_support::FileChoice> choice = window_.files().openFile(request);
    // A cancelled dialog or an empty name leaves everything as it was.
    if (!choice || choice->fileName.isEmpty())
        return;
    openType8(choice->fileName);
}

bool Type8ConverterPage::openType8(const QString& fileName)
{
    GlimmersetMainForm::KeyHandlingOff off(window_);
    window_.setBatchMode(false);
    setControlsEnabled(false);
    NIST8StatusBar->showLine(QStringLiteral("Opening file ") + fileName);
    // repaint, not update, so the line is drawn before the blocking read and decode.
    NIST8StatusBar->repaint();

    Type8OpenRequest request;
    request.fileName = fileName;
    // The combo index serves as the compression code, and an empty edit gives a side of 0.
    request.given = {NISTType8ComboBox->currentIndex(), editNumber(NISTType8WidthEdit), editNumber(NISTType8HeightEdit)};
    request.detectCompression = DetectCompressionCheckBox->isChecked();
    request.invert = InputInvertType8ImageCheckBox->isChecked();
    Type8OpenResult result = openType8File(request);

    if (result.sideFileInvalid)
        message(QStringLiteral("Warning: the image compression type and width and height file\r\n") +
                QDir::toNativeSeparators(record_library::sideFileName(fileName)) +
                QStringLiteral("\r\ndoes not hold three valid numbers and is ignored."));
    // The side file's values go back into the controls before the range result is handled, so the
    // user sees what was tried.
    if (result.sideFileRead) {
        NISTType8WidthEdit->setText(QString::number(result.used.width));
        NISTType8HeightEdit->setText(QString::number(result.used.height));
        NISTType8ComboBox->setCurrentIndex(result.used.compression);
    }
    // Every exit after the open re-enables the controls and clears the status line; when an edit
    // is passed, it is zeroed and focused for re-entry.
    auto endOpen = [this](QLineEdit* focus) {
        setControlsEnabled(true);
        NIST8StatusBar->clear();
        if (focus) {
            focus->setText(QStringLiteral("0"));
            focus->setFocus();
        }
    };
    // Only the offending side is reset to 0; the other edit keeps its value.
    if (result.status == Type8OpenStatus::WidthOutOfRange || result.status == Type8OpenStatus::HeightOutOfRange) {
        QLineEdit* edit = result.status == Type8OpenStatus::WidthOutOfRange ? NISTType8WidthEdit : NISTType8HeightEdit;
        edit->setText(QStringLiteral("0"));
        message(type8SizeRefusalText());
        endOpen(edit);
        return false;
    }
    // Shows the compression actually used, which detection may have changed, before any further
    // message.
    NISTType8ComboBox->setCurrentIndex(result.used.compression);
    if (result.largerThanExpected)
        message(QStringLiteral("Warning: file size larger than expected.\r\nMost probably image width or height "
                               "should be bigger than currently set."));
    // Only DataShort with a shortfall gets the detailed text; CannotRead, NoPicture and DataShort
    // without one share the generic line.
    if (result.status != Type8OpenStatus::Opened) {
        window_support::MessageRequest failure;
        failure.icon = QMessageBox::Critical;
        failure.caption = QStringLiteral("Ostrevane error");
        failure.text = result.status == Type8OpenStatus::DataShort && result.shortfall
                           ? type8ShortfallText(fileName, result.sideFileRead, result.used, *result.shortfall)
                           : QStringLiteral("Unable to load file");
        failure.parent = &window_;
        window_.messages().show(failure);
        endOpen(nullptr);
        return false;
    }
    // Only a successful open replaces the last grey; a failure leaves the earlier picture and grey
    // in place.
    lastGrey_ = std::move(result.grey);
    auto& type8 = window_.type8Parameters();
    type8.Type8Compression = result.used.compression;
    type8.Type8Width = result.used.width;
    type8.Type8Height = result.used.height;
    // The combo text matches the compression used, since the combo box was set to it above.
    const QString status = QStringLiteral("Image info: width = %1, height = %2, compression = %3, depth = 1 bit")
                               .arg(result.used.width)
                               .arg(result.used.height)
                               .arg(NISTType8ComboBox->currentText());
    window_.showOpenedPicture(std::move(result.picture), status, fileName);
    endOpen(nullptr);
    return true;
}

void Type8ConverterPage::NISTType8SaveButtonClick()
{
    GlimmersetMainForm::KeyHandlingOff off(window_);
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Save to NIST Type-8 signature image");
    request.filters = {
        QStringLiteral("ANSI/NIST-ITL 1-2000 Type-8 signature (Uncompressed scanned binary image data) (*.bin)"),
        QStringLiteral("ANSI/NIST-ITL 1-2000 Type-8 signature (ANSI/EIA-538-1988 facsimile compression) (*.bin)")};
    // Filter indexes count from 1: compression 0 selects the first (packed) filter, 1 the second
    // (Group 4).
    request.filterIndex = NISTType8ComboBox->currentIndex() + 1;
    // As the Save action names it: after a hand-over the record's own name, never ".bin" alone.
    request.fileName = window_.proposedSaveName(request.filterIndex == 2 ? kSaveType8Group4 : kSaveType8Packed);
    request.parent = &window_;
    const std::optional<window_support::FileChoice> choice = window_.files().saveFile(request);
    if (!choice || choice->fileName.isEmpty())
        return;
    // The format written comes from the filter chosen in the dialog, not from the combo box.
    window_.setBatchMode(false);
    // Set again from the box just before saveChosenFile runs.
    window_.type8Parameters().invertSavedImage = OutputInvertType8ImageCheckBox->isChecked();
    window_.saveChosenFile(choice->fileName, choice->filterIndex == 2 ? kSaveType8Group4 : kSaveType8Packed);
}

}  // namespace image_viewer
