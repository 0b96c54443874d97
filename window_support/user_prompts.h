#pragma once
// Message boxes and file dialogs go through these interfaces so that tests can answer them.
// The window holds one of each; Qt's own boxes and dialogs are the default.

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace window_support {

struct MessageRequest {
    enum class Placement {
        Application,  // the application's message box
        Centred,      // centred over `parent` and kept on top (MessageDlgEx)
    };
    Placement placement = Placement::Application;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;  // "\r\n" breaks lines
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;  // none: the toolkit's choice
    QWidget* parent = nullptr;
};

// The box the record library's errors come in: "Tessarine Error", no icon, OK.
inline MessageRequest libraryErrorRequest(const QString& text, QWidget* parent)
{
    MessageRequest request;
    request.caption = QStringLiteral("Tessarine Error");
    request.text = text;
    request.parent = parent;
    return request;
}

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally; the button that closed it (Escape gives Cancel or the only button).
    virtual QMessageBox::StandardButton show(const MessageRequest& request) = 0;
};

struct FileDialogRequest {
    QString caption;
    QStringList filters;  // "Description (*.a *.b)"
    int filterIndex = 1;  // 1-based, as the filter tables number them
    QString fileName;     // proposed name
    QWidget* parent = nullptr;
};

struct FileChoice {
    QString fileName;
    int filterIndex = 1;  // 1-based index of the filter in force when the user confirmed
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // nullopt when the user cancels. The save dialog does not confirm overwriting: the caller
    // confirms for the name it finally writes.
    virtual std::optional<FileChoice> openFile(const FileDialogRequest& request) = 0;
    virtual std::optional<FileChoice> saveFile(const FileDialogRequest& request) = 0;
};

struct FolderDialogRequest {
    QString caption;      // "Select a folder:", ...
    QString startFolder;  // where the dialog opens; empty: the toolkit's choice
    QWidget* parent = nullptr;
};

class FolderDialogs {
public:
    virtual ~FolderDialogs() = default;
    // The folder chosen, or nullopt when the user cancels.
    virtual std::optional<QString> chooseFolder(const FolderDialogRequest& request) = 0;
};

class QtMessageBoxes : public MessageBoxes {
public:
    QMessageBox::StandardButton show(const MessageRequest& request) override;
};

class QtFileDialogs : public FileDialogs {
public:
    std::optional<FileChoice> openFile(const FileDialogRequest& request) override;
    std::optional<FileChoice> saveFile(const FileDialogRequest& request) override;
};

class QtFolderDialogs : public FolderDialogs {
public:
    std::optional<QString> chooseFolder(const FolderDialogRequest& request) override;
};

// The box that QtMessageBoxes shows for the request, not yet shown: its text is plain text
// whatever it holds, shown whole within the screen (scrolling where it is taller than the screen);
// only a text of more than 10,000 characters is cut short, ending in "...".
std::unique_ptr<QMessageBox> makeMessageBox(const MessageRequest& request);

// Shows a standard message box centred over `parent` and above all other windows, and returns the
// button that closed it.
QMessageBox::StandardButton MessageDlgEx(const QString& message, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons, QWidget* parent);

}  // namespace window_support
