#pragma once
// Text that may come from a file, a file name or a server, shown as it is: Qt takes a text that
// looks like markup for rich text wherever the format is left to it (labels, tool tips, message
// boxes), so "<img height=99999>" would draw a picture and "<a href=...>" a link. The message
// boxes of user_prompts.h are made plain there; labels and tool tips go through these.

#include <QLabel>
#include <QString>

#include <memory>

namespace window_support {

// A label that never reads its text as markup.
class PlainLabel : public QLabel {
public:
    explicit PlainLabel(QWidget* parent = nullptr);
    explicit PlainLabel(const QString& text, QWidget* parent = nullptr);
};

// A status line under a window's work area: one plain line, whatever its text, that does not
// widen the window; the whole text, line breaks kept, is its tool tip. Given `lines` above 1, a
// text wider than the line is broken at its blanks onto up to that many lines, the line growing in
// height to hold them; what goes beyond is cut off at the bottom.
class StatusLine : public PlainLabel {
public:
    explicit StatusLine(QWidget* parent = nullptr, int lines = 1);
    void showLine(const QString& text);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // How high `lines_` lines are in this label at `width`.
    int mostHeight(int width) const;
    // Centred while the text fits, from the top when it is cut.
    void alignToText();

    int lines_;
    mutable std::unique_ptr<QLabel> tallest_;  // set up as this label, holding `lines_` lines
};

// A tool tip that Qt shows as the text reads (escaped, line breaks and runs of blanks kept, long
// lines wrapped); empty for no tool tip.
QString plainToolTip(const QString& text);

// A window title that shows a file's name as it reads: Qt takes "[*]" in a title for the place of
// the modified mark and drops it.
QString plainWindowTitle(const QString& title);

}  // namespace window_support
