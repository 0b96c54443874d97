#include "main_window/file_names.h"

#include <QDir>

namespace main_window {

QStringList openFileFilters()
{
    return {QStringLiteral("ANSI/NIST-ITL 1-200x files (*.an2 *.eft *.nist)"),
            QStringLiteral("ANSI/NIST-ITL 1-200x files (*.nist)"),
            QStringLiteral("ANSI/NIST-ITL 1-200x files (*.eft)"),
            QStringLiteral("ANSI/NIST-ITL 1-200x files (*.an2)"),
            QStringLiteral("All files (*)")};
}

QStringList saveAsFileFilters()
{
    return {QStringLiteral("ANSI/NIST-ITL 1-2000 files (*.nist)"), QStringLiteral("AN2 files (*.an2)"),
            QStringLiteral("All files (*)")};
}

QStringList closePromptFileFilters()
{
    return {QStringLiteral("NIST files (*.nist)"), QStringLiteral("AN2 files (*.an2)"),
            QStringLiteral("All files (*)")};
}

QString fileNameWithoutFolder(const QString& fileName)
{
    const QString native = QDir::fromNativeSeparators(fileName);
    return native.mid(native.lastIndexOf(QLatin1Char('/')) + 1);
}

QString nameSavedUnder(const QString& chosenName, int filterIndex)
{
    QString extension;
    if (filterIndex == 1)
        extension = QStringLiteral(".nist");
    else if (filterIndex == 2)
        extension = QStringLiteral(".an2");
    else
        return chosenName;
    // Only a dot in the last path component starts an extension.
    const QString baseName = fileNameWithoutFolder(chosenName);
    const auto dot = baseName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return chosenName + extension;
    return chosenName.left(chosenName.size() - (baseName.size() - dot)) + extension;
}

}  // namespace main_window
