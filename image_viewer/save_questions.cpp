/*
 * Builds Yes/No question boxes from the list of files a save will write. Each function first
 * filters that list and gives nothing when no file matches, so a box is shown only when something
 * needs asking. The text switches between singular and plural by count and puts each name on its
 * own line, separated by CR LF.
 */
#include "image_viewer/save_questions.h"

#include "record_library/model/native_file_names.h"

#include <QFileInfo>

namespace image_viewer {

namespace {

// Every question shares this caption, icon and Yes/No pair.
window_support::MessageRequest question(const QString& text)
{
    window_support::MessageRequest request;
    request.icon = QMessageBox::Question;
    request.caption = QStringLiteral("Glimmerset");
    request.text = text;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    return request;
}

}  // namespace

bool nameHidesFile(const QString& fileName)
{
    // Only the last part of the path is tested. For example, "/data/.sig.bin" gives ".sig.bin",
    // which is hidden, while "." and ".." name folders and are excluded.
    const QString name = QFileInfo(fileName).fileName();
    return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String("..");
}

std::optional<window_support::MessageRequest> hiddenNameQuestion(const QStringList& files)
{
    QStringList hidden;
    for (const QString& file : files)
        if (nameHidesFile(file))
            hidden.append(file);
    if (hidden.isEmpty())
        return std::nullopt;
    const bool one = hidden.size() == 1;
    window_support::MessageRequest request = question(
        (one ? QStringLiteral("This file name begins with a dot, which hides the file:\r\n")
             : QStringLiteral("These file names begin with a dot, which hides the files:\r\n")) +
        hidden.join(QStringLiteral("\r\n")) +
        (one ? QStringLiteral("\r\nDo you want to save it under this name?")
             : QStringLiteral("\r\nDo you want to save them under these names?")));
    request.defaultButton = QMessageBox::No;
    return request;
}

std::optional<window_support::MessageRequest> replaceQuestion(const QStringList& files)
{
    QStringList existing;
    for (const QString& file : files)
        if (record_library::fileNameTaken(file))
            existing.append(file);
    if (existing.isEmpty())
        return std::nullopt;
    const bool one = existing.size() == 1;
    return question((one ? QStringLiteral("This file already exists:\r\n")
                         : QStringLiteral("These files already exist:\r\n")) +
                    existing.join(QStringLiteral("\r\n")) +
                    (one ? QStringLiteral("\r\nDo you want to replace it?")
                         : QStringLiteral("\r\nDo you want to replace them?")));
}

}  // namespace image_viewer
