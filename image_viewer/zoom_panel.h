#pragma once
// The floating zoom panel ("ZoomPanel"): folder stepping and zoom buttons and, unfolded, the zoom
// factor on a track bar and in an edit. The panel owns its mouse (it is dragged within its parent)
// and its edit (digits and one separator; a factor outside 1.0 to 2.0 is refused with a message);
// what its buttons do is the window's, told through the signals.

#include <QFrame>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

namespace window_support {
class MessageBoxes;
}

namespace image_viewer {

class ZoomPanel : public QFrame {
    Q_OBJECT
public:
    // `messages` carries the out-of-range notices; the panel starts folded.
    ZoomPanel(window_support::MessageBoxes& messages, QWidget* parent);

    double zoomFactor() const { return zoomFactor_; }
    // Folds or unfolds the factor controls.
    void MoreLessCornerButtonClick();
    // Moves the panel back inside its parent, as after its parent shrank.
    void keepInside();

    QLineEdit* ZoomEdit() const { return zoomEdit_; }
    QSlider* ZoomTrackBar() const { return zoomTrackBar_; }

signals:
    void previousImage();
    void nextImage();
    void fitView();
    void zoomIn();
    void zoomOut();
    void originalSize();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The zoom edit's keys, focus in and focus out.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ZoomTrackBarChange(int position);
    void ZoomEditChange();
    void ZoomEditEnter();
    void ZoomEditExit();
    bool zoomEditKeyRefused(const QKeyEvent& event) const;

    window_support::MessageBoxes& messages_;
    double zoomFactor_;
    double zoomEditSavedValue_ = 0.0;
    bool expanded_ = false;
    QPoint pressPosition_;
    bool dragging_ = false;
    QToolButton* moreLessButton_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QSlider* zoomTrackBar_ = nullptr;
    QLineEdit* zoomEdit_ = nullptr;
};

}  // namespace image_viewer
