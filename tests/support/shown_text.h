#pragma once
// A label's text line by line as the label lays it out, for the window tests that check where a
// long text breaks.

#include <QLabel>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace test_support {

// The lines `label` shows: its text split at its line breaks and, where the label wraps words,
// wrapped in its width as the toolkit wraps them.
inline QStringList shownLines(const QLabel& label)
{
    QStringList lines;
    for (const QString& paragraph : label.text().split(QLatin1Char('\n'))) {
        if (!label.wordWrap()) {
            lines.append(paragraph);
            continue;
        }
        QTextLayout layout(paragraph, label.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.contentsRect().width());
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

// Whether `part` lies whole on one of the lines `label` shows.
inline bool shownOnOneLine(const QLabel& label, const QString& part)
{
    for (const QString& line : shownLines(label))
        if (line.contains(part))
            return true;
    return false;
}

}  // namespace test_support
