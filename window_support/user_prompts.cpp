#include "window_support/user_prompts.h"

#include "window_support/frame_geometry.h"
#include "window_support/window_shell.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace window_support {

namespace {

QString windowsLineBreaks(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

std::optional<FileChoice> runFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(request.parent, request.caption);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(request.filters);
    if (request.filterIndex >= 1 && request.filterIndex <= request.filters.size())
        dialog.selectNameFilter(request.filters[request.filterIndex - 1]);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    centreOverParentEachShowing(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileChoice{dialog.selectedFiles().first(),
                      static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter())) + 1};
}

// A text cut after `keep` characters (not within a surrogate pair), with "..." where it stops.
QString cutShort(const QString& text, qsizetype keep)
{
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(u'\u2026');
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// The width a line of this text takes: its advance, and what its last character reaches beyond
// that (a '/' does), which Qt counts when it lays out a line.
qreal lineWidth(QStringView text, const QFontMetricsF& metrics)
{
    if (text.isEmpty())
        return 0;
    const QString line = text.toString();
    return metrics.horizontalAdvance(line) + std::max<qreal>(0, -metrics.rightBearing(line.back()));
}

// How many characters of `text`, from its start, fit within `width` pixels; at least one
// character, however wide, and never half of a surrogate pair.
qsizetype fittingLength(QStringView text, const QFontMetricsF& metrics, qreal width)
{
    std::vector<qsizetype> ends{0};  // where each character ends, after where the text starts
    for (qsizetype at = 0; at < text.size();) {
        at += text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
        ends.push_back(at);
    }
    const std::size_t characters = ends.size() - 1;
    if (characters == 0)
        return 0;
    const auto fits = [&](std::size_t count) {
        return lineWidth(text.left(ends[count]), metrics) <= width;
    };
    // Character by character first; the string as a whole, which kerning and hinting make wider or
    // narrower than the sum of its characters, then decides.
    std::size_t count = 0;
    for (qreal summed = 0; count < characters; ++count) {
        summed += metrics.horizontalAdvance(text.mid(ends[count], ends[count + 1] - ends[count]).toString());
        if (summed > width)
            break;
    }
    count = std::max<std::size_t>(count, 1);
    while (count > 1 && !fits(count))
        --count;
    while (count < characters && fits(count + 1))
        ++count;
    return ends[count];
}

// Where the piece of a word too wide for a line that starts at `from` ends, the piece within
// `width` pixels: after the last '/' that fits, so that a path breaks between its folders,
// otherwise where the word reaches the width.
qsizetype pieceEnd(QStringView word, qsizetype from, const QFontMetricsF& metrics, qreal width)
{
    const qsizetype fits = from + fittingLength(word.mid(from), metrics, width);
    if (fits == word.size())
        return fits;
    const qsizetype slash = word.left(fits).lastIndexOf(u'/');
    return slash > from ? slash + 1 : fits;
}

// The width of the widest run of characters between blanks and line breaks, in whole pixels.
int widestWord(const QString& text, const QFontMetricsF& metrics)
{
    qreal widest = 0;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at == text.size() || isBlank(text[at]) || text[at] == u'\n') {
            if (at > start)
                widest = std::max(widest, lineWidth(QStringView(text).mid(start, at - start), metrics));
            start = at + 1;
        }
    }
    return static_cast<int>(std::ceil(widest));
}

// The text with line breaks added so that no line is wider than `width` pixels. Lines break
// between words; only a word wider than a whole line is broken (pieceEnd). Qt's own wrapping would
// also break a file name after a '/' or '-' where all of it fits on a line. Every character stays:
// the blanks where a line breaks end that line, and a word too wide for a line starts one.
QString wrappedText(const QString& text, const QFontMetricsF& metrics, int width)
{
    QString wrapped;
    wrapped.reserve(text.size() + text.size() / 16);
    QString line;    // the line being filled, up to its last word
    QString blanks;  // the blanks after that word
    const auto breakLine = [&] {
        wrapped += line + blanks + u'\n';
        line.clear();
        blanks.clear();
    };
    for (qsizetype at = 0; at < text.size();) {
        if (text[at] == u'\n') {
            breakLine();
            ++at;
            continue;
        }
        if (isBlank(text[at])) {
            blanks += text[at++];
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && !isBlank(text[end]) && text[end] != u'\n')
            ++end;
        const QString word = text.mid(at, end - at);
        at = end;
        if (const QString joined = line + blanks + word; lineWidth(joined, metrics) <= width) {
            line = joined;
            blanks.clear();
            continue;
        }
        if (!line.isEmpty() || !blanks.isEmpty())
            breakLine();
        if (lineWidth(word, metrics) <= width) {
            line = word;
            continue;
        }
        for (qsizetype from = 0;;) {
            const qsizetype stop = pieceEnd(word, from, metrics, width);
            line = word.mid(from, stop - from);
            from = stop;
            if (from == word.size())
                break;
            breakLine();
        }
    }
    return wrapped + line + blanks;
}

// More than a box can show at any screen's size; laying out millions of characters would hold up
// the window for many seconds.
constexpr qsizetype kMaxBoxTextLength = 10000;

// Every box the windows show. The text may carry a file's or a server's text of any length, so
// the box stays within the screen's available area, its buttons in reach: the box widens for its
// widest word as far as the screen has room less the box's frame, its lines break between words,
// and only a word wider than that room is broken (a path after a '/'); the box grows in height, and
// only a text taller than the screen scrolls. The box stands centred over its window (on the
// screen where it has none), moved onto the screen where that would put part of it off; once the
// window manager has framed it, it is fitted again to the room its own frame leaves, and centred
// again.
class PromptBox : public QMessageBox {
public:
    PromptBox(const MessageRequest& request, const QString& title)
        : QMessageBox(request.icon, title, QString(), request.buttons, request.parent)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // Qt sizes the box for its text here; shown again, the box keeps the size it was given.
        if (fitted_)
            QDialog::showEvent(event);
        else
            QMessageBox::showEvent(event);
        const QScreen* shownOn = parentWidget() ? parentWidget()->screen() : screen();
        if (!shownOn) {
            if (parentWidget())
                move(centredPosition(parentWidget()->frameGeometry(), frameGeometry().size()));
            return;
        }
        if (!fitted_) {
            if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                text_ = label->text();
            fitInto(shownOn->availableGeometry().size() - frameMargins());
            window_support::refitWhenFramed(*this, [this](const QSize& room) {
                // The frame the window manager drew may take more room than the one expected.
                if (width() > room.width() || height() > room.height())
                    fitInto(room);
            });
        }
        fitted_ = true;
        window_support::centreOverParent(*this);
    }

    bool event(QEvent* event) override
    {
        // Qt would size the box for its text again whenever its layout changes, as it does when
        // the text is set, undoing the fitting.
        if (fitted_ && event->type() == QEvent::LayoutRequest)
            return QDialog::event(event);
        return QMessageBox::event(event);
    }

private:
    // What the window's frame adds to its size. A window manager frames the box only once it is
    // shown; until then the parent's frame stands for it.
    QSize frameMargins() const
    {
        QSize margins = frameGeometry().size() - size();
        if (const QWidget* parent = parentWidget() ? parentWidget()->window() : nullptr; parent && parent->isVisible())
            margins = margins.expandedTo(parent->frameGeometry().size() - parent->size());
        return margins;
    }

    // The box made to fit `room` (the available area less the frame) with all of its text.
    void fitInto(const QSize& room)
    {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !layout())
            return;
        layout()->activate();
        // Icon, margins and spacing take the same room at any width of the box.
        const int besideText = this->width() - label->contentsRect().width();
        const QString& text = text_;
        const QFontMetricsF metrics(label->font());
        // Qt's width for the text, widened to its widest word, as far as the screen has room.
        int textWidth =
            std::min(room.width() - besideText, std::max(label->contentsRect().width(), widestWord(text, metrics)));
        int width = std::min(room.width(), std::max(this->width(), textWidth + besideText));
        showLaidOut(*label, wrappedText(text, metrics, textWidth));
        int height = heightFor(width);
        if (height > room.height()) {
            const int bar = scrollAround(*label)->verticalScrollBar()->sizeHint().width();
            width = std::min(room.width(), width + bar);
            textWidth = std::min(textWidth, width - besideText - bar);
            showLaidOut(*label, wrappedText(text, metrics, textWidth));
            height = room.height();
        }
        setFixedSize(width, height);
    }

    // The label breaks its lines where the laid-out text does and nowhere else.
    static void showLaidOut(QLabel& label, const QString& laidOut)
    {
        label.setWordWrap(false);
        if (laidOut != label.text())
            label.setText(laidOut);
    }

    int heightFor(int width)
    {
        layout()->activate();
        const int least = layout()->totalMinimumSize().height();
        return layout()->hasHeightForWidth() ? std::max(least, layout()->totalHeightForWidth(width)) : least;
    }

    // The label put into a scroll area in its place, which takes the height that the box has.
    QScrollArea* scrollAround(QLabel& label)
    {
        if (auto* scroll = qobject_cast<QScrollArea*>(label.parentWidget()->parentWidget()))
            return scroll;  // shown before
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->viewport()->setAutoFillBackground(false);
        delete layout()->replaceWidget(&label, scroll);
        scroll->setWidget(&label);
        return scroll;
    }

    QString text_;  // the text as given, before the box broke its lines
    bool fitted_ = false;
};

// The centred box's title follows its kind, as the standard message dialogs' do.
QString centredBoxTitle(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Warning: return QObject::tr("Warning");
    case QMessageBox::Critical: return QObject::tr("Error");
    case QMessageBox::Information: return QObject::tr("Information");
    case QMessageBox::Question: return QObject::tr("Confirmation");
    default: return QApplication::applicationName();
    }
}

}  // namespace

QMessageBox::StandardButton QtMessageBoxes::show(const MessageRequest& request)
{
    return static_cast<QMessageBox::StandardButton>(makeMessageBox(request)->exec());
}

std::optional<FileChoice> QtFileDialogs::openFile(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen);
}

std::optional<FileChoice> QtFileDialogs::saveFile(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptSave);
}

std::optional<QString> QtFolderDialogs::chooseFolder(const FolderDialogRequest& request)
{
    QFileDialog dialog(request.parent, request.caption, request.startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    centreOverParentEachShowing(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || dialog.selectedFiles().first().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::unique_ptr<QMessageBox> makeMessageBox(const MessageRequest& request)
{
    const bool centred = request.placement == MessageRequest::Placement::Centred;
    auto box = std::make_unique<PromptBox>(request, centred ? centredBoxTitle(request.icon) : request.caption);
    if (centred)
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Texts carry file names, field values and a server's answer: never markup.
    box->setTextFormat(Qt::PlainText);
    const QString text = windowsLineBreaks(request.text);
    box->setText(text.size() > kMaxBoxTextLength ? cutShort(text, kMaxBoxTextLength) : text);
    if (request.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(request.defaultButton);
    return box;
}

QMessageBox::StandardButton MessageDlgEx(const QString& message, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons, QWidget* parent)
{
    MessageRequest request;
    request.placement = MessageRequest::Placement::Centred;
    request.icon = icon;
    request.text = message;
    request.buttons = buttons;
    request.parent = parent;
    return QtMessageBoxes().show(request);
}

}  // namespace window_support
