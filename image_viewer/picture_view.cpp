#include "image_viewer/picture_view.h"

#include "image_viewer/zoom_arithmetic.h"

#include "window_support/screen_cursors.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace image_viewer {

PictureView::PictureView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("ProcessedImageScrollBox"));
    viewport()->setObjectName(QStringLiteral("ProcessedImageCanvas"));
    picture_ = new QLabel(viewport());
    picture_->setObjectName(QStringLiteral("OutputImage"));
    picture_->setGeometry(0, 0, 0, 0);
    picture_->setCursor(window_support::screenCursor(window_support::kHandGrabber));
    picture_->installEventFilter(this);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, &PictureView::layOut);
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, &PictureView::layOut);
    layOut();
}

void PictureView::showPicture(const QPixmap& drawn, const QRect& geometry)
{
    picture_->setPixmap(drawn);
    picture_->setGeometry(geometry);
    layOut();
}

void PictureView::movePicture(QPoint topLeft)
{
    picture_->move(topLeft);
    layOut();
}

void PictureView::layOut()
{
    const QSize barExtents(verticalScrollBar()->sizeHint().width(), horizontalScrollBar()->sizeHint().height());
    const ScrolledLayout layout = scrolledLayout(maximumViewportSize(), barExtents, picture_->geometry());
    layingOut_ = true;
    pictureInArea_ = layout.pictureInArea;
    horizontalScrollBar()->setRange(0, layout.area.width() - layout.viewport.width());
    horizontalScrollBar()->setPageStep(layout.viewport.width());
    verticalScrollBar()->setRange(0, layout.area.height() - layout.viewport.height());
    verticalScrollBar()->setPageStep(layout.viewport.height());
    horizontalScrollBar()->setValue(layout.scroll.x());
    verticalScrollBar()->setValue(layout.scroll.y());
    layingOut_ = false;
    laidOutFor_ = maximumViewportSize();
    placePicture();
}

void PictureView::placePicture()
{
    picture_->move(pictureInArea_ - QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

void PictureView::scrollContentsBy(int, int)
{
    if (layingOut_)
        return;
    placePicture();
    // The range follows the view: what a dragged picture left empty drops out once the view moves
    // off it. Not under a held thumb, whose range must stay as it is until it is let go.
    if (!horizontalScrollBar()->isSliderDown() && !verticalScrollBar()->isSliderDown())
        layOut();
}

void PictureView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The bars coming and going resize the viewport too; only another outer size asks for new bars.
    if (layingOut_ || maximumViewportSize() == laidOutFor_)
        return;
    layOut();
    emit viewResized();
}

void PictureView::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() != 0)
        emit wheelStep(event->angleDelta().y() < 0);
    event->accept();
}

bool PictureView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != picture_)
        return QAbstractScrollArea::eventFilter(watched, event);
    // A press of any button grabs the picture (closed hand); it follows the cursor while exactly
    // the left button is held without a modifier, without limits; anything else lets it go.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        grabOffset_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - picture_->pos();
        dragging_ = true;
        picture_->setCursor(window_support::screenCursor(window_support::kHandGrabberFist));
        return true;
    case QEvent::MouseMove: {
        if (!dragging_)
            return false;
        const auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() == Qt::LeftButton && move->modifiers() == Qt::NoModifier)
            movePicture(move->globalPosition().toPoint() - grabOffset_);
        else
            dragging_ = false;
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        picture_->setCursor(window_support::screenCursor(window_support::kHandGrabber));
        return true;
    default:
        return false;
    }
}

}  // namespace image_viewer
