// The boxes' text as the user sees it. CTest also runs these on a virtual X display (the xcb
// plugin, 800 x 600), where the toolkit narrows a box to the screen itself; offscreen it does not.
// With QUORSTEL_SHOT_DIR set each box is saved for a person to look at.
#include "window_support/user_prompts.h"

#include "support/shown_picture.h"
#include "support/shown_text.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <vector>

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

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// Where the label's lines break in `text`: the positions before which a line starts that the text
// itself does not start.
std::vector<qsizetype> addedBreaks(const QLabel& label, const QString& text)
{
    std::vector<qsizetype> breaks;
    qsizetype at = 0;
    for (const QString& line : test_support::shownLines(label)) {
        EXPECT_TRUE(QStringView(text).mid(at, line.size()) == line) << "shown line " << line.toStdString();
        at += line.size();
        if (at < text.size() && text[at] == u'\n') {
            ++at;
        } else if (at < text.size()) {
            EXPECT_FALSE(line.isEmpty()) << "an empty line added before " << text.mid(at, 40).toStdString();
            breaks.push_back(at);
        }
    }
    return breaks;
}

// The width a line of `text` takes as the toolkit lays it out: its advance and what its last
// character reaches beyond that.
qreal lineWidth(const QFontMetricsF& metrics, const QString& text)
{
    return metrics.horizontalAdvance(text) + std::max<qreal>(0, -metrics.rightBearing(text.back()));
}

// A word no wider than the label lies on one line; a wider one is broken after a '/' where one
// fits, and only where the next piece (up to its '/', or the next character) would not fit.
void expectWordsBrokenOnlyWhereTooWide(const QLabel& label, const QString& text, bool wordsFit)
{
    const QFontMetricsF metrics(label.font());
    const qreal room = label.contentsRect().width();
    const std::vector<qsizetype> breaks = addedBreaks(label, text);
    bool allFit = true;
    for (qsizetype start = 0, end = 0; start < text.size(); start = end) {
        while (start < text.size() && isBlank(text[start]))
            ++start;
        for (end = start; end < text.size() && !isBlank(text[end]);)
            ++end;
        if (end == start)
            break;
        const QString word = text.mid(start, end - start);
        const bool fits = lineWidth(metrics, word) <= room;
        allFit = allFit && fits;
        qsizetype lineStart = 0;
        for (const qsizetype at : breaks) {
            if (at > start && at < end) {
                const std::string where = word.left(60).toStdString() + "... broken after " +
                                          text.mid(std::max(lineStart, start), at - std::max(lineStart, start)).toStdString();
                EXPECT_FALSE(fits) << where;
                const QString line = text.mid(lineStart, at - lineStart);
                QString next = text.mid(at, 1);
                if (text[at - 1] == u'/') {
                    const qsizetype slash = text.indexOf(u'/', at);
                    next = text.mid(at, (slash >= 0 && slash < end ? slash + 1 : end) - at);
                } else {
                    EXPECT_FALSE(text.mid(std::max(lineStart, start) + 1, at - std::max(lineStart, start) - 1).contains(u'/'))
                        << where << ": not after its last '/'";
                }
                EXPECT_GT(lineWidth(metrics, line + next), room) << where << ": " << next.toStdString() << " fits";
            }
            lineStart = at;
        }
    }
    EXPECT_EQ(allFit, wordsFit) << "the case's words were meant to " << (wordsFit ? "" : "not ") << "fit";
}

TEST(MessageBoxText, WholeTextWithinTheLabelAndTheBoxOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString fifoName = QStringLiteral("/tmp/") + wordOf(241) + QStringLiteral(".an2");
    ASSERT_EQ(fifoName.size() - 5, 245);
    const QString seventy = QStringLiteral("case-2026-0421_subject-0042_tenprint-rolled-and-plain_scan-02_fin2.an2");
    ASSERT_EQ(seventy.size(), 70);
    QString deepPath = QStringLiteral("/srv/evidence");
    for (int folder = 0; folder < 12; ++folder)
        deepPath += QStringLiteral("/case-folder-%1-of-twelve").arg(folder);
    deepPath += QStringLiteral("/prints.an2");
    using Placement = window_support::MessageRequest::Placement;
    struct Case {
        const char* name;
        QString text;
        bool wordsFit;  // every word fits the widest box the screen has room for
        Placement placement = Placement::Centred;
        QMessageBox::Icon icon = QMessageBox::Warning;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok | QMessageBox::Cancel;
    };
    // As the windows show them: the library's error box, and the converter's information boxes.
    const auto libraryError = [](const char* name, const QString& text) {
        return Case{name, text, true, Placement::Application, QMessageBox::NoIcon, QMessageBox::Ok};
    };
    const auto converterBox = [](const char* name, const QString& text) {
        return Case{name, text, true, Placement::Centred, QMessageBox::Information, QMessageBox::Ok};
    };
    for (const Case& c : {
             libraryError("read-only-folder",
                          QStringLiteral("Error: unable to save file:\r\n/tmp/qa-8Zk2Qm/rodir/out.an2\r\nPermission denied")),
             libraryError("name-of-70", QStringLiteral("Error: unable to save file:\r\n/tmp/") + seventy +
                                            QStringLiteral("\r\nPermission denied")),
             converterBox("converter-folder",
                          QStringLiteral("Output directory\r\n/tmp/quorstel-test-3f9a1c/scans_out/sub/\r\ndoes not exist.\r\n"
                                         "The directory will be created.")),
             converterBox("converter-notice",
                          QStringLiteral("These files were not converted:\r\n/tmp/quorstel-test-3f9a1c/scans/colour/broken.png: "
                                         "Error: the file ends inside its PNG header\r\n/tmp/quorstel-test-3f9a1c/scans/b.png: "
                                         "Error: cannot write /tmp/quorstel-test-3f9a1c/scans_out/b.pgm: Permission denied")),
             Case{"path-too-wide", QStringLiteral("Cannot open ") + deepPath + QStringLiteral(" for reading."), false},
             Case{"fifo-name",
                  QStringLiteral("Error: not a regular file (a pipe, socket or device). Unable to read file:\r\n") + fifoName,
                  false, Placement::Application},
             Case{"fifo-name-centred", QStringLiteral("Cannot open ") + fifoName + QStringLiteral(" for reading."), false},
             Case{"word-3000", wordOf(3000), false},
             Case{"download-server-5000",
                  QStringLiteral("The download page cannot be opened: DownloadServer \"https://") + wordOf(5000) +
                      QStringLiteral("/\" in Quorstel.ini is not a web address."),
                  false},
             Case{"word-9000", wordOf(9000), false, Placement::Application},  // taller than any screen here
             Case{"short", QStringLiteral("Short text."), true},
         }) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.setGeometry(QRect(area.center() - QPoint(200, 150), QSize(400, 300)));
        parent.show();
        window_support::MessageRequest request;
        request.placement = c.placement;
        request.caption = QStringLiteral("Tessarine Error");
        request.icon = c.icon;
        request.buttons = c.buttons;
        request.text = c.text;
        request.parent = &parent;
        const std::unique_ptr<QMessageBox> box = window_support::makeMessageBox(request);
        box->show();
        // On a display the server answers the box's mapping and then its fitting, each in its own
        // time: judge the box once it holds the size it was fitted to.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->size() == box->minimumSize(); }, 5000))
            << box->width() << " x " << box->height() << " where it was fitted to " << box->minimumWidth() << " x "
            << box->minimumHeight();
        QCoreApplication::processEvents();
        EXPECT_TRUE(test_support::saveShot(*box, QStringLiteral("message-box-%1.png").arg(QString::fromLatin1(c.name))));

        const QRect frame = box->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << ", " << frame.y() << ", " << frame.width() << " x "
                                          << frame.height() << " on " << area.width() << " x " << area.height();
        for (QAbstractButton* button : box->buttons())
            EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                << button->text().toStdString();
        // The box widens as far as the screen allows before a word is broken.
        if (!c.wordsFit) {
            EXPECT_EQ(frame.width(), area.width());
        }

        const QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // Every character is there, only line breaks added ...
        const QString text = QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QString shown = QString(label->text()).remove(u'\n');
        EXPECT_TRUE(shown == QString(text).remove(u'\n')) << shown.size() << " characters shown";
        // ... between words, a word only where it is too wide for the box ...
        expectWordsBrokenOnlyWhereTooWide(*label, text, c.wordsFit);
        // ... and, laid out as the label draws it in its own width, lies where the label can show it.
        const QRect room = label->contentsRect();
        const QRect drawn = label->fontMetrics().boundingRect(QRect(room.topLeft(), QSize(room.width(), 1 << 20)),
                                                              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                                              label->text());
        EXPECT_LE(drawn.width(), room.width()) << "the widest line is cut at the label's edge";
        EXPECT_LE(drawn.height(), room.height()) << "the last lines are cut at the label's foot";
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
