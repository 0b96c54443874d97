/*
 * Draws a fixed-size page with two hand pictures, 14 finger slots at set positions and a text
 * label over each slot. placeFingerprintRecords reads one fingerprint type's record list and puts
 * each record in the slot named by its FGP1 code, with a label and a size. Records whose code lies
 * outside 1 to 14 still count toward the total that tooManyFingerRecordsMessage checks. Each
 * FingerSlot emits press, click and menu signals that HandsView connects to its own handlers.
 * clearSlots reuses the placement path with type 0, which gives labels only.
 */
#include "main_window/hands_view.h"

#include "window_support/picture_box.h"

#include "record_library/images/folder_export.h"
#include "record_library/model/code_tables.h"
#include "record_library/model/library_state.h"
#include "record_library/model/parser.h"
#include "record_library/model/records.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>


// Resources of a static library are registered by hand, outside any namespace.
static void initHandsPicturesResource()
{
    Q_INIT_RESOURCE(hands_pictures);
}

namespace main_window {

namespace {

// Top left corners of slots 1 to 14: the rolled fingers over the fingertips of the hand pictures,
// the plain thumbs and four-finger slaps lower, over the palms.
constexpr std::array<QPoint, kFingerSlotCount + 1> kSlotPositions{{
    {0, 0},
    {384, 160}, {408, 24}, {512, 0}, {616, 32}, {664, 136},  // right thumb .. little finger
    {280, 160}, {256, 24}, {152, 0}, {48, 32}, {0, 136},     // left thumb .. little finger
    {384, 264}, {280, 264},                                  // plain right, left thumb
    {528, 232}, {136, 232},                                  // plain right, left four fingers
}};
// Labels sit 10 pixels right of and below their slot's corner.
constexpr QPoint kLabelOffset{10, 10};
constexpr QPoint kLeftHandPosition{56, 64};
constexpr QPoint kRightHandPosition{408, 64};
// Each hand picture is shown in this box, aligned to its top left.
constexpr QSize kHandBoxSize{305, 385};
// As wide as the page and as high as the hand pictures: every slot and label lies within.
constexpr QSize kViewSize{784, 449};

QString fingerName(QByteArrayView code)
{
    // The code text is looked up in the finger position table, and the name is read as Latin-1.
    const std::string_view name = record_library::fingerPositionName(std::string_view(code.data(), code.size()));
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString impressionName(QByteArrayView code)
{
    const std::string_view name = record_library::impressionTypeName(std::string_view(code.data(), code.size()));
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

double numberOr(const QByteArray& text, double fallback)
{
    // Text that is not a number gives the fallback; an empty HLL gives 0.0.
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : fallback;
}

const char* recordListName(int recordType)
{
    // These list names appear only in the too-many message; any other type gives an empty name.
    switch (recordType) {
    case 3: return "list_type3_low_resolution_grayscale_fingerprint_image";
    case 4: return "list_type4_high_resolution_grayscale_fingerprint_image";
    case 5: return "list_type5_low_resolution_binary_fingerprint_image";
    case 6: return "list_type6_high_resolution_binary_fingerprint_image";
    default: return "";
    }
}

QImage hostPicture(const char* path)
{
    // The resource is registered once, by a static local's first initialization, before the first
    // ":/" path is read.
    static const bool registered = (initHandsPicturesResource(), true);
    (void)registered;
    return QImage(QString::fromLatin1(path));
}

}  // namespace

QPoint fingerSlotPosition(int slot)
{
    // A slot outside 1 to 14 is placed at (0, 0).
    return slot >= 1 && slot <= kFingerSlotCount ? kSlotPositions[static_cast<std::size_t>(slot)] : QPoint();
}

QSize fingerSlotSize(double hll, double vll)
{
    return window_support::sizeWithLongSide(hll, vll, kFingerSlotSide);
}

std::array<int, kFingerSlotCount + 1> HandsPlacement::fingerPositionRecords() const
{
    std::array<int, kFingerSlotCount + 1> table{};
    // Slot 0 has no finger and is always -1; the other entries copy each slot's record index.
    for (std::size_t slot = 0; slot < table.size(); ++slot)
        table[slot] = slot == 0 ? -1 : contents[slot].recordIndex;
    return table;
}

HandsPlacement placeFingerprintRecords(int recordType)
{
    HandsPlacement placement;
    // Every slot first gets its finger's name, so an empty slot still says which finger belongs
    // there. A non-fingerprint type, like the 0 of clearSlots, stops here with labels only.
    for (int slot = 1; slot <= kFingerSlotCount; ++slot)
        placement.contents[static_cast<std::size_t>(slot)].label = fingerName(QByteArray::number(slot));
    if (!record_library::isFingerprintType(recordType))
        return placement;
    placement.recordCount = record_library::recordListCount(recordType);
    for (int index = 0; index < placement.recordCount; ++index) {
        const auto* record =
            static_cast<const record_library::FingerprintImageRecord*>(record_library::recordAt(recordType, index));
        // An FGP1 that is not a number gives 0 and is skipped, as is "15"; both still count in
        // recordCount.
        const int slot = record_library::integerOr(record->fgp1, 0);
        if (slot < 1 || slot > kFingerSlotCount)
            continue;
        // When two records name the same finger, the later index overwrites the earlier one in the
        // slot.
        FingerSlotContent& content = placement.contents[static_cast<std::size_t>(slot)];
        content.recordIndex = index;
        content.cutOff = record_library::cutOffRecordMessage(*record).has_value();
        // A cut-off record fills the whole square; the others are sized from HLL and VLL, taken as
        // 0 when not numeric.
        content.size = content.cutOff ? QSize(kFingerSlotSide, kFingerSlotSide)
                                      : fingerSlotSize(numberOr(record->hll, 0.0), numberOr(record->vll, 0.0));
        // The label has three lines: the finger's name, the impression type's name and, for
        // example, "500x500" from HLL and VLL.
        content.label = fingerName(record->fgp1) + QLatin1Char('\n') + impressionName(record->imp) + QLatin1Char('\n')
                        + QString::fromLatin1(record->hll) + QLatin1Char('x') + QString::fromLatin1(record->vll);
    }
    return placement;
}

QString tooManyFingerRecordsMessage(int recordType, int recordCount)
{
    // 14 or fewer records give an empty string, which callers take as nothing to report; 16
    // records of type 4 give "...type4...Count = 16".
    if (recordCount <= kFingerSlotCount)
        return {};
    return QStringLiteral("Error: %1.Count = %2").arg(QLatin1String(recordListName(recordType))).arg(recordCount);
}

// --- FingerSlot ----------------------------------------------------------------------------------

FingerSlot::FingerSlot(int recordType, int slot, QWidget* parent) : QWidget(parent), recordType_(recordType), slot_(slot)
{
    // Names follow the pattern "Type4Image2" for type 4, slot 2.
    setObjectName(QStringLiteral("Type%1Image%2").arg(recordType).arg(slot));
    setCursor(Qt::PointingHandCursor);
    // Focus lets the keyboard's menu key reach the slot.
    setFocusPolicy(Qt::ClickFocus);
    // A slot starts as a full square until setPicture gives it the size of its picture.
    setFixedSize(kFingerSlotSide, kFingerSlotSide);
}

void FingerSlot::setPicture(const QImage& bitmap, const QSize& box)
{
    bitmap_ = bitmap;
    // The picture is scaled once here and not on each paint; a null picture or an empty box leaves
    // nothing painted.
    scaled_ = bitmap.isNull() || box.isEmpty() ? QImage()
                                               : bitmap.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    setFixedSize(box);
    update();
}

void FingerSlot::paintEvent(QPaintEvent*)
{
    if (scaled_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), scaled_);
}

void FingerSlot::mousePressEvent(QMouseEvent* event)
{
    // pressed is sent for any button, so a right click selects the slot before its menu opens.
    emit pressed(slot_);
    QWidget::mousePressEvent(event);
}

void FingerSlot::mouseReleaseEvent(QMouseEvent* event)
{
    // clicked is sent only when the left button is released inside the slot, so dragging off the
    // slot cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(slot_);
    QWidget::mouseReleaseEvent(event);
}

void FingerSlot::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepting the event keeps the request from going on to the parent.
    emit popupRequested(slot_, event->globalPos());
    event->accept();
}

// --- HandsView -----------------------------------------------------------------------------------

HandsView::HandsView(int recordType, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Type%1HandsView").arg(recordType));
    setFixedSize(kViewSize);

    auto makeHand = [this, recordType](const char* role, const char* path, QPoint position) {
        auto* hand = new QLabel(this);
        hand->setObjectName(QStringLiteral("Type%1%2").arg(recordType).arg(QLatin1String(role)));
        hand->setPixmap(QPixmap::fromImage(hostPicture(path)));
        hand->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        hand->setGeometry(QRect(position, kHandBoxSize));
        return hand;
    };
    // The left hand sits at (56, 64) and the right hand at (408, 64), both inside the fixed view
    // size.
    leftHand_ = makeHand("LeftHandImage", ":/hands/left_hand.png", kLeftHandPosition);
    rightHand_ = makeHand("RightHandImage", ":/hands/right_hand.png", kRightHandPosition);

    // The slots are created after the hands and before the labels, so later siblings stack above
    // earlier ones: slots over the hands, labels over the slots.
    for (int slot = 1; slot <= kFingerSlotCount; ++slot) {
        auto* fingerSlotWidget = new FingerSlot(recordType, slot, this);
        fingerSlotWidget->move(fingerSlotPosition(slot));
        connect(fingerSlotWidget, &FingerSlot::pressed, this, &HandsView::slotPressed);
        connect(fingerSlotWidget, &FingerSlot::clicked, this, &HandsView::slotClicked);
        connect(fingerSlotWidget, &FingerSlot::popupRequested, this, &HandsView::slotPopupRequested);
        slots_[static_cast<std::size_t>(slot)] = fingerSlotWidget;
    }
    for (int slot = 1; slot <= kFingerSlotCount; ++slot) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Type%1Label%2").arg(recordType).arg(slot));
        // Readable over a print: dark text on a pale, half-transparent ground; clicks pass through.
        label->setStyleSheet(QStringLiteral("QLabel { color: black; background: rgba(255, 255, 255, 200); padding: 1px; }"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Labels follow the same slot positions, shifted by kLabelOffset.
        label->move(fingerSlotPosition(slot) + kLabelOffset);
        labels_[static_cast<std::size_t>(slot)] = label;
    }
}

void HandsView::setLabelsShown(bool shown)
{
    for (int slot = 1; slot <= kFingerSlotCount; ++slot)
        fingerLabel(slot)->setVisible(shown);
}

void HandsView::setLabelText(int slot, const QString& text)
{
    QLabel* label = fingerLabel(slot);
    label->setText(text);
    // adjustSize fits the label to its multi-line text, which changes with each placement.
    label->adjustSize();
}

void HandsView::clearSlots(const QImage& emptyBitmap)
{
    // Type 0 yields only the position labels and no records, so every slot gets the empty bitmap;
    // the image lambda just returns a null image.
    showPlacement(placeFingerprintRecords(0), emptyBitmap, QImage(), [](int) { return QImage(); });
}

}  // namespace main_window
