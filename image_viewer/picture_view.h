#pragma once
// The viewer's picture: a label placed freely on a canvas inside a scroll box. The view owns its
// mouse: the picture follows a drag, and the wheel never scrolls but asks for another image of the
// folder. What is drawn, at which size and where, is the window's to say.

#include <QScrollArea>

class QLabel;
class QWheelEvent;

namespace image_viewer {

class PictureView : public QScrollArea {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    QLabel* picture() const { return picture_; }
    // Draws `drawn` (already at the size of `geometry`) at `geometry`.
    void showPicture(const QPixmap& drawn, const QRect& geometry);
    // Places the picture without resizing it.
    void movePicture(QPoint topLeft);

signals:
    // A turn of the wheel: towards the user asks for the next image, away for the previous one.
    void wheelStep(bool next);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void updateCanvasSize();

    QWidget* canvas_ = nullptr;
    QLabel* picture_ = nullptr;
};

}  // namespace image_viewer
