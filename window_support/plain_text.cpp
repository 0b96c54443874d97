#include "window_support/plain_text.h"

#include <QSizePolicy>

namespace window_support {

PlainLabel::PlainLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : PlainLabel(parent) { setText(text); }

StatusLine::StatusLine(QWidget* parent) : PlainLabel(parent)
{
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusLine::showLine(const QString& text)
{
    // One line, as a status bar shows it: a WSQ comment's or a file name's line breaks must not
    // push the picture up.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    setText(shown);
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
