// The dialogs in use, checked as the user sees them: the insert-image dialog's previews of a WSQ
// print and of a Type-8 signature and its refusal of colour planes for a Type-14 record, the
// insert-text dialog's subfield list and date picker. With QUORSTEL_SHOT_DIR set each view is also
// saved for a person to look at (scripts/screenshots.sh).

#include "dialogs_fixture.h"
#include "support/shown_picture.h"

#include "record_library/model/queries.h"
#include "window_support/user_prompts.h"

#include <QDateEdit>
#include <QDir>
#include <QScreen>
#include <QLabel>

namespace {

class DialogsInUseTest : public DialogsTest {};

TEST_F(DialogsInUseTest, ShowWhatWasChosen)
{
    window->show();
    loadShared("type-14-tip-eji-wsq.an2");
    auto& image = imageDialog();
    image.RecordTypeComboBoxChange();
    image.show();
    auto* preview = child<QLabel>(image, "RecordImage");

    // Type-14 with a WSQ print: the print as the independent reference decode shows it.
    child<QComboBox>(image, "RecordTypeComboBox")->setCurrentIndex(12);
    image.RecordTypeComboBoxChange();
    files.answers.push_back(window_support::FileChoice{shared("wsq", "fp-1.wsq"), 1});
    image.OpenFileButtonClick();
    image.PreviewButtonClick();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_LT(test_support::shownPictureDistance(*preview, QImage(shared("wsq", "fp-1.png"))), 4.0);
    EXPECT_GT(test_support::shownPictureDistance(*preview, QImage(shared("wsq", "fp-2.png"))), 8.0);
    test_support::saveShot(image, QStringLiteral("insert_image_wsq_preview.png"));

    // Type-8 with packed rows and their side file: the signature as ImageMagick drew it.
    child<QComboBox>(image, "RecordTypeComboBox")->setCurrentIndex(6);
    image.RecordTypeComboBoxChange();
    const QString signature = writeTemp("sig.bin", fileBytes(fixture("sig_packed.bin")));
    writeTemp("sig.txt", "0\r\n30\r\n25\r\n");
    files.answers.push_back(window_support::FileChoice{signature, 1});
    image.OpenFileButtonClick();
    image.PreviewButtonClick();
    const QImage drawn(fixture("sig30x25.pbm"));
    ASSERT_FALSE(drawn.isNull());
    EXPECT_LT(test_support::shownPictureDistance(*preview, drawn), 10.0);
    EXPECT_GT(test_support::shownPictureDistance(*preview, drawn.mirrored(true, true)), 20.0);
    test_support::saveShot(image, QStringLiteral("insert_image_type8_preview.png"));
    image.hide();

    // A field of two subfields with the second one clicked.
    ASSERT_EQ(record_library::setRecordField(14, 1, 200, {}, "left thumb\x1f" "01\x1eright thumb\x1f" "03"), 1);
    ASSERT_EQ(record_library::setRecordField(1, -1, 5, {}, "20230115"), 1);
    window->ClearRecordViews();
    window->RefreshRecordPages();
    scripts.push_back([&](QDialog& dialog) {
        auto* list = child<QListWidget>(dialog, "SubFieldListBox");
        list->setCurrentRow(1);
        textDialog().SubFieldListBoxClick();
        EXPECT_TRUE(list->isVisible());
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Subfield #2: right thumb\x1f" "03"));
        EXPECT_EQ(child<QLineEdit>(dialog, "TextFieldDataEdit")->text(), QStringLiteral("right thumb\x1f" "03"));
        EXPECT_TRUE(child<QPushButton>(dialog, "ReplaceSubFieldButton")->isVisible());
        EXPECT_TRUE(child<QPushButton>(dialog, "DeleteSubfieldButton")->isVisible());
        test_support::saveShot(dialog, QStringLiteral("insert_text_subfields.png"));
        dialog.reject();
    });
    window->pageControl()->setCurrentWidget(window->page(14));
    window->page(14)->setCurrentField(200);
    window->StringGridClick(14);

    // The date field of the Type-1 record, in the picker.
    scripts.push_back([&](QDialog& dialog) {
        auto* picker = child<QDateEdit>(dialog, "UpdateTxtRecordDateTimePicker");
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->text(), QStringLiteral("2023-01-15"));
        test_support::saveShot(dialog, QStringLiteral("insert_text_date.png"));
        dialog.reject();
    });
    window->pageControl()->setCurrentWidget(window->page(1));
    window->page(1)->setCurrentField(5);
    window->StringGridClick(1);
    EXPECT_EQ(modalRuns, 2);
}

// Three colour planes of 320 x 240 pixels chosen for a Type-14 record as "Grayscale uncompressed":
// the preview shows the red plane as grey with the words Insert refuses the data with, as a
// Type-14 record would show only its first 76,800 bytes; nothing is written. The shot holds the
// dialog and the refusal's box as the program shows it.
TEST_F(DialogsInUseTest, RefusesColourPlanesInAType14Record)
{
    window->show();
    const QImage photo = QImage(fixture("photo.ppm")).scaled(320, 240).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(photo.size(), QSize(320, 240));
    QByteArray planes(3 * 320 * 240, '\0');
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            for (int plane = 0; plane < 3; ++plane)
                planes[plane * 320 * 240 + y * 320 + x] = static_cast<char>(photo.constScanLine(y)[3 * x + plane]);
    const QString file = writeTemp("photo-planes.raw", planes);
    const std::vector<std::uint8_t> before = loadedBytes();

    auto& image = imageDialog();
    image.RecordTypeComboBoxChange();
    image.show();
    choose(child<QComboBox>(image, "RecordTypeComboBox"), 12);  // Type 14
    files.answers.push_back(window_support::FileChoice{file, 1});
    click(image, "OpenFileButton");
    EXPECT_EQ(child<QComboBox>(image, "CompressionComboBox")->currentText(), QStringLiteral("Grayscale uncompressed"));
    typeInto(image, "WidthEdit", QStringLiteral("320"));
    typeInto(image, "HeightEdit", QStringLiteral("240"));
    const QString refusal = QStringLiteral(
        "Error: Type-14 record image data holds 230400 bytes, but a picture of 320 x 240 pixels needs 76800.");
    click(image, "PreviewButton");
    EXPECT_EQ(takeMessages(), std::vector<QString>{refusal});
    EXPECT_EQ(image.previewPicture().size(), QSize(320, 240));

    click(image, "InsertRecordButton");
    EXPECT_EQ(takeMessages(), std::vector<QString>{refusal});
    EXPECT_TRUE(image.isVisible());
    EXPECT_EQ(record_library::recordListCount(14), 0);
    EXPECT_TRUE(loadedBytes() == before) << "the file changed";

    if (!test_support::shotFolder().isEmpty()) {
        const auto box = window_support::makeMessageBox(window_support::libraryErrorRequest(refusal, &image));
        box->show();
        (void)QTest::qWaitForWindowExposed(box.get());
        QApplication::processEvents();
        // The whole screen, so that the box is seen over the dialog.
        const QPixmap screen = image.screen()->grabWindow(0);
        QDir().mkpath(test_support::shotFolder());
        EXPECT_TRUE(screen.save(test_support::shotFolder() + QStringLiteral("/insert_image_type14_planes_refused.png")));
    }
    image.hide();
}

}  // namespace
