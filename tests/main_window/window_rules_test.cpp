// Plain rules of the main window: save names, picture sizes, dialog placement, the finger
// placeholders.
#include "main_window/file_names.h"
#include "main_window/empty_finger_bitmap.h"
#include "main_window/record_picture.h"
#include "window_support/frame_geometry.h"
#include "window_support/user_prompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

namespace {

// Each case gives the name typed in the save dialog, the index of the chosen filter and the name
// the file is saved under. Filter 1 adds .nist and filter 2 adds .an2. Filter 0 leaves the name
// unchanged. Only the part after the last dot of the file's own name counts as its extension, so a
// dot in a folder (/d.dir/x) or an earlier extension (x.tar.gz) is left alone.
TEST(FileNames, NameSavedUnderFollowsTheFilter)
{
    struct Case { const char* chosen; int filter; const char* saved; };
    const Case cases[] = {
        // A transaction extension typed is kept, whatever the filter and the case.
        {"/d/x.eft", 1, "/d/x.eft"},
        {"/d/x.eft", 2, "/d/x.eft"},
        {"/d/x.eft", 3, "/d/x.eft"},
        {"/d/t4-saved.an2", 1, "/d/t4-saved.an2"},
        {"/d/x.nist", 2, "/d/x.nist"},
        {"/d/X.AN2", 1, "/d/X.AN2"},
        {"/d/x.Nist", 2, "/d/x.Nist"},
        // Any other extension is replaced by the filter's.
        {"/d/x.txt", 1, "/d/x.nist"},
        {"/d/x.an2.bak", 1, "/d/x.an2.nist"},
        {"/d/x.an2x", 2, "/d/x.an2"},
        {"/d/x.an2/y", 1, "/d/x.an2/y.nist"},
        {"/d/x", 2, "/d/x.an2"},
        {"/d/x", 1, "/d/x.nist"},
        {"/d/x.nist", 1, "/d/x.nist"},
        {"/d.dir/x", 1, "/d.dir/x.nist"},
        {"/d/x.tar.gz", 2, "/d/x.tar.an2"},
        {"/d/x", 0, "/d/x"},
    };
    // The streamed text names the chosen name and filter of a failing case, since the loop runs
    // all cases in one test.
    for (const Case& c : cases)
        EXPECT_EQ(main_window::nameSavedUnder(QString::fromUtf8(c.chosen), c.filter), QString::fromUtf8(c.saved))
            << c.chosen << " filter " << c.filter;
    // fileNameWithoutFolder keeps only what follows the last slash.
    EXPECT_EQ(main_window::fileNameWithoutFolder(QStringLiteral("/data/x.nist")), QStringLiteral("x.nist"));
}

TEST(PagePicture, LongSideIs258WithHalvesToEven)
{
    struct Case { QSize bitmap; QSize shown; double ratio; };
    const Case cases[] = {
        {{500, 250}, {258, 129}, 2.0},
        {{250, 500}, {129, 258}, 0.5},
        {{640, 480}, {258, 194}, 640.0 / 480.0},
        {{385, 516}, {192, 258}, 385.0 / 516.0},  // 192.5 goes to the even neighbour
        {{0, 0}, {258, 258}, 1.0},
        {{300, 300}, {258, 258}, 1.0},
    };
    for (const Case& c : cases) {
        const auto box = main_window::pagePictureSize(c.bitmap);
        EXPECT_EQ(box.size, c.shown) << c.bitmap.width() << "x" << c.bitmap.height();
        // aspectRatio is the bitmap's width over its height, not the shown box's, so 385 x 516
        // gives 385 / 516 even though 192 / 258 differs.
        EXPECT_DOUBLE_EQ(box.aspectRatio, c.ratio);
    }
}

// setPicture resizes the widget to the page box and returns the ratio. picture() keeps the bitmap
// at full size while shownPicture() holds the scaled copy. clearPicture drops the bitmap and sizes
// the widget to the size passed.
TEST(PagePicture, WidgetTakesTheBoxAndKeepsTheBitmap)
{
    main_window::RecordPicture picture;
    QImage bitmap(385, 516, QImage::Format_RGB888);
    bitmap.fill(Qt::white);
    EXPECT_DOUBLE_EQ(picture.setPicture(bitmap), 385.0 / 516.0);
    EXPECT_EQ(picture.size(), QSize(192, 258));
    EXPECT_EQ(picture.picture().size(), QSize(385, 516));
    EXPECT_EQ(picture.shownPicture().size(), QSize(192, 258));
    picture.clearPicture(QSize(0, 0));
    EXPECT_TRUE(picture.picture().isNull());
    EXPECT_EQ(picture.size(), QSize(0, 0));
}

// x is parent.x + (parent.width - dialog.width) / 2 in integer division, and likewise for y. For
// the first case, 100 + (792 - 300) / 2 = 346 and 50 + (706 - 120) / 2 = 343. In the last case, 10
// + (400 - 101) / 2 = 10 + 149 = 159, the half dropped.
TEST(CentredDialog, PositionIsCentredWithTruncation)
{
    struct Case { QRect parent; QSize dialog; QPoint at; };
    const Case cases[] = {
        {{100, 50, 792, 706}, {300, 120}, {346, 343}},
        {{0, 0, 101, 101}, {50, 50}, {25, 25}},
        {{0, 0, 200, 100}, {400, 300}, {-100, -100}},  // larger than the parent: above and left of it
        {{-300, 10, 400, 400}, {100, 101}, {-150, 159}},  // the formula alone: the box then keeps to the screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_support::centredPosition(c.parent, c.dialog), c.at);
}

TEST(CentredDialog, ShowsOverItsParentAndReturnsTheButton)
{
    QWidget parent;
    parent.setGeometry(200, 150, 792, 686);
    parent.show();
    QPoint seenAt;
    QPoint expected;
    bool stayedOnTop = false;
    Qt::TextFormat format = Qt::AutoText;
    // A zero-delay timer fires only once an event loop runs, which here is the modal loop
    // MessageDlgEx enters. So the lambda sees the box while it is shown.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenAt = box->pos();
        // Both the parent and the box are measured by frame geometry, title bar included, as the
        // placement uses.
        expected = window_support::centredPosition(parent.frameGeometry(), box->frameGeometry().size());
        stayedOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        format = box->textFormat();
        // Clicking No ends the modal loop, so MessageDlgEx returns and the test does not block.
        box->button(QMessageBox::No)->click();
    });
    const auto answer = window_support::MessageDlgEx(QStringLiteral("First line\r\nsecond line\r\nthird line"),
                                                  QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, &parent);
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_EQ(seenAt, expected);
    EXPECT_TRUE(stayedOnTop);
    EXPECT_EQ(format, Qt::PlainText);  // the box that is shown is the one makeMessageBox builds
}

// Wherever its parent stands and whatever its text, a box lies with its buttons within the
// screen's available area; a box that fits where the formula puts it stays there.
TEST(CentredDialog, KeepsWithinTheScreen)
{
    // The available area leaves out the parts of the primary screen taken by panels and task bars.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Thirty line breaks make a box taller than a small window. A 600-character word makes one far
    // wider than the screen unless it is broken.
    const QString lines = QStringLiteral("Line\r\n").repeated(30) + QStringLiteral("end");
    const QString longWord = QStringLiteral("/data/") + QString(600, u'w') + QStringLiteral(".nist");
    using Placement = window_support::MessageRequest::Placement;
    struct Case {
        const char* name;
        QRect parent;
        QString text;
        Placement placement = Placement::Centred;
    };
    const QPoint bottomRight = area.bottomRight();
    // Each parent stands where the centring formula alone would push a large box past an edge of
    // the area.
    for (const Case& c : {
             Case{"30 line breaks over a window low on the screen",
                  {area.left() + 100, bottomRight.y() - 160, 300, 150}, lines},
             Case{"30 line breaks over a small window at the top left", {area.topLeft(), QSize(200, 100)}, lines},
             Case{"a long word over a window in the middle", {area.center() - QPoint(200, 150), QSize(400, 300)},
                  longWord},
             Case{"a long word and 30 line breaks in the corner", {bottomRight - QPoint(120, 90), QSize(100, 80)},
                  longWord + QStringLiteral("\r\n") + lines},
             Case{"a window partly off the screen", {area.left() - 300, area.top() + 10, 400, 400},
                  QStringLiteral("Short text.")},
             Case{"the application's box", {area.topLeft(), QSize(200, 100)}, longWord + QStringLiteral("\r\n") + lines,
                  Placement::Application},
         }) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.setGeometry(c.parent);
        parent.show();
        window_support::MessageRequest request;
        request.placement = c.placement;
        request.icon = QMessageBox::Information;
        request.buttons = QMessageBox::Ok | QMessageBox::Cancel;
        request.text = c.text;
        request.parent = &parent;
        // makeMessageBox builds the box without showing it; show() is needed before the frame
        // geometry holds the final size and place.
        const std::unique_ptr<QMessageBox> box = window_support::makeMessageBox(request);
        box->show();
        const QRect frame = box->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << ", " << frame.y() << ", " << frame.width() << " x "
                                          << frame.height() << " on " << area.width() << " x " << area.height();
        for (QAbstractButton* button : box->buttons()) {
            // A button's rectangle in screen coordinates is its size placed at the global position
            // of its top left corner.
            const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(area.contains(shown)) << button->text().toStdString();
        }
        // All of the text, a long word wrapped rather than cut off at the edge.
        const QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // Removing newlines from the label and CRLF pairs from the request shows that no character
        // was dropped or elided. The label may only differ by line breaks, including breaks
        // inserted inside the long word.
        EXPECT_EQ(QString(label->text()).remove(u'\n'), QString(c.text).remove(QStringLiteral("\r\n")));
        // Every run of text between whitespace must fit the label's width, which holds only if the
        // long word was broken into pieces.
        for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->width()) << word.size() << " characters";
        box->hide();
    }

    // A short text over a window in the middle: centred as the formula says.
    QWidget parent;
    parent.setGeometry(QRect(area.center() - QPoint(200, 150), QSize(400, 300)));
    parent.show();
    window_support::MessageRequest request;
    request.placement = Placement::Centred;
    request.text = QStringLiteral("Short text.");
    request.parent = &parent;
    const std::unique_ptr<QMessageBox> box = window_support::makeMessageBox(request);
    box->show();
    // With room on the screen, the box keeps exactly the formula's position instead of being
    // moved.
    EXPECT_EQ(box->pos(), window_support::centredPosition(parent.frameGeometry(), box->frameGeometry().size()));
}

// The "Empty" placeholder and the cut-off mark: their ground colour, the words drawn from their top
// left corner (not their baseline), whole inside the 100 x 100 square.
TEST(EmptyFingerBitmap, GroundWithTheWordsBelowTheirTopLeftCorner)
{
    // Each maker takes the three values of a Case and returns the bitmap. ground is the colour of
    // every pixel that is not part of the words.
    struct Maker { const char* name; QImage (*make)(int, int, int); QColor ground; };
    struct Case { int size; int x; int y; };
    for (const Maker& maker : {Maker{"Empty", main_window::makeEmptyFingerBitmap, QColor(0, 128, 0)},
                               Maker{"Cut off", main_window::makeCutOffFingerBitmap, QColor(255, 160, 0)}}) {
        SCOPED_TRACE(maker.name);
        for (const Case& c : {Case{15, 20, 35}, Case{15, 20, 55}, Case{16, 20, 66}}) {
            const QImage bitmap = maker.make(c.size, c.x, c.y);
            // Both makers always return a 100 x 100 bitmap, whatever the three values.
            ASSERT_EQ(bitmap.size(), QSize(100, 100));
            EXPECT_EQ(bitmap.pixelColor(0, 0), maker.ground);
            // No ink above y or left of x, some below; none in the last column (the words fit).
            int firstInkRow = -1;
            int firstInkColumn = 100;
            int lastInkColumn = -1;
            // The scan goes row by row, so the first non-ground pixel found fixes firstInkRow. The
            // columns take the minimum and maximum over all ink.
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x)
                    if (bitmap.pixelColor(x, y) != maker.ground) {
                        if (firstInkRow < 0)
                            firstInkRow = y;
                        firstInkColumn = std::min(firstInkColumn, x);
                        lastInkColumn = std::max(lastInkColumn, x);
                    }
            // Ink starting at y and within 12 rows of it shows y is the top of the words. Placing
            // the text by its baseline would leave the ink above y.
            EXPECT_GE(firstInkRow, c.y) << "size " << c.size;
            EXPECT_LT(firstInkRow, c.y + 12) << "size " << c.size;
            EXPECT_GE(firstInkColumn, c.x);
            // No ink in column 99 means the words end before the right edge.
            EXPECT_LT(lastInkColumn, 99);
        }
    }
}

}  // namespace
