#include "window_support/plain_text.h"

#include <QSizePolicy>
#include <QStringList>

#include <algorithm>

namespace window_support {

PlainLabel::PlainLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : PlainLabel(parent) { setText(text); }

StatusLine::StatusLine(QWidget* parent, int lines) : PlainLabel(parent), lines_(std::max(lines, 1))
{
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (lines_ == 1) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        return;
    }
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool StatusLine::hasHeightForWidth() const { return lines_ > 1; }

int StatusLine::heightForWidth(int width) const
{
    if (lines_ == 1)
        return QLabel::heightForWidth(width);
    return std::min(QLabel::heightForWidth(width), mostHeight(width));
}

int StatusLine::mostHeight(int width) const
{
    // The label's own measure (frame, margin, indent, alignment), of `lines_` lines.
    if (!tallest_) {
        tallest_ = std::make_unique<PlainLabel>(QStringList(lines_, QStringLiteral("x")).join(QLatin1Char('\n')));
        tallest_->setWordWrap(true);
    }
    tallest_->setFont(font());
    tallest_->setFrameStyle(frameStyle());
    tallest_->setMargin(margin());
    tallest_->setIndent(indent());
    tallest_->setAlignment(alignment());
    return tallest_->heightForWidth(width);
}

void StatusLine::alignToText()
{
    if (lines_ == 1)
        return;
    // The indent a frame gets by default is drawn as half an x but measured as a whole one: one
    // value for both, so that the lines fill the height given and no part of a next one shows.
    const int frameIndent =
        frameWidth() > 0 ? std::max(fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin(), 0) : 0;
    if (indent() != frameIndent)
        setIndent(frameIndent);
    // Centred, a text cut at the bottom would lose its beginning too.
    const Qt::Alignment vertical =
        QLabel::heightForWidth(width()) > mostHeight(width()) ? Qt::AlignTop : Qt::AlignVCenter;
    if (alignment() != (Qt::AlignLeft | vertical))
        setAlignment(Qt::AlignLeft | vertical);
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    PlainLabel::resizeEvent(event);
    alignToText();
}

void StatusLine::showLine(const QString& text)
{
    // One line, as a status bar shows it: a WSQ comment's or a file name's line breaks must not
    // push the picture up.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    setText(shown);
    alignToText();
    setToolTip(plainToolTip(text));
}

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + lines.toHtmlEscaped() + QStringLiteral("</p>");
}

QString plainWindowTitle(const QString& title)
{
    // Qt shows "[*][*]" as "[*]".
    QString shown = title;
    return shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace window_support
