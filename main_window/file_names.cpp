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

QString withExtension(const QString& fileName, const QString& extension)
{
    // Only a dot in the last path component starts an extension.
    const QString baseName = fileNameWithoutFolder(fileName);
    const auto dot = baseName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return fileName + extension;
    return fileName.left(fileName.size() - (baseName.size() - dot)) + extension;
}

namespace {

// A name the user typed with a transaction extension of the dialogs (any case) is kept as typed.
bool hasTransactionExtension(const QString& fileName)
{
    const QString baseName = fileNameWithoutFolder(fileName);
    for (const char* extension : {".nist", ".eft", ".an2"})
        if (baseName.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    return false;
}

}  // namespace

QString nameSavedUnder(const QString& chosenName, int filterIndex)
{
    if (hasTransactionExtension(chosenName))
        return chosenName;
    if (filterIndex == 1)
        return withExtension(chosenName, QStringLiteral(".nist"));
    if (filterIndex == 2)
        return withExtension(chosenName, QStringLiteral(".an2"));
    return chosenName;
}

}  // namespace main_window
