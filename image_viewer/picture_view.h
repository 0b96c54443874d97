#pragma once
// The viewer's picture: a label placed freely in a scroll box. The view owns its mouse: the
// picture follows a drag, and the wheel never scrolls but asks for another image of the folder.
// What is drawn, at which size and where, is the window's to say; the view keeps its scroll bars
// in step with where the picture is, so that they reach its first and last rows and columns, and
// their range spans the picture and the view as it stands, nothing else.

#include <QAbstractScrollArea>

class QLabel;
class QWheelEvent;

namespace image_viewer {

class PictureView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // The picture; its position is in the viewport's coordinates, as it is seen.
    QLabel* picture() const { return picture_; }
    // Draws `drawn` (already at the size of `geometry`) at `geometry`, in the viewport's coordinates.
    void showPicture(const QPixmap& drawn, const QRect& geometry);
    // Places the picture without resizing it.
    void movePicture(QPoint topLeft);

signals:
    // A turn of the wheel: towards the user asks for the next image, away for the previous one.
    void wheelStep(bool next);
    // The view took another size (not the scroll bars coming or going); the picture stays where it is seen.
    void viewResized();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    // The drag of the picture.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sets the bars for the picture where it is now seen.
    void layOut();
    // Places the picture by the bars' values.
    void placePicture();

    QLabel* picture_ = nullptr;
    QPoint pictureInArea_;
    QSize laidOutFor_;
    bool layingOut_ = false;
    QPoint grabOffset_;
    bool dragging_ = false;
};

}  // namespace image_viewer
