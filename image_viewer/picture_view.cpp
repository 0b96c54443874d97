#include "image_viewer/picture_view.h"

#include "window_support/screen_cursors.h"

#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QWheelEvent>

namespace image_viewer {

namespace {

// A press of any button grabs the picture (closed hand); it follows the cursor while exactly the
// left button is held without a modifier, without limits; anything else lets it go.
class DraggedPicture : public QLabel {
public:
    explicit DraggedPicture(QWidget* parent) : QLabel(parent)
    {
        setCursor(window_support::screenCursor(window_support::kHandGrabber));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        grabOffset_ = event->globalPosition().toPoint() - pos();
        dragging_ = true;
        setCursor(window_support::screenCursor(window_support::kHandGrabberFist));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!dragging_) {
            QLabel::mouseMoveEvent(event);
            return;
        }
        if (event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
            move(event->globalPosition().toPoint() - grabOffset_);
        else
            dragging_ = false;
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        dragging_ = false;
        setCursor(window_support::screenCursor(window_support::kHandGrabber));
    }

private:
    QPoint grabOffset_;
    bool dragging_ = false;
};

}  // namespace

PictureView::PictureView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ProcessedImageScrollBox"));
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas_ = new QWidget;
    canvas_->setObjectName(QStringLiteral("ProcessedImageCanvas"));
    picture_ = new DraggedPicture(canvas_);
    picture_->setObjectName(QStringLiteral("OutputImage"));
    picture_->setGeometry(0, 0, 0, 0);
    setWidget(canvas_);
}

void PictureView::showPicture(const QPixmap& drawn, const QRect& geometry)
{
    picture_->setPixmap(drawn);
    picture_->setGeometry(geometry);
    updateCanvasSize();
}

void PictureView::movePicture(QPoint topLeft)
{
    picture_->move(topLeft);
    updateCanvasSize();
}

void PictureView::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() != 0)
        emit wheelStep(event->angleDelta().y() < 0);
    event->accept();
}

void PictureView::updateCanvasSize()
{
    // The canvas fills the view (so a dragged picture is not clipped) and reaches the picture's
    // right and bottom edges (so they can be scrolled to). The view is measured without the scroll
    // bars that the picture itself will not need: a bar that only the canvas caused would stay.
    const QRect picture = picture_->geometry();
    const QSize full = maximumViewportSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool horizontal = picture.right() + 1 > full.width();
    bool vertical = picture.bottom() + 1 > full.height();
    if (horizontal && !vertical)
        vertical = picture.bottom() + 1 > full.height() - bar;
    if (vertical && !horizontal)
        horizontal = picture.right() + 1 > full.width() - bar;
    const int viewWidth = full.width() - (vertical ? bar : 0);
    const int viewHeight = full.height() - (horizontal ? bar : 0);
    canvas_->resize(std::max(viewWidth, picture.right() + 1), std::max(viewHeight, picture.bottom() + 1));
}

}  // namespace image_viewer
