#pragma once
// The "WSQ properties" dialog: bitrate, resolution and comment of the next WSQ save. It is filled
// from the codec settings, shown modally, and however it closes its edits go back into the codec
// settings (with the defaults and a notice for values out of range).

#include "image_viewer/wsq_options.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace window_support {
class MessageBoxes;
}

namespace image_viewer {

class WSQpropertiesForm : public QDialog {
    Q_OBJECT
public:
    explicit WSQpropertiesForm(window_support::MessageBoxes& messages, QWidget* parent = nullptr);

    // Fills the edits from the codec settings (the comment always proposes "Marlivox").
    void fillFromSettings();
    // The edits as options (defaults where they are out of range).
    WsqOptions options() const;
    // Stores the edits into the codec settings, telling the user when a default was taken.
    void storeEdits();

    QLineEdit* BitrateEdit() const { return bitrateEdit_; }
    QLineEdit* ppiEdit() const { return ppiEdit_; }
    QLineEdit* commentTextEdit() const { return commentEdit_; }
    QLabel* CompressionRatioLabel() const { return ratioLabel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BitrateEditChange();

    window_support::MessageBoxes& messages_;
    QLineEdit* bitrateEdit_ = nullptr;
    QLineEdit* ppiEdit_ = nullptr;
    QLineEdit* commentEdit_ = nullptr;
    QLabel* ratioLabel_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

// The separator the edits use: the locale's decimal point.
QChar localeDecimalSeparator();

}  // namespace image_viewer
