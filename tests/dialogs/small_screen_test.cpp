// The batch extractor and the editing dialogs open within a screen smaller than their own sizes;
// ctest runs these on a 640 x 480 screen (see CMakeLists.txt).
#include "dialogs_fixture.h"

#include "dialogs/nist_batch_extractor_form.h"
#include "support/screen_area.h"

#include <QApplication>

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
    EXPECT_EQ(modalRuns, 2);

    NISTbatchExtractorForm extractor(window.get(), BatchExtractorServices{&messages, nullptr});
    extractor.show();
    QApplication::processEvents();
    EXPECT_TRUE(frameWithinScreen(extractor));
}

}  // namespace
}  // namespace dialogs
