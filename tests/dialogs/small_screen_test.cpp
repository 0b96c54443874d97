// The batch extractor and the editing dialogs open within a screen smaller than their own sizes;
// ctest runs these on a 640 x 480 screen (see CMakeLists.txt).
#include "dialogs_fixture.h"

#include "dialogs/nist_batch_extractor_form.h"
#include "support/screen_area.h"
#include "support/shown_picture.h"

#include <QApplication>
#include <QLabel>

namespace dialogs {
namespace {

using test_support::frameWithinScreen;

class SmallScreen : public DialogsTest {
public:
    void SetUp() override
    {
        if (!test_support::screenSmallerThanTheWindows())
            GTEST_SKIP() << "the screen holds the windows at their own sizes";
        DialogsTest::SetUp();
    }
    void TearDown() override
    {
        if (window)
            DialogsTest::TearDown();
    }
    // Each dialog the test opens is checked as it shows and then closed unchanged.
    void expectShownWithinScreen()
    {
        scripts.push_back([](QDialog& dialog) {
            QApplication::processEvents();
            EXPECT_TRUE(frameWithinScreen(dialog)) << dialog.windowTitle().toStdString();
        });
    }
};

TEST_F(SmallScreen, ExtractorAndEditingDialogsOpenWithinTheScreen)
{
    loadShared("type-4-slaps.an2");
    window->show();

    expectShownWithinScreen();
    editing->ShowInsertRecordDialog();

    expectShownWithinScreen();
    main_window::TextFieldEditRequest request;
    request.fieldList = QStringList{QStringLiteral("1"), QStringLiteral("2")};
    request.selectedFieldIndex = 1;
    window->editingState().CurrentRecordType = 2;
    editing->ShowInsertTextDialog(request);

    // The fingerprint header dialog, with its preview of the record's print.
    scripts.push_back([](QDialog& dialog) {
        QApplication::processEvents();
        EXPECT_TRUE(frameWithinScreen(dialog)) << dialog.windowTitle().toStdString();
        const QLabel* preview = dialog.findChild<QLabel*>(QStringLiteral("PreviewImage"));
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(test_support::saveShot(dialog, QStringLiteral("header_dialog_640x480.png")));
        EXPECT_FALSE(preview->size().isEmpty());
        EXPECT_TRUE(dialog.rect().contains(QRect(preview->mapTo(&dialog, QPoint(0, 0)), preview->size())));
        for (const QWidget* field : dialog.findChildren<QWidget*>()) {
            if (field->isVisible()) {
                EXPECT_TRUE(dialog.rect().contains(QRect(field->mapTo(&dialog, QPoint(0, 0)), field->size())))
                    << field->objectName().toStdString();
            }
        }
    });
    window->page(4)->setCurrentField(3);
    window->StringGridClick(4);
    EXPECT_EQ(modalRuns, 3);

    NISTbatchExtractorForm extractor(window.get(), BatchExtractorServices{&messages, nullptr});
    extractor.show();
    QApplication::processEvents();
    EXPECT_TRUE(frameWithinScreen(extractor));
}

}  // namespace
}  // namespace dialogs
