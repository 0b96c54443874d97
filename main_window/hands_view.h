#pragma once
// The hands view of a fingerprint page (Types 3 to 6): two hand pictures and fourteen finger
// slots, each showing the record whose first finger position (FGP1) is the slot's number, with a
// label naming the finger, the impression type and the size.
//
// The placement is a plain function over the type's record list; the widgets only show it. One
// slot class serves all 56 slots of the four pages: it knows its page's type and its number K and
// says which slot was pressed, clicked or asked for its menu.

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>

class QLabel;

namespace main_window {

inline constexpr int kFingerSlotCount = 14;
inline constexpr int kFingerSlotSide = 100;

// Top left corner of slot K (1 to 14) on the page; its label stands 10 pixels further right and down.
QPoint fingerSlotPosition(int slot);
// The box a print of hll x vll pixels is shown in: 100 on the long side, the other rounded to the
// nearest integer with halves to the even neighbour (800 x 750 gives 100 x 94). A vll of 0 gives
// 100 x 100.
QSize fingerSlotSize(double hll, double vll);

// What one slot shows.
struct FingerSlotContent {
    int recordIndex = -1;  // index in the type's record list; -1: the Empty placeholder
    // The end of the file cuts the record off: the slot shows the cut-off mark, at 100 x 100.
    bool cutOff = false;
    QSize size{kFingerSlotSide, kFingerSlotSide};
    QString label;         // the finger's name; for a record also its impression type and size
};

// The layout of a type's records on the hands view. Entry 0 is never used.
struct HandsPlacement {
    std::array<FingerSlotContent, kFingerSlotCount + 1> contents;
    int recordCount = 0;
    // The slot-to-record table the page handlers read: entry K is the record index of slot K.
    std::array<int, kFingerSlotCount + 1> fingerPositionRecords() const;
};

// Places the records of a fingerprint type by their first finger position, in list order, so a
// later record with the same position takes the slot. Records whose position is not 1 to 14 get
// no slot (they stay in the IDC view). A record the end of the file cuts off keeps its slot and
// label but is marked as cut off.
HandsPlacement placeFingerprintRecords(int recordType);
// The message for a type with more than 14 records, or empty.
QString tooManyFingerRecordsMessage(int recordType, int recordCount);

// One finger slot: the picture stretched into its box, the hand-point cursor.
class FingerSlot : public QWidget {
    Q_OBJECT
public:
    FingerSlot(int recordType, int slot, QWidget* parent = nullptr);

    int recordType() const { return recordType_; }
    int slot() const { return slot_; }
    void setPicture(const QImage& bitmap, const QSize& box);
    const QImage& picture() const { return bitmap_; }

signals:
    // Any mouse button went down on the slot (before a click and before its menu).
    void pressed(int slot);
    void clicked(int slot);
    // The slot's menu was asked for, by the right button or by the keyboard's menu key.
    void popupRequested(int slot, const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int recordType_;
    int slot_;
    QImage bitmap_;
    QImage scaled_;
};

// The two hand pictures, the slots and their labels of one fingerprint page, drawn in that order
// so each label lies over its slot's top left corner.
class HandsView : public QWidget {
    Q_OBJECT
public:
    explicit HandsView(int recordType, QWidget* parent = nullptr);

    FingerSlot* fingerSlot(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }
    QLabel* fingerLabel(int slot) const { return labels_[static_cast<std::size_t>(slot)]; }
    QLabel* leftHand() const { return leftHand_; }
    QLabel* rightHand() const { return rightHand_; }

    // Mode 1 shows the labels, mode 0 hides them.
    void setLabelsShown(bool shown);
    // Every slot shows the placeholder at 100 x 100 under its bare finger name.
    void clearSlots(const QImage& emptyBitmap);
    // Shows a placement; `bitmapOf` gives the decoded picture of a record index.
    template <typename BitmapOf>
    void showPlacement(const HandsPlacement& placement, const QImage& emptyBitmap, const QImage& cutOffBitmap,
                       BitmapOf bitmapOf)
    {
        for (int slot = 1; slot <= kFingerSlotCount; ++slot) {
            const FingerSlotContent& content = placement.contents[static_cast<std::size_t>(slot)];
            const QImage& picture = content.recordIndex < 0 ? emptyBitmap
                                    : content.cutOff      ? cutOffBitmap
                                                          : bitmapOf(content.recordIndex);
            fingerSlot(slot)->setPicture(picture, content.size);
            setLabelText(slot, content.label);
        }
    }

signals:
    void slotPressed(int slot);
    void slotClicked(int slot);
    void slotPopupRequested(int slot, const QPoint& globalPosition);

private:
    void setLabelText(int slot, const QString& text);

    std::array<FingerSlot*, kFingerSlotCount + 1> slots_{};
    std::array<QLabel*, kFingerSlotCount + 1> labels_{};
    QLabel* leftHand_ = nullptr;
    QLabel* rightHand_ = nullptr;
};

}  // namespace main_window
