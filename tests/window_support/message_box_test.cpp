// The boxes' text as the user sees it. CTest also runs these on a virtual X display (the xcb
// plugin, 800 x 600), where the toolkit narrows a box to the screen itself; offscreen it does not.
// With QUORSTEL_SHOT_DIR set each box is saved for a person to look at.
#include "window_support/user_prompts.h"

#include "support/shown_picture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// `length` letters and digits of varied widths: no place where a line may break.
QString wordOf(qsizetype length)
{
    const QString pattern = QStringLiteral("WmIl0OijqgpR9fileNAMEx");
    QString word;
    while (word.size() < length)
        word += pattern;
    word.truncate(length);
    return word;
}

// The part of the label that the box can show, in the label's coordinates: its rectangle clipped
// by every widget it lies in; where it scrolls, the scroll bar brings any of its height into view.
QRect reachableRect(const QLabel& label)
{
    const QWidget* window = label.window();
    const QPoint at = label.mapTo(window, QPoint());
    QRect shown(at, label.size());
    for (const QWidget* around = label.parentWidget(); around != window; around = around->parentWidget())
        shown &= QRect(around->mapTo(window, QPoint()), around->size());
    shown &= window->rect();
    shown.translate(-at);
    const QWidget* viewport = label.parentWidget();
    if (const auto* scroll = qobject_cast<const QScrollArea*>(viewport ? viewport->parentWidget() : nullptr)) {
        if (scroll->verticalScrollBar()->maximum() + viewport->height() >= label.height()) {
            shown.setTop(0);
            shown.setBottom(label.height() - 1);
        }
    }
    return shown;
}

TEST(MessageBoxText, WholeTextWithinTheLabelAndTheBoxOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString fifoName = QStringLiteral("/tmp/") + wordOf(241) + QStringLiteral(".an2");
    ASSERT_EQ(fifoName.size() - 5, 245);
    using Placement = window_support::MessageRequest::Placement;
    struct Case {
        const char* name;
        QString text;
        Placement placement = Placement::Centred;
    };
    for (const Case& c : {
             Case{"fifo-name",
                  QStringLiteral("Error: not a regular file (a pipe, socket or device). Unable to read file:\r\n") + fifoName,
                  Placement::Application},
             Case{"fifo-name-centred", QStringLiteral("Cannot open ") + fifoName + QStringLiteral(" for reading.")},
             Case{"word-3000", wordOf(3000)},
             Case{"download-server-5000",
                  QStringLiteral("The download page cannot be opened: DownloadServer \"https://") + wordOf(5000) +
                      QStringLiteral("/\" in Quorstel.ini is not a web address.")},
             Case{"word-9000", wordOf(9000), Placement::Application},  // taller than any screen here
             Case{"short", QStringLiteral("Short text.")},
         }) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.setGeometry(QRect(area.center() - QPoint(200, 150), QSize(400, 300)));
        parent.show();
        window_support::MessageRequest request;
        request.placement = c.placement;
        request.caption = QStringLiteral("Tessarine Error");
        request.icon = QMessageBox::Warning;
        request.buttons = QMessageBox::Ok | QMessageBox::Cancel;
        request.text = c.text;
        request.parent = &parent;
        const std::unique_ptr<QMessageBox> box = window_support::makeMessageBox(request);
        box->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(test_support::saveShot(*box, QStringLiteral("message-box-%1.png").arg(QString::fromLatin1(c.name))));

        const QRect frame = box->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << ", " << frame.y() << ", " << frame.width() << " x "
                                          << frame.height() << " on " << area.width() << " x " << area.height();
        for (QAbstractButton* button : box->buttons())
            EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                << button->text().toStdString();

        const QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // Every character is there, only line breaks added ...
        const QString shown = QString(label->text()).remove(u'\n');
        EXPECT_TRUE(shown == QString(c.text).remove(QStringLiteral("\r\n"))) << shown.size() << " characters shown";
        // ... and, laid out as the label draws it in its own width, lies where the label can show it.
        const QRect room = label->contentsRect();
        const QRect text = label->fontMetrics().boundingRect(QRect(room.topLeft(), QSize(room.width(), 1 << 20)),
                                                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                                             label->text());
        EXPECT_LE(text.width(), room.width()) << "the widest line is cut at the label's edge";
        EXPECT_LE(text.height(), room.height()) << "the last lines are cut at the label's foot";
        const QRect reachable = reachableRect(*label);
        EXPECT_TRUE(reachable.contains(room))
            << "shown " << reachable.width() << " x " << reachable.height() << " of " << room.width() << " x "
            << room.height();
        // The box grows to the screen's height before its text scrolls.
        if (box->findChild<QScrollArea*>()) {
            EXPECT_EQ(frame.height(), area.height());
        }
        box->hide();
    }
}

}  // namespace
