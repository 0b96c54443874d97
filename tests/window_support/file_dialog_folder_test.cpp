// The program's Open dialog opens in the folder of the name it proposes, not in the working folder:
// how the viewer's Open Image starts where its picture stands.
#include "window_support/user_prompts.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

namespace {

TEST(FileDialogFolder, OpenDialogStartsInTheFolderOfTheProposedName)
{
    const test_support::TempDir temp;
    const QString folder = QString::fromStdString((temp.path() / "pictures").string());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString picture = folder + QStringLiteral("/print.wsq");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // If the working folder were already the picture's folder, the test could not tell the two
    // apart, so it stops here; canonical paths keep links from hiding equal folders.
    ASSERT_NE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());

    QString shownFolder;
    QString shownName;
    // openFile blocks in the dialog's own event loop, so this zero-delay timer runs while the
    // dialog is shown; it reads the folder and name, then rejects the dialog so openFile returns
    // with no value.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownFolder = dialog->directory().absolutePath();
        // Without this field shownName stays empty and the last expectation fails.
        if (const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            shownName = name->text();
        dialog->reject();
    });
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Open Image");
    request.filters = QStringList{QStringLiteral("WSQ (*.wsq)")};
    request.fileName = picture;
    EXPECT_FALSE(window_support::QtFileDialogs().openFile(request).has_value());
    EXPECT_EQ(QFileInfo(shownFolder).canonicalFilePath().toStdString(),
              QFileInfo(folder).canonicalFilePath().toStdString());
    // The field holds only the bare name; the folder part went to directory().
    EXPECT_EQ(shownName.toStdString(), "print.wsq");
}

}  // namespace
