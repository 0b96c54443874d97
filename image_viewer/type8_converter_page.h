#pragma once
// The image viewer's "NIST Type-8 image" page: opens bare Type-8 signature data with the width,
// height and compression the user gives (or its side file gives, or its size tells), and saves the
// viewer's picture as Type-8 data with its side file.

#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/type8_converter.h"

#include <QObject>

namespace window_support {
class StatusLine;
}

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace image_viewer {

class Type8ConverterPage : public QObject {
    Q_OBJECT
public:
    // `lastGrey` is the window's last decoded grey picture, which a Type-8 open replaces.
    Type8ConverterPage(GlimmersetMainForm& window, GreyPicture& lastGrey);

    void NISTType8OpenButtonClick();
    void NISTType8SaveButtonClick();
    void NISTType8CloseButtonClick();
    void TabSheetNISTType8DataShow();
    // Opens one file as the Open button does after its dialog; true when a picture was shown.
    bool openType8(const QString& fileName);

    QLineEdit* NISTType8WidthEdit = nullptr;
    QLineEdit* NISTType8HeightEdit = nullptr;
    QComboBox* NISTType8ComboBox = nullptr;
    QPushButton* NISTType8OpenButton = nullptr;
    QPushButton* NISTType8SaveButton = nullptr;
    QPushButton* NISTType8CloseButton = nullptr;
    QCheckBox* InputInvertType8ImageCheckBox = nullptr;
    QCheckBox* OutputInvertType8ImageCheckBox = nullptr;
    QCheckBox* DetectCompressionCheckBox = nullptr;
    QPlainTextEdit* NISTType8InfoMemo = nullptr;
    window_support::StatusLine* NIST8StatusBar = nullptr;

private:
    void build();
    void setControlsEnabled(bool enabled);
    void message(const QString& text);

    GlimmersetMainForm& window_;
    GreyPicture& lastGrey_;
};

}  // namespace image_viewer
