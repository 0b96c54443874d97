/*
 * Builds the WSQ properties dialog: bitrate, ppi and comment edits, a live compression-ratio
 * label, and OK connected to accept. fillFromSettings loads the edits from the codec settings
 * before the dialog is shown. storeEdits reads them back through readWsqOptions, writes them to
 * the codec settings and reports any defaulted value through the shared message boxes. The dialog
 * filters key presses on the bitrate and ppi edits itself, so only digits, one separator and
 * navigation keys reach them.
 */
#include "image_viewer/wsq_properties_form.h"

#include "window_support/user_prompts.h"

#include "codec/codec_settings.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace image_viewer {

QChar localeDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    // A locale whose decimal point is more than one character falls back to '.', since the parsing
    // and the key filters compare single characters.
    return point.size() == 1 ? point.front() : QLatin1Char('.');
}

WSQpropertiesForm::WSQpropertiesForm(window_support::MessageBoxes& messages, QWidget* parent)
    : QDialog(parent), messages_(messages)
{
    setObjectName(QStringLiteral("WSQpropertiesForm"));
    setWindowTitle(QStringLiteral("WSQ properties"));
    auto* layout = new QVBoxLayout(this);
    auto addLabel = [this, layout](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        layout->addWidget(label);
        return label;
    };
    auto makeEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        // Only edits made by this lambda get the dialog as their event filter. The comment edit is
        // created separately and accepts any key.
        edit->installEventFilter(this);
        return edit;
    };

    addLabel("BitrateLabel",
             QStringLiteral("Bitrate (range approx. 0.75 \u2013 2.25). Bitrate value 0.75 is recommended by FBI."));
    auto* bitrateRow = new QHBoxLayout;
    bitrateEdit_ = makeEdit("BitrateEdit");
    ratioLabel_ = new QLabel(kCompressionRatioCaption, this);
    ratioLabel_->setObjectName(QStringLiteral("CompressionRatioLabel"));
    bitrateRow->addWidget(bitrateEdit_);
    bitrateRow->addWidget(ratioLabel_, 1);
    layout->addLayout(bitrateRow);
    addLabel("ppiLabel", QStringLiteral("Pixels per inch (ppi)"));
    ppiEdit_ = makeEdit("ppiEdit");
    layout->addWidget(ppiEdit_);
    addLabel("comment_textLabel", QStringLiteral("Comment text"));
    commentEdit_ = new QLineEdit(this);
    commentEdit_->setObjectName(QStringLiteral("comment_textEdit"));
    layout->addWidget(commentEdit_);
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("SaveWSQpropertiesButton"));
    // As the default button, OK is pressed by Return in any edit, and the key filter lets Return
    // through as navigation.
    okButton_->setDefault(true);
    layout->addWidget(okButton_, 0, Qt::AlignRight);

    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    // Connected to textChanged rather than textEdited, so the programmatic setText in
    // fillFromSettings also refreshes the ratio label.
    connect(bitrateEdit_, &QLineEdit::textChanged, this, [this] { BitrateEditChange(); });
}

void WSQpropertiesForm::fillFromSettings()
{
    const QChar separator = localeDecimalSeparator();
    ppiEdit_->setText(QString::number(codec::get_image_ppi()));
    bitrateEdit_->setText(bitrateText(codec::get_wsq_bitrate(), separator));
    BitrateEditChange();
    commentEdit_->setText(kProposedWsqComment);
    // Every opening starts at the bitrate, ready to be typed over, whichever edit had the focus last.
    bitrateEdit_->setFocus(Qt::OtherFocusReason);
    bitrateEdit_->selectAll();
}

void WSQpropertiesForm::BitrateEditChange()
{
    const QString text = compressionRatioText(bitrateEdit_->text(), localeDecimalSeparator());
    if (!text.isEmpty())
        ratioLabel_->setText(text);
}

WsqOptions WSQpropertiesForm::options() const
{
    return readWsqOptions(bitrateEdit_->text(), ppiEdit_->text(), commentEdit_->text(), localeDecimalSeparator());
}

void WSQpropertiesForm::storeEdits()
{
    const WsqOptions values = options();
    // The options are stored before the notice is shown, so a defaulted value is already in the
    // codec settings when the user reads about it.
    storeWsqOptions(values);
    const QString notice = wsqOptionsNotice(values);
    if (notice.isEmpty())
        return;
    window_support::MessageRequest request;
    request.icon = QMessageBox::Information;
    request.caption = windowTitle();
    request.text = notice;
    request.parent = this;
    messages_.show(request);
}

bool WSQpropertiesForm::eventFilter(QObject* watched, QEvent* event)
{
    // Events of other objects, and non-key events of the two edits, go to the base filter
    // unchanged.
    if (event->type() != QEvent::KeyPress || (watched != bitrateEdit_ && watched != ppiEdit_))
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;  // shortcuts (paste, select all) stay the edit's own
    static const QList<int> navigation{Qt::Key_Home,      Qt::Key_End,  Qt::Key_Tab,  Qt::Key_Backtab,
                                       Qt::Key_Delete,    Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Right,
                                       Qt::Key_Return,    Qt::Key_Enter, Qt::Key_Escape};
    const bool isNavigation = navigation.contains(key->key());
    // Keys without text, such as Up, give a null character, which neither filter accepts unless
    // the key is listed as navigation.
    const QChar character = key->text().isEmpty() ? QChar() : key->text().front();
    const auto* edit = static_cast<QLineEdit*>(watched);
    // A typed character replaces the selection: the filters judge the text that stays beside it.
    QString kept = edit->text();
    if (edit->hasSelectedText())
        kept.remove(edit->selectionStart(), edit->selectedText().size());
    const bool allowed = watched == bitrateEdit_
                             ? bitrateKeyAllowed(kept, character, isNavigation, localeDecimalSeparator())
                             : ppiKeyAllowed(kept, character, isNavigation);
    // Returning true swallows the key, so the edit never sees it.
    return !allowed;
}

}  // namespace image_viewer
