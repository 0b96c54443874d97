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
    std::unique_ptr<QMessageBox> box;
    if (request.placement == MessageRequest::Placement::Centred) {
        box = std::make_unique<CentredMessageBox>(request.icon, centredBoxTitle(request.icon), QString(),
                                                  request.buttons, request.parent);
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    } else {
        box = std::make_unique<QMessageBox>(request.icon, request.caption, QString(), request.buttons, request.parent);
    }
    // Texts carry file names, field values and a server's answer: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(windowsLineBreaks(request.text));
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
