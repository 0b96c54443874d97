#pragma once
// The images of the current folder and the position stepped to with the arrow, page and Home/End
// keys, the mouse wheel and the panel's arrow buttons. Widget-free; the window opens the file
// that a step returns.

#include <QString>
#include <QStringList>

#include <optional>

namespace image_viewer {

// Every image file of `folder` (not of its subfolders) whose extension is one of the folder masks
// (any case), grouped by mask in mask order (WSQ files first), each group in name order.
QStringList listImagesInFolder(const QString& folder);

enum class StepKey { Home, End, Previous, Next };

class FolderStepper {
public:
    // The Open dialog chose `fileName`: its folder becomes the current one, and the list is built
    // anew at the next step when the folder changed.
    void fileChosen(const QString& fileName);
    // A file was opened from elsewhere (command line): stepping starts from its folder.
    void fileOpenedElsewhere(const QString& fileName) { fileChosen(fileName); }

    // The file to open for a key, or nullopt when nothing happens (fewer than two images, or the
    // position is the one last opened by stepping). Builds the list first when it is stale.
    std::optional<QString> step(StepKey key);

    const QString& CurrentFolder() const { return currentFolder_; }
    const QStringList& FolderImageList() const { return folderImageList_; }
    int FolderImageIndex() const { return folderImageIndex_; }
    bool FolderListValid() const { return folderListValid_; }

private:
    void GetListOfImagesInCurrentDirectory();

    QString openedFileName_;
    QString currentFolder_;
    QStringList folderImageList_;
    bool folderListValid_ = false;
    int folderImageIndex_ = 0;
    int lastShownIndex_ = -1;
};

}  // namespace image_viewer
