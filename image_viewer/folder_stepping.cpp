/*
 * Lists a folder's image files and steps through that list with wrap-around. fileChosen records
 * the chosen file's folder and path and marks the list stale when the folder changed. step
 * rebuilds a stale list, then moves the position and returns a file to open. It returns nothing
 * when there are fewer than two images or the target is the file it returned last.
 */
#include "image_viewer/folder_stepping.h"

#include "image_viewer/image_formats.h"

#include "window_support/batch_runner.h"

#include <QFileInfo>

#include <algorithm>

namespace image_viewer {

QStringList listImagesInFolder(const QString& folder)
{
    // By the names' bytes: Qt's listing leaves out names that are not UTF-8.
    QStringList files = window_support::regularFilesInFolder(QFileInfo(folder).absoluteFilePath());
    // QString's operator< orders by UTF-16 code units, so this is a case-sensitive name order that
    // the mask loop below keeps within each group.
    std::sort(files.begin(), files.end());
    QStringList list;
    // Masks form the outer loop, so the result is grouped by mask; a file joins the group whose
    // mask equals its suffix in any case.
    for (const QString& mask : folderListMasks())
        for (const QString& file : files)
            if (QFileInfo(file).suffix().compare(mask, Qt::CaseInsensitive) == 0)
                list.append(file);
    return list;
}

void FolderStepper::fileChosen(const QString& fileName)
{
    // The trailing slash keeps the comparison with currentFolder_ consistent for every file of one
    // folder.
    const QString folder = QFileInfo(fileName).absolutePath() + QLatin1Char('/');
    if (folder != currentFolder_)
        folderListValid_ = false;
    currentFolder_ = folder;
    openedFileName_ = QFileInfo(fileName).absoluteFilePath();
    // The chosen file is where stepping goes on from, even within the same folder.
    if (folderListValid_) {
        // indexOf gives -1 when the file is not in the list (say, its extension matches no mask),
        // so stepping starts from index 0. Resetting lastShownIndex_ lets the next key return any
        // position, even the one shown before.
        folderImageIndex_ = std::max<int>(0, static_cast<int>(folderImageList_.indexOf(openedFileName_)));
        lastShownIndex_ = -1;
    }
}

void FolderStepper::GetListOfImagesInCurrentDirectory()
{
    folderImageList_ = listImagesInFolder(currentFolder_);
    folderImageIndex_ = std::max<int>(0, static_cast<int>(folderImageList_.indexOf(openedFileName_)));
    lastShownIndex_ = -1;
    folderListValid_ = true;
}

std::optional<QString> FolderStepper::step(StepKey key)
{
    if (currentFolder_.isEmpty())
        return std::nullopt;
    if (!folderListValid_)
        GetListOfImagesInCurrentDirectory();
    const int count = static_cast<int>(folderImageList_.size());
    // With one image, Previous and Next would land on the file already open, so nothing is
    // returned.
    if (count < 2)
        return std::nullopt;
    int position = folderImageIndex_;
    switch (key) {
    case StepKey::Home:
        position = 0;
        break;
    case StepKey::End:
        position = count - 1;
        break;
    case StepKey::Previous:
        // Wraps around: with 5 images, Previous from 0 goes to 4, and Next from 4 goes to 0.
        position = position <= 0 ? count - 1 : position - 1;
        break;
    case StepKey::Next:
        position = position >= count - 1 ? 0 : position + 1;
        break;
    }
    // Repeating Home or End, or stepping after a list of two wrapped back, returns nothing instead
    // of reopening the same file.
    if (position == lastShownIndex_)
        return std::nullopt;
    lastShownIndex_ = folderImageIndex_ = position;
    return folderImageList_[position];
}

}  // namespace image_viewer
