// The folder list of the viewer and stepping through it with wrap-around.

#include "image_viewer/folder_stepping.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

using image_viewer::StepKey;

// make writes a three-byte file and returns its absolute path, the form these tests compare with
// the stepper's results.
class FolderStepping : public ::testing::Test {
public:
    QString make(const char* name) const
    {
        const auto path = dir.path() / name;
        test_support::write_file(path, {1, 2, 3});
        return QFileInfo(QString::fromStdString(path.string())).absoluteFilePath();
    }
    static QStringList names(const QStringList& paths)
    {
        QStringList result;
        for (const QString& path : paths)
            result.append(QFileInfo(path).fileName());
        return result;
    }
    test_support::TempDir dir;
};

TEST_F(FolderStepping, ListIsGroupedByFormatWithAnyCaseAndWithoutType8OrOtherFiles)
{
    for (const char* name : {"a.png", "b.wsq", "c.JPG", "d.jpeg", "e.bin", "f.txt", "g.TIF", "h.Wsq", "noext", "i.ppm"})
        make(name);
    const QString folder = QString::fromStdString(dir.path().string());
    // The expected order groups by format (WSQ, JPEG, PNG, TIFF, PPM), matches extensions in any
    // case, and leaves out e.bin, f.txt and noext.
    EXPECT_EQ(names(image_viewer::listImagesInFolder(folder)),
              QStringList({"b.wsq", "h.Wsq", "c.JPG", "d.jpeg", "a.png", "g.TIF", "i.ppm"}));
}

TEST_F(FolderStepping, StepsFromTheChosenFileAndWrapsAround)
{
    const QString a = make("a.png");
    const QString b = make("b.wsq");
    const QString c = make("c.bmp");
    image_viewer::FolderStepper stepper;
    stepper.fileChosen(a);  // list: b.wsq, a.png, c.bmp; a is at 1
    EXPECT_EQ(stepper.step(StepKey::Next), c);
    EXPECT_EQ(stepper.step(StepKey::Next), b);  // from the last to the first
    EXPECT_EQ(stepper.step(StepKey::Previous), c);  // from the first to the last
    EXPECT_EQ(stepper.step(StepKey::Home), b);
    EXPECT_EQ(stepper.step(StepKey::Home), std::nullopt);  // already shown by stepping
    EXPECT_EQ(stepper.step(StepKey::End), c);
    // After End the stepper is on c.bmp, the last of three, at index 2.
    EXPECT_EQ(stepper.FolderImageIndex(), 2);
}

TEST_F(FolderStepping, HomeRightAfterBuildingOpensEvenTheShownFile)
{
    const QString b = make("b.wsq");
    make("a.png");
    image_viewer::FolderStepper stepper;
    stepper.fileChosen(b);
    // Unlike Home on a list that has already been stepped, Home right after fileChosen returns the
    // shown file b.wsq.
    EXPECT_EQ(stepper.step(StepKey::Home), b);
}

TEST_F(FolderStepping, FewerThanTwoImagesOrNoFolderDoNothing)
{
    image_viewer::FolderStepper none;
    // A stepper with no chosen file has no list to step through.
    EXPECT_EQ(none.step(StepKey::Next), std::nullopt);
    const QString only = make("only.png");
    make("side.txt");
    image_viewer::FolderStepper stepper;
    stepper.fileChosen(only);
    // The folder holds one image besides side.txt, so every key returns nothing.
    for (StepKey key : {StepKey::Next, StepKey::Previous, StepKey::Home, StepKey::End})
        EXPECT_EQ(stepper.step(key), std::nullopt);
}

TEST_F(FolderStepping, TheListIsRebuiltOnlyWhenTheFolderChanges)
{
    const QString a = make("a.png");
    make("b.png");
    image_viewer::FolderStepper stepper;
    stepper.fileChosen(a);
    ASSERT_TRUE(stepper.step(StepKey::Next));
    EXPECT_EQ(stepper.FolderImageList().size(), 2);
    make("c.png");  // not seen until an Open in another folder
    // Choosing again in the same folder keeps the old list of two.
    stepper.fileChosen(a);
    ASSERT_TRUE(stepper.step(StepKey::Next));
    EXPECT_EQ(stepper.FolderImageList().size(), 2);

    test_support::TempDir other;
    test_support::write_file(other.path() / "x.png", {1});
    // Choosing a file in another folder and then coming back rebuilds the list, which now sees
    // c.png: 3 entries.
    stepper.fileChosen(QString::fromStdString((other.path() / "x.png").string()));
    stepper.fileChosen(a);
    stepper.step(StepKey::Next);
    EXPECT_EQ(stepper.FolderImageList().size(), 3);
}

}  // namespace
