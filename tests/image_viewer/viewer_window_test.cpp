// The viewer window's own behaviour: zoom and fit on the widgets, the zoom edit, the clipboard,
// stepping through a folder of mixed files, keys, and hand-overs during a batch run.

#include "viewer_fixture.h"

#include "image_viewer/viewer_tools.h"
#include "image_viewer/zoom_arithmetic.h"
#include "support/shown_picture.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

namespace {

using image_viewer::GlimmersetMainForm;

// Fixture for the window tests: the viewer, the fake message and file services and the temporary
// folder all come from ViewerTest, and showWithPrint is the shared start for tests that need a
// window on screen with an 804 x 752 print in it.
class ViewerWindow : public ViewerTest {
public:
    // Shows the window, waits until it is exposed, then opens the print through the dialog path. A
    // failed ASSERT here leaves only this helper, not the calling test, so callers go on even if
    // the picture did not show.
    void showWithPrint()
    {
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        openThroughDialog(shared("wsq/fp-1.wsq"));
        ASSERT_TRUE(viewer->pictureShown());
    }
};

// Checks the state right after construction, before any show: one visible tab, no picture, Save
// disabled and the zoom factor at 1.3. The zoom factor, its edit text and the track bar all agree
// on that starting value.
TEST_F(ViewerWindow, StartsHiddenWithTheImagePageAndNothingShown)
{
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "Marlivox Glimmerset");
    EXPECT_EQ(viewer->GlimmersetPageControl()->currentWidget()->objectName(), "TabSheetImage");
    // Only one tab may be visible at start. isTabVisible returns bool, so adding it counts the
    // visible tabs.
    int visibleTabs = 0;
    for (int index = 0; index < viewer->GlimmersetPageControl()->count(); ++index)
        visibleTabs += viewer->GlimmersetPageControl()->isTabVisible(index);
    EXPECT_EQ(visibleTabs, 1);
    EXPECT_FALSE(viewer->pictureShown());
    EXPECT_FALSE(viewer->SaveButton()->isEnabled());
    // 1.3 is the start factor. The track bar maps position p to 1 + p / 10, so the bar stands at
    // 3.
    EXPECT_DOUBLE_EQ(viewer->ZoomFactor(), 1.3);
    EXPECT_EQ(viewer->ZoomEdit()->text(), image_viewer::zoomEditText(1.3, image_viewer::localeDecimalSeparator()));
    EXPECT_EQ(viewer->ZoomTrackBar()->value(), 3);
    // 120 is the collapsed panel height. MoreLessCornerButtonClick raises it to 168, as
    // ZoomEditRules shows.
    EXPECT_EQ(viewer->ZoomPanel()->height(), 120);
    EXPECT_FALSE(viewer->ZoomPanel()->isVisibleTo(viewer.get()));
    // Every menu action must be findable by its object name. The streamed name tells which one is
    // missing.
    for (const char* name : {"MenuOpenImage", "MenuSaveImage", "MenuExit", "MenuCopy", "MenuPaste", "MenuZoomToolbar",
                             "MenuFileFormatConverter", "MenuNISTType8Converter", "MenuItemHelpContents",
                             "MenuCheckForUpdates", "MenuAboutGlimmerset"})
        EXPECT_NE(viewer->menuItem(name), nullptr) << name;
}

// Fit, zoom in, zoom out and original size must place the label exactly where the pure arithmetic
// in zoom_arithmetic.h says. The scaled pixmap must match that geometry.
TEST_F(ViewerWindow, FitZoomAndOriginalSizeOnTheWidgets)
{
    showWithPrint();
    // The box size is read once and reused, so the window must not be resized between the clicks.
    const QSize box = viewer->ProcessedImageScrollBox()->size();
    viewer->FitViewSpeedButtonClick();
    // 804 / 752 is the aspect ratio of fp-1.wsq, fitted with the 20-pixel margin that FitToBox
    // tests.
    const QRect fitted = image_viewer::fitToBox(box, 804.0 / 752.0);
    EXPECT_EQ(viewer->OutputImage()->geometry(), fitted);
    EXPECT_EQ(viewer->OutputImage()->pixmap().size(), fitted.size());
    EXPECT_EQ(viewer->shownSize(), fitted.size());

    viewer->ZoomInSpeedButtonClick();
    // The zoom step works from the geometry actually shown (fitted), not from the bitmap, so the
    // expectation chains from it in the same way.
    const auto zoomed = image_viewer::zoomStep(fitted, box, 1.3, true);
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(viewer->OutputImage()->geometry(), *zoomed);
    viewer->ZoomOutSpeedButtonClick();
    EXPECT_EQ(viewer->shownSize(), image_viewer::zoomStep(*zoomed, box, 1.3, false)->size());

    // Twenty steps in at 1.3 would far exceed kMaxZoomExtent. zoomStep refuses sizes out of range,
    // so the size stops at the last allowed step instead of growing.
    for (int step = 0; step < 20; ++step)
        viewer->ZoomInSpeedButtonClick();
    EXPECT_LE(viewer->shownSize().width(), image_viewer::kMaxZoomExtent);
    EXPECT_LE(viewer->shownSize().height(), image_viewer::kMaxZoomExtent);
    // Forty steps out cover the way down from the largest size to the lower bound, kMinZoomExtent.
    for (int step = 0; step < 40; ++step)
        viewer->ZoomOutSpeedButtonClick();
    EXPECT_GE(viewer->shownSize().width(), image_viewer::kMinZoomExtent);
    EXPECT_GE(viewer->shownSize().height(), image_viewer::kMinZoomExtent);

    viewer->OriginalSizeSpeedButtonClick();
    EXPECT_EQ(viewer->shownSize(), QSize(804, 752));
    EXPECT_EQ(viewer->OutputImage()->pixmap().size(), QSize(804, 752));
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(804, 752));  // the source is never altered
}

// At original size a 776 x 752 print in a 1000 x 600 window fits across but not down. Only the
// vertical bar may appear, it is scrolled towards the middle, and the picture is centred across.
TEST_F(ViewerWindow, OriginalSizeScrollsOnlyWhereThePictureDoesNotFit)
{
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    // Wider than the test screen, which the window does not open at: made so once open.
    viewer->resize(1000, 600);
    // OpenFile is called directly, without the dialog. processEvents lets the layout and the
    // scroll bars settle before they are read.
    ASSERT_TRUE(viewer->OpenFile(shared("wsq/fp-4.wsq")));  // 776 x 752: fits across, not down
    QApplication::processEvents();
    QAbstractScrollArea* box = viewer->ProcessedImageScrollBox();
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(box->verticalScrollBar()->isVisible());
    EXPECT_GT(box->verticalScrollBar()->value(), 0);  // the middle of the print in view
    EXPECT_GT(viewer->OutputImage()->x(), 0);         // centred across
}

// Opening and a hand-over draw the one frame their zoom needs: the frame shows the new picture
// (not the one before, which is larger) where the zoom buttons would put it.
TEST_F(ViewerWindow, OpenAndHandOverShowTheNewPictureAtTheirZoom)
{
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    viewer->resize(1000, 600);
    QAbstractScrollArea* box = viewer->ProcessedImageScrollBox();
    struct Shown {
        QRect geometry;
        QImage frame;
        int horizontal;
        int vertical;
        bool operator==(const Shown&) const = default;
    };
    const auto shown = [&] {
        QApplication::processEvents();
        return Shown{viewer->OutputImage()->geometry(), viewer->OutputImage()->pixmap().toImage(),
                     box->horizontalScrollBar()->value(), box->verticalScrollBar()->value()};
    };
    // Converting both sides to RGB32 compares pixels regardless of the format each image was
    // stored in.
    const auto rgb = [](const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); };

    // Opening the larger 804-wide print first makes sure a stale frame from it would be caught by
    // the size and pixel checks on the next open.
    ASSERT_TRUE(viewer->OpenFile(shared("wsq/fp-1.wsq")));    // 804 x 752, the larger one before
    ASSERT_TRUE(viewer->OpenFile(shared("wsq/fp-4.wsq")));    // 776 x 752
    const Shown opened = shown();
    EXPECT_EQ(opened.geometry.size(), QSize(776, 752));
    // The opened frame equals the source bitmap pixel for pixel, so an open shows the picture at
    // original size without scaling.
    EXPECT_EQ(rgb(opened.frame), rgb(viewer->ImageBitmap()));
    EXPECT_GT(opened.vertical, 0);
    // Clicking original size again must reproduce the opened view: same size, x, horizontal scroll
    // and pixels, with only the vertical scroll allowed one pixel of drift.
    viewer->OriginalSizeSpeedButtonClick();
    // The status line the open sets after the picture may move the view down by a pixel.
    const Shown again = shown();
    EXPECT_EQ(again.geometry.size(), opened.geometry.size());
    EXPECT_EQ(again.geometry.x(), opened.geometry.x());
    EXPECT_EQ(again.horizontal, opened.horizontal);
    EXPECT_NEAR(again.vertical, opened.vertical, 1);
    EXPECT_TRUE(again.frame == opened.frame);

    // A hand-over is shown fitted rather than at original size. A 500 x 700 crop gives a ratio of
    // 500 / 700, and the frame must equal a smooth scale of the crop to the fitted size.
    QImage print = viewer->ImageBitmap().copy(0, 0, 500, 700);
    viewer->showHandedOverImage(print, QString(), image_viewer::HandedOverRecord{4, 7, QString()});
    const Shown handed = shown();
    const QRect fitted = image_viewer::fitToBox(box->size(), 500.0 / 700.0);
    EXPECT_EQ(handed.geometry, fitted);
    EXPECT_EQ(rgb(handed.frame),
              rgb(print.scaled(fitted.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // Fit on a hand-over must change nothing, which proves the hand-over already drew the fit
    // frame.
    viewer->FitViewSpeedButtonClick();
    EXPECT_TRUE(shown() == handed);
}

// The edit and the track bar stay in step, values below 1.0 are refused with one message, and key
// filtering keeps the text numeric in the locale's decimal separator.
TEST_F(ViewerWindow, ZoomEditRules)
{
    QLineEdit* edit = viewer->ZoomEdit();
    const QChar point = image_viewer::localeDecimalSeparator();
    viewer->setZoomToolbarVisible(true);
    // Expands the zoom panel so that the edit and the track bar are laid out and can take focus.
    viewer->MoreLessCornerButtonClick();
    EXPECT_EQ(viewer->ZoomPanel()->height(), 168);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    edit->setFocus();
    QApplication::processEvents();

    // Typed 1.3 stands at 3, as at creation; 1.75 at 7.
    edit->clear();
    // Typing 1.75 key by key sets the factor, and the bar takes the floor of (1.75 - 1) * 10,
    // which is 7.
    QTest::keyClicks(edit, QStringLiteral("1") + point + QStringLiteral("75"));
    EXPECT_DOUBLE_EQ(viewer->ZoomFactor(), 1.75);
    EXPECT_EQ(viewer->ZoomTrackBar()->value(), 7);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("1") + point + QStringLiteral("3"));
    EXPECT_EQ(viewer->ZoomTrackBar()->value(), 3);

    // Below 1.0: one message, the value of the focus time back, the handler not run again.
    edit->clearFocus();
    // The value present when focus arrives (1.5) is the one restored after a refused entry, so it
    // is set while unfocused and then focused.
    edit->setText(QStringLiteral("1") + point + QStringLiteral("5"));
    edit->setFocus();
    QApplication::processEvents();
    edit->clear();
    messages.shown.clear();
    // Typing 0 into the emptied edit gives a value below 1.0. Exactly one message must appear,
    // which shows the handler did not run again when the text was restored.
    QTest::keyClicks(edit, QStringLiteral("0"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Zoom scale must be bigger than 1.0");
    EXPECT_EQ(edit->text(), QStringLiteral("1") + point + QStringLiteral("5"));

    // A pasted non-number is ignored without a message.
    messages.shown.clear();
    const double before = viewer->ZoomFactor();
    edit->setText(QStringLiteral("zoom"));
    // setText does not emit textEdited in Qt, so the signal is emitted by hand to act like a
    // paste.
    emit edit->textEdited(edit->text());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_DOUBLE_EQ(viewer->ZoomFactor(), before);

    // The key filter refuses letters and a second separator.
    edit->setText(QStringLiteral("1") + point);
    // Both the letter and the second separator are refused, so the text stays at 1 and one
    // separator.
    QTest::keyClicks(edit, QStringLiteral("x") + point);
    EXPECT_EQ(edit->text(), QStringLiteral("1") + point);

    // The track bar writes the edit.
    viewer->ZoomTrackBar()->setValue(9);
    EXPECT_DOUBLE_EQ(viewer->ZoomFactor(), 1.9);
    EXPECT_EQ(edit->text(), image_viewer::zoomEditText(1.9, point));
}

// A drag that ends 3000 pixels up and left must leave the panel at the parent's top-left corner,
// wholly inside the parent. keepPanelInside holds the clamp.
TEST_F(ViewerWindow, ZoomPanelStaysInSightWhenDragged)
{
    viewer->setZoomToolbarVisible(true);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    QWidget* panel = viewer->ZoomPanel();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(5, 5));
    // A raw move event with the left button held goes between QTest's press and release, because
    // QTest::mouseMove does not carry held buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(-3000, -3000), panel->mapToGlobal(QPointF(-3000, -3000)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    EXPECT_TRUE(panel->parentWidget()->rect().contains(panel->geometry()));
}

// A copy puts the full 804 x 752 source on the clipboard. A second window given the same services
// pastes it as an untitled picture at original size, centred, with Save off.
TEST_F(ViewerWindow, CopyAndPasteThroughTheClipboard)
{
    showWithPrint();
    viewer->CopyButtonClick();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(804, 752));

    auto second = std::make_unique<GlimmersetMainForm>(image_viewer::ViewerServices{&messages, &files});
    second->resize(640, 480);
    second->show();
    second->PasteButtonClick();
    EXPECT_EQ(second->ImageBitmap().size(), QSize(804, 752));
    // Both sides are converted to RGB888 so the pixels are compared even if the clipboard changed
    // the image format.
    EXPECT_EQ(second->ImageBitmap().convertToFormat(QImage::Format_RGB888),
              viewer->ImageBitmap().convertToFormat(QImage::Format_RGB888));
    EXPECT_TRUE(second->statusText().startsWith("Image info: width = 804, height = 752, depth := "));
    EXPECT_EQ(second->windowTitle(), "Marlivox Glimmerset");
    EXPECT_FALSE(second->SaveButton()->isEnabled());
    EXPECT_EQ(second->shownSize(), QSize(804, 752));
    const QSize box = second->ProcessedImageScrollBox()->size();
    EXPECT_EQ(second->OutputImage()->pos(), image_viewer::centreInBox(box, QSize(804, 752)));

    // Nothing on the clipboard: nothing happens.
    QGuiApplication::clipboard()->clear();
    second->PasteButtonClick();
    EXPECT_EQ(second->ImageBitmap().size(), QSize(804, 752));
}

// Folder stepping takes only the image files, including an upper-case JPG extension, and wraps at
// both ends. It can be driven by arrows, PageDown, Home, End, the wheel and the two buttons.
TEST_F(ViewerWindow, StepsThroughAFolderOfMixedFilesWithKeysWheelAndButtons)
{
    const QImage print(ViewerTest::shared("wsq/fp-1.png"));
    ASSERT_TRUE(print.scaled(100, 50).save(tempFile("a.png")));
    ASSERT_TRUE(QFile::copy(shared("wsq/fp-4.wsq"), tempFile("b.wsq")));
    ASSERT_TRUE(print.scaled(30, 20).save(tempFile("c.JPG"), "jpeg"));
    // The text and binary files must be left out of the list; otherwise stepping would hit them
    // and show a message.
    test_support::write_file(temp.path() / "notes.txt", {'x'});
    test_support::write_file(temp.path() / "sig.bin", {1});
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    openThroughDialog(tempFile("a.png"));  // list: b.wsq, c.JPG, a.png
    ASSERT_EQ(viewer->ImageBitmap().size(), QSize(100, 50));

    // a.png is last in the list, so Right wraps to b.wsq, which is 776 x 752.
    QTest::keyClick(viewer.get(), Qt::Key_Right);  // from the last to the first
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(776, 752));
    QTest::keyClick(viewer.get(), Qt::Key_PageDown);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(30, 20));
    QTest::keyClick(viewer.get(), Qt::Key_End);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(100, 50));
    QTest::keyClick(viewer.get(), Qt::Key_Home);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(776, 752));
    QTest::keyClick(viewer.get(), Qt::Key_Left);  // from the first to the last
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(100, 50));

    // A wheel turn of -120 (one notch down) over the viewport steps forward, here wrapping from
    // a.png to b.wsq.
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer->ProcessedImageScrollBox()->viewport(), &down);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(776, 752));
    viewer->findChild<QAbstractButton*>("NextImageButton")->click();
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(30, 20));
    viewer->findChild<QAbstractButton*>("PreviousImageButton")->click();
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(776, 752));
    // Stepping changes the bitmap but keeps the name of the file that was opened.
    EXPECT_EQ(viewer->OpenedFileName(), tempFile("a.png"));  // stepping keeps it
    EXPECT_TRUE(messages.shown.empty());

    // Stepping works on the Image page only.
    viewer->showPage(GlimmersetMainForm::Page::About);
    QTest::keyClick(viewer.get(), Qt::Key_Right);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(776, 752));
}

// Names that are not UTF-8 (Latin-1 names from older systems) are stepped onto like any other.
TEST_F(ViewerWindow, StepsOntoFilesWhoseNamesAreNotUtf8)
{
    const QImage print(ViewerTest::shared("wsq/fp-1.png"));
    ASSERT_TRUE(print.scaled(100, 50).save(tempFile("a.png")));
    QByteArray png;
    for (const auto& [name, size] : {std::pair{"b\xFF.png", QSize(60, 40)}, std::pair{"lat\xE9.png", QSize(30, 20)}}) {
        // Truncate empties the shared array on each pass, so each file holds only its own PNG.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
        ASSERT_TRUE(print.scaled(size).save(&buffer, "png"));
        test_support::write_file(temp.path() / name, std::vector<std::uint8_t>(png.begin(), png.end()));
    }
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    openThroughDialog(tempFile("a.png"));  // list: a.png, b\xFF.png, lat\xE9.png
    ASSERT_EQ(viewer->ImageBitmap().size(), QSize(100, 50));

    QAbstractButton* next = viewer->findChild<QAbstractButton*>("NextImageButton");
    viewer->setZoomToolbarVisible(true);
    // A real mouse click, with the zoom toolbar shown, must reach the Next button and step.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(60, 40));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("b\uFFFD.png - Marlivox Glimmerset"));
    QTest::keyClick(viewer.get(), Qt::Key_Right);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(30, 20));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("lat\uFFFD.png - Marlivox Glimmerset"));
    QTest::keyClick(viewer.get(), Qt::Key_Right);  // from the last to the first
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(100, 50));
    // The list holds exactly the three PNGs.
    EXPECT_EQ(viewer->folderStepper().FolderImageList().size(), 3);
    EXPECT_TRUE(messages.shown.empty());
}

// F1 shows a centred help message. O and S each ask for a file (both cancelled by the fake), and
// only on the Image page. Esc closes the window from any page.
TEST_F(ViewerWindow, KeysOpenSaveHelpAndClose)
{
    showWithPrint();
    QTest::keyClick(viewer.get(), Qt::Key_F1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QString::fromUtf8("To open image press \u201cO\u201d key.")));
    EXPECT_EQ(messages.shown[0].placement, window_support::MessageRequest::Placement::Centred);

    const auto asked = files.asked.size();
    QTest::keyClick(viewer.get(), Qt::Key_O);  // cancelled
    QTest::keyClick(viewer.get(), Qt::Key_S);  // cancelled
    EXPECT_EQ(files.asked.size(), asked + 2);

    viewer->showPage(GlimmersetMainForm::Page::Converter);
    QTest::keyClick(viewer.get(), Qt::Key_O);  // nothing on another page
    EXPECT_EQ(files.asked.size(), asked + 2);
    QTest::keyClick(viewer.get(), Qt::Key_Escape);  // Esc closes from any page
    EXPECT_FALSE(viewer->isVisible());
}

// Keys sent to child widgets (scroll box, track bar, a button added later) are handled by the
// window first. The zoom edit keeps letters and arrows.
TEST_F(ViewerWindow, KeysOfTheWindowsOwnWidgetsReachItFirst)
{
    ASSERT_TRUE(QFile::copy(shared("wsq/fp-1.wsq"), tempFile("a.wsq")));
    ASSERT_TRUE(QFile::copy(shared("wsq/fp-4.wsq"), tempFile("b.wsq")));
    viewer->setZoomToolbarVisible(true);
    viewer->MoreLessCornerButtonClick();
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    openThroughDialog(tempFile("a.wsq"));
    ASSERT_EQ(viewer->ImageBitmap().size(), QSize(804, 752));

    // The scroll box and the track bar would take the arrows themselves.
    QTest::keyClick(viewer->ProcessedImageScrollBox(), Qt::Key_Right);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(776, 752));
    // Right in the track bar steps the folder, wrapping from b.wsq back to a.wsq, and leaves the
    // bar at 3 instead of moving it.
    QTest::keyClick(viewer->ZoomTrackBar(), Qt::Key_Right);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(804, 752));
    EXPECT_EQ(viewer->ZoomTrackBar()->value(), 3);

    // The zoom edit keeps its letters and arrows; Esc still closes the window.
    const auto asked = files.asked.size();
    // O and Right typed into the edit must ask for no file and step no picture.
    QTest::keyClick(viewer->ZoomEdit(), Qt::Key_O);
    QTest::keyClick(viewer->ZoomEdit(), Qt::Key_Right);
    EXPECT_EQ(files.asked.size(), asked);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(804, 752));

    // A widget that a page gains later is the window's too.
    auto* later = new QPushButton(QStringLiteral("later"), viewer->page(GlimmersetMainForm::Page::Image));
    later->show();
    QTest::keyClick(later, Qt::Key_End);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(776, 752));
    QTest::keyClick(viewer->ZoomEdit(), Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());
}

// Keys typed into an owned dialog, its widgets, an unrelated window or the WSQ properties form
// must not reach the viewer. No file is asked, no message is shown, the picture stays, and the
// viewer stays visible and not maximized.
TEST_F(ViewerWindow, KeysTypedIntoOtherWindowsAndDialogsNeverReachIt)
{
    ASSERT_TRUE(QFile::copy(shared("wsq/fp-1.wsq"), tempFile("a.wsq")));
    ASSERT_TRUE(QFile::copy(shared("wsq/fp-4.wsq"), tempFile("b.wsq")));
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    openThroughDialog(tempFile("a.wsq"));
    ASSERT_EQ(viewer->ImageBitmap().size(), QSize(804, 752));
    const auto asked = files.asked.size();

    // A dialog the viewer owns, one of its own (the WSQ properties), and a window of its own.
    QDialog owned(viewer.get());
    auto* ownedEdit = new QLineEdit(&owned);
    auto* ownedButton = new QPushButton(QStringLiteral("button"), &owned);
    QWidget other;
    auto* otherEdit = new QLineEdit(&other);
    owned.show();
    other.show();
    viewer->wsqPropertiesForm()->show();
    // Return and Esc are sent to each target too, so a dialog's own default or reject handling
    // cannot leak into the viewer.
    for (QWidget* target : std::initializer_list<QWidget*>{&owned, ownedEdit, ownedButton, &other, otherEdit,
                                                           viewer->wsqPropertiesForm()}) {
        SCOPED_TRACE(target->metaObject()->className());
        for (const Qt::Key key : {Qt::Key_O, Qt::Key_S, Qt::Key_F1, Qt::Key_Right, Qt::Key_End, Qt::Key_Return})
            QTest::keyClick(target, key);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(files.asked.size(), asked);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(viewer->ImageBitmap().size(), QSize(804, 752));
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_FALSE(viewer->isMaximized());
    }
}

// While a KeyHandlingOff guard lives, FormKeyDown reports each key as unhandled and does nothing,
// even for Esc. Leaving the scope turns handling back on.
TEST_F(ViewerWindow, KeysDoNothingWhileAHandlerRuns)
{
    showWithPrint();
    const auto asked = files.asked.size();
    {
        GlimmersetMainForm::KeyHandlingOff off(*viewer);
        EXPECT_FALSE(viewer->FormKeyDown(Qt::Key_O));
        EXPECT_FALSE(viewer->FormKeyDown(Qt::Key_Escape));
    }
    EXPECT_EQ(files.asked.size(), asked);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->keyHandlingEnabled());
}

// In batch mode a hand-over is kept and refused (false), and an open succeeds without touching the
// display or the title. Ending batch mode shows the kept hand-over with its status text.
TEST_F(ViewerWindow, HandOverDuringABatchRunWaitsForItsEnd)
{
    showWithPrint();
    viewer->setBatchMode(true);
    EXPECT_FALSE(viewer->showHandedOverImage(QImage(40, 30, QImage::Format_RGB888), "   Image info: handed",
                                             {14, 2, "/data/t.an2"}));
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(804, 752));
    // A batch open leaves the display alone.
    ASSERT_TRUE(viewer->OpenFile(shared("wsq/fp-4.wsq")));
    EXPECT_EQ(viewer->OutputImage()->pixmap().size(), QSize(804, 752));
    EXPECT_EQ(viewer->windowTitle(), "fp-1.wsq - Marlivox Glimmerset");
    viewer->setBatchMode(false);
    EXPECT_EQ(viewer->ImageBitmap().size(), QSize(40, 30));
    EXPECT_EQ(viewer->statusText(), "   Image info: handed");
    // The title is built from the record's type (14), its IDC (2) and the file name of the path,
    // without the folder.
    EXPECT_EQ(viewer->windowTitle(), "Type-14 record, IDC = 2, of t.an2 - Marlivox Glimmerset");
}

}  // namespace

namespace {

// At its least size the viewer shows the whole information line of a print whose WSQ comment
// carries the usual fields (CTest runs this again under a window manager, with a real font).
TEST_F(ViewerWindow, TheWholeInformationLineAtTheLeastSize)
{
    // The pointer is not kept. The constructor is given the viewer, which it is expected to extend
    // with the tool pages.
    new image_viewer::ViewerTools(*viewer);  // its pages, as the program has them
    showWithPrint();
    auto* label = viewer->findChild<QLabel*>(QStringLiteral("BottomStatusBar"));
    ASSERT_NE(label, nullptr);
    viewer->resize(viewer->minimumSize());
    QCoreApplication::processEvents();
    const QRect room = label->contentsRect();
    // The same wrap and alignment flags the label uses give the space the text needs inside the
    // room it has.
    const QRect needed = label->fontMetrics().boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
    EXPECT_TRUE(room.contains(needed)) << needed.width() << " x " << needed.height() << " in " << room.width() << " x "
                                       << room.height();
    test_support::saveShot(*viewer, QStringLiteral("viewer-least-size.png"));
}

}  // namespace
