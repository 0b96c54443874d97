#include "window_support/user_prompts.h"

#include <QApplication>
#include <QFileDialog>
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

// Takes its place when shown, once the box knows its own size.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (parentWidget())
            move(centredPosition(parentWidget()->frameGeometry(), frameGeometry().size()));
    }
};

}  // namespace

QMessageBox::StandardButton QtMessageBoxes::show(const MessageRequest& request)
{
    if (request.placement == MessageRequest::Placement::Centred)
        return MessageDlgEx(request.text, request.icon, request.buttons, request.parent);
    QMessageBox box(request.icon, request.caption, windowsLineBreaks(request.text), request.buttons, request.parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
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

QMessageBox::StandardButton MessageDlgEx(const QString& message, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons, QWidget* parent)
{
    // The box's default title follows its kind, as the standard message dialogs do.
    QString title;
    switch (icon) {
    case QMessageBox::Warning: title = QObject::tr("Warning"); break;
    case QMessageBox::Critical: title = QObject::tr("Error"); break;
    case QMessageBox::Information: title = QObject::tr("Information"); break;
    case QMessageBox::Question: title = QObject::tr("Confirmation"); break;
    default: title = QApplication::applicationName(); break;
    }
    CentredMessageBox box(icon, title, windowsLineBreaks(message), buttons, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace window_support
