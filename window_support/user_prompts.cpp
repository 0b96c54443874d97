#include "window_support/user_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

namespace window_support {

namespace {

QString windowsLineBreaks(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

std::optional<FileChoice> runFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(request.parent, request.caption);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(request.filters);
    if (request.filterIndex >= 1 && request.filterIndex <= request.filters.size())
        dialog.selectNameFilter(request.filters[request.filterIndex - 1]);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileChoice{dialog.selectedFiles().first(),
                      static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter())) + 1};
}

// A text cut after `keep` characters (not within a surrogate pair), with "..." where it stops.
QString cutShort(const QString& text, qsizetype keep)
{
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(u'\u2026');
}

// More than a box can show at any screen's size; laying out millions of characters would hold up
// the window for many seconds.
constexpr qsizetype kMaxBoxTextLength = 10000;

// Every box the windows show. The text may carry a file's or a server's text of any length, so
// the box stays within the screen's work area, its buttons in reach: a text that would make it
// taller is shown cut short, with "..." where it stops. A centred box takes its place once it
// knows its size.
class PromptBox : public QMessageBox {
public:
    PromptBox(const MessageRequest& request, const QString& title)
        : QMessageBox(request.icon, title, QString(), request.buttons, request.parent),
          centred_(request.placement == MessageRequest::Placement::Centred)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        keepWithinScreen();
        if (centred_ && parentWidget())
            move(centredPosition(parentWidget()->frameGeometry(), frameGeometry().size()));
    }

private:
    void keepWithinScreen()
    {
        const QScreen* shownOn = screen();
        if (!shownOn)
            return;
        const qsizetype room = shownOn->availableGeometry().height();
        QString shown = text();
        // Each round keeps a share of the text a little below the share of the height that fits.
        while (frameGeometry().height() > room && shown.size() > 1) {
            shown = cutShort(shown, shown.size() * room / frameGeometry().height() * 9 / 10);
            setText(shown);
        }
    }

    bool centred_;
};

// The centred box's title follows its kind, as the standard message dialogs' do.
QString centredBoxTitle(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Warning: return QObject::tr("Warning");
    case QMessageBox::Critical: return QObject::tr("Error");
    case QMessageBox::Information: return QObject::tr("Information");
    case QMessageBox::Question: return QObject::tr("Confirmation");
    default: return QApplication::applicationName();
    }
}

}  // namespace

QMessageBox::StandardButton QtMessageBoxes::show(const MessageRequest& request)
{
    return static_cast<QMessageBox::StandardButton>(makeMessageBox(request)->exec());
}

std::optional<FileChoice> QtFileDialogs::openFile(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen);
}

std::optional<FileChoice> QtFileDialogs::saveFile(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptSave);
}

std::optional<QString> QtFolderDialogs::chooseFolder(const FolderDialogRequest& request)
{
    const QString folder = QFileDialog::getExistingDirectory(request.parent, request.caption, request.startFolder);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

QPoint centredPosition(const QRect& parentFrame, const QSize& dialogSize)
{
    return {parentFrame.left() + (parentFrame.width() - dialogSize.width()) / 2,
            parentFrame.top() + (parentFrame.height() - dialogSize.height()) / 2};
}

std::unique_ptr<QMessageBox> makeMessageBox(const MessageRequest& request)
{
    const bool centred = request.placement == MessageRequest::Placement::Centred;
    auto box = std::make_unique<PromptBox>(request, centred ? centredBoxTitle(request.icon) : request.caption);
    if (centred)
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Texts carry file names, field values and a server's answer: never markup.
    box->setTextFormat(Qt::PlainText);
    const QString text = windowsLineBreaks(request.text);
    box->setText(text.size() > kMaxBoxTextLength ? cutShort(text, kMaxBoxTextLength) : text);
    return box;
}

QMessageBox::StandardButton MessageDlgEx(const QString& message, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons, QWidget* parent)
{
    MessageRequest request;
    request.placement = MessageRequest::Placement::Centred;
    request.icon = icon;
    request.text = message;
    request.buttons = buttons;
    request.parent = parent;
    return QtMessageBoxes().show(request);
}

}  // namespace window_support
