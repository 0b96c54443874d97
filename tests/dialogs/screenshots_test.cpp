// Not a test: pictures of the dialogs in use, for a person to look at. Run under a display with
//   QUORSTEL_SHOTS_DIR=<folder> xvfb-run dialogs_tests --gtest_also_run_disabled_tests
//       --gtest_filter='*Screenshots*' -platform xcb

#include "dialogs_fixture.h"

#include <QDir>

namespace {

// Saves PNG pictures of the insert-image dialog previewing a WSQ print and then a Type-8
// signature, of two insert-text dialogs and of the main window, into the folder QUORSTEL_SHOTS_DIR
// names, and skips when it names none. File choices are queued in files.answers before the click
// that asks for them. Each modal dialog is handled by a script queued before the grid click that
// opens it, which shoots it and rejects it.
class ScreenshotsTest : public DialogsTest {};

TEST_F(ScreenshotsTest, DISABLED_DialogsInUse)
{
    const QString folder = qEnvironmentVariable("QUORSTEL_SHOTS_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUORSTEL_SHOTS_DIR names no folder";
    QDir().mkpath(folder);
    auto shoot = [&](QWidget& widget, const char* name) {
        widget.activateWindow();
        QTest::qWait(200);  // let the layout and the paint events run
        EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + QLatin1String(name)));
    };

    window->show();
    loadShared("type-14-tip-eji-wsq.an2");
    auto& image = imageDialog();
    image.RecordTypeComboBoxChange();
    image.show();
    child<QComboBox>(image, "RecordTypeComboBox")->setCurrentIndex(12);
    image.RecordTypeComboBoxChange();
    // Queued before OpenFileButtonClick, so that the file chooser it opens returns this print.
    files.answers.push_back(window_support::FileChoice{shared("wsq", "fp-1.wsq"), 1});
    image.OpenFileButtonClick();
    image.PreviewButtonClick();
    shoot(image, "insert_image_wsq_preview.png");

    child<QComboBox>(image, "RecordTypeComboBox")->setCurrentIndex(6);
    image.RecordTypeComboBoxChange();
    const QString signature = writeTemp("sig.bin", fileBytes(fixture("sig_packed.bin")));
    // The side file shares sig.bin's stem and is written before the open click, so both files are
    // in place when the signature is opened.
    writeTemp("sig.txt", "0\r\n30\r\n25\r\n");
    files.answers.push_back(window_support::FileChoice{signature, 1});
    image.OpenFileButtonClick();
    image.PreviewButtonClick();
    shoot(image, "insert_image_type8_preview.png");
    image.hide();

    ASSERT_EQ(record_library::setRecordField(14, 1, 200, {}, "left thumb\x1f" "01\x1eright thumb\x1e" "03"), 1);
    ASSERT_EQ(record_library::setRecordField(1, -1, 5, {}, "20230115"), 1);
    // Both calls follow the field edits above, so the pages show the new values before any grid
    // click reads them.
    window->ClearRecordViews();
    window->RefreshRecordPages();
    scripts.push_back([&](QDialog& dialog) {
        child<QListWidget>(dialog, "SubFieldListBox")->setCurrentRow(1);
        textDialog().SubFieldListBoxClick();
        shoot(dialog, "insert_text_subfields.png");
        dialog.reject();
    });
    // The page and field are chosen first, so that StringGridClick(14) opens the dialog for field
    // 200.
    window->pageControl()->setCurrentWidget(window->page(14));
    window->page(14)->setCurrentField(200);
    window->StringGridClick(14);
    scripts.push_back([&](QDialog& dialog) {
        shoot(dialog, "insert_text_date.png");
        dialog.reject();
    });
    window->pageControl()->setCurrentWidget(window->page(1));
    window->page(1)->setCurrentField(5);
    window->StringGridClick(1);
    shoot(*window, "main_window_after.png");
}

}  // namespace
