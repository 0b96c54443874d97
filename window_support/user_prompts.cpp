#include "window_support/user_prompts.h"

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

// The text with a line break put into each word (a run without blanks, such as a long file name)
// wherever it would grow wider than `width` pixels, so that a label can wrap all of it: Qt wraps
// only between words and would cut such a word off at the box's edge.
QString withLongWordsBroken(const QString& text, const QFontMetrics& metrics, int width)
{
    // Kerning is not counted: a character's width of room is kept in hand.
    const int limit = std::max(1, width - metrics.maxWidth());
    QString broken;
    broken.reserve(text.size());
    int wordWidth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u' ' || c == u'\t') {
            wordWidth = 0;
            broken += c;
            continue;
        }
        // A surrogate pair is measured and kept as one.
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView character(text.constData() + i, length);
        const int characterWidth = metrics.horizontalAdvance(character.toString());
        if (wordWidth > 0 && wordWidth + characterWidth > limit) {
            broken += u'\n';
            wordWidth = 0;
        }
        broken += character;
        wordWidth += characterWidth;
        i += length - 1;
    }
    return broken;
}

// More than a box can show at any screen's size; laying out millions of characters would hold up
// the window for many seconds.
constexpr qsizetype kMaxBoxTextLength = 10000;

// Every box the windows show. The text may carry a file's or a server's text of any length, so
// the box stays within the screen's available area, its buttons in reach: a text too wide for the
// label wraps, a long word broken where it would pass the label's edge (Qt wraps only where a line
// may break, and on a real display it has already narrowed the box to the screen, cutting such a
// word off); the box grows in height, and only a text taller than the screen scrolls. The box is
// moved onto the screen where its place (centred over its parent, or Qt's) would put part of it off.
class PromptBox : public QMessageBox {
public:
    PromptBox(const MessageRequest& request, const QString& title)
        : QMessageBox(request.icon, title, QString(), request.buttons, request.parent),
          centred_(request.placement == MessageRequest::Placement::Centred)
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
            if (centred_ && parentWidget())
                move(centredPosition(parentWidget()->frameGeometry(), frameGeometry().size()));
            return;
        }
        const QRect area = shownOn->availableGeometry();
        const QSize margins = frameMargins();
        if (!fitted_)
            fitInto(area.size() - margins);
        fitted_ = true;
        QRect frame(frameGeometry().topLeft(), size() + margins);
        if (centred_ && parentWidget())
            frame.moveTopLeft(centredPosition(parentWidget()->frameGeometry(), frame.size()));
        move(keptWithin(area, frame));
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
        const int width = std::min(this->width(), room.width());
        // Icon, margins and spacing take the same room at any width of the box.
        const int besideText = this->width() - label->contentsRect().width();
        const QString text = label->text();
        wrapWithin(*label, text, width - besideText, width < this->width());
        int height = heightFor(width);
        if (height > room.height()) {
            const QScrollArea* scroll = scrollAround(*label);
            wrapWithin(*label, text, width - besideText - scroll->verticalScrollBar()->sizeHint().width(), true);
            height = room.height();
        }
        setFixedSize(width, height);
    }

    // Lets the label wrap its text within `width` pixels, a word too long for them broken.
    static void wrapWithin(QLabel& label, const QString& text, int width, bool narrowed)
    {
        const QString broken = withLongWordsBroken(text, label.fontMetrics(), width);
        if (broken != label.text())
            label.setText(broken);
        // Qt's own width fits a text that needed no breaking, wrapped or not.
        if (narrowed || broken != text)
            label.setWordWrap(true);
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

    // The frame moved onto `area` as little as it takes; its top left corner stays on it when it
    // is larger still.
    static QPoint keptWithin(const QRect& area, const QRect& frame)
    {
        const int left = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width()));
        const int top = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height()));
        return {left, top};
    }

    bool centred_;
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
    const QString folder = QFileDialog::getExistingDirectory(request.parent, request.caption, request.startFolder);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

QPoint centredPosition(const QRect& parentFrame, const QSize& dialogSize)
{
    return {parentFrame.left() + (parentFrame.width() - dialogSize.width()) / 2,
            parentFrame.top() + (parentFrame.height() - dialogSize.height()) / 2};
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
