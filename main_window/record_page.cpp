#include "main_window/record_page.h"

#include "main_window/hands_view.h"
#include "record_library/model/record_types.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableView>

#include <algorithm>

namespace main_window {

namespace {

QString typeName(int recordType, const char* role) { return QStringLiteral("Type%1%2").arg(recordType).arg(QLatin1String(role)); }

const record_library::RecordTypeFacts& factsOf(int recordType)
{
    static const record_library::RecordTypeFacts none;
    const record_library::RecordTypeFacts* facts = record_library::recordTypeFacts(recordType);
    return facts ? *facts : none;
}

using record_library::isFingerprintType;

// On a fingerprint page the IDC view's controls keep their room while hidden, so the view-mode
// combo below them stays in one place whichever view shows.
void keepRoomWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// Room between the hands and the view-mode combo under them.
constexpr int kHandsComboGap = 4;

// The page picture's box on a fingerprint page: as high as the tallest picture where the window
// has the room, so that the combo under it never moves; lower on a small screen, where the picture
// scrolls rather than holding the window taller than the screen.
class FingerprintPictureBox : public QScrollArea {
public:
    explicit FingerprintPictureBox(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setMaximumHeight(kTallest);
    }
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), kTallest}; }
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), kLeast}; }

private:
    static constexpr int kTallest = 258;
    static constexpr int kLeast = 64;
};

}  // namespace

QString RecordPage::captionOf(int recordType) { return QString::fromLatin1(factsOf(recordType).caption); }

RecordPage::RecordPage(int recordType, QWidget* parent) : QWidget(parent), recordType_(recordType)
{
    setObjectName(QStringLiteral("TabSheet%1").arg(recordType));

    fieldModel_ = new GridModel(this);
    fieldGrid_ = makeGrid(typeName(recordType, "StringGrid"), fieldModel_);
    fieldGrid_->installEventFilter(this);
    // The Value column, not the last one, takes the room the window gives the grid.
    fieldGrid_->horizontalHeader()->setStretchLastSection(false);
    fieldGrid_->viewport()->installEventFilter(this);
    connect(fieldGrid_, &QTableView::clicked, this, &RecordPage::fieldGridClicked);
    connect(fieldGrid_, &QTableView::doubleClicked, this, &RecordPage::fieldGridClicked);

    if (recordType != 2) {
        // Kept hidden: dates are edited in the insert-text dialog.
        datePicker_ = new QDateEdit(this);
        datePicker_->setObjectName(typeName(recordType, "DateTimePicker"));
        datePicker_->hide();
    }

    if (recordType == 1) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(fieldGrid_);
        return;
    }

    auto* left = new QVBoxLayout;
    left->addWidget(fieldGrid_, 1);
    if (recordType == 9) {
        minutiaeModel_ = new GridModel(this);
        minutiaeGrid_ = makeGrid(QStringLiteral("Type9MinutiaStringGrid"), minutiaeModel_);
        minutiaeGrid_->setFixedHeight(260);
        minutiaeGrid_->hide();
        left->addWidget(minutiaeGrid_);
    }

    auto* right = new QVBoxLayout;
    idcLabel_ = new QLabel(QStringLiteral("Image designation character"), this);
    idcLabel_->setObjectName(typeName(recordType, "IDCLabel"));
    right->addWidget(idcLabel_);
    if (factsOf(recordType).page_has_list) {
        listBox_ = new QListWidget(this);
        listBox_->setObjectName(typeName(recordType, "ListBox"));
        // 183 pixels high, less only where the window is too low for it (a 480-pixel screen).
        listBox_->setMaximumHeight(183);
        listBox_->setMinimumHeight(80);
        connect(listBox_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0)
                emit recordSelected(row);
        });
        right->addWidget(listBox_);
    }
    if (factsOf(recordType).page_has_picture) {
        picture_ = new RecordPicture(this);
        picture_->setObjectName(typeName(recordType, "Image"));
        connect(picture_, &RecordPicture::clicked, this, &RecordPage::pictureClicked);
        right->addSpacing(6);
        if (isFingerprintType(recordType)) {
            pictureBox_ = new FingerprintPictureBox(this);
            pictureBox_->setWidget(picture_);
            right->addWidget(pictureBox_);
        } else {
            right->addWidget(picture_, 0, Qt::AlignLeft | Qt::AlignTop);
        }
    }
    // Type 2 chooses its field names, the fingerprint pages their view.
    if (recordType == 2 || isFingerprintType(recordType)) {
        comboBox_ = new QComboBox(this);
        comboBox_->setObjectName(typeName(recordType, "ComboBox"));
        connect(comboBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0)
                emit comboChanged(index);
        });
        right->addSpacing(12);
        right->addWidget(comboBox_);
    }
    right->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    if (isFingerprintType(recordType)) {
        for (QWidget* widget : {static_cast<QWidget*>(idcLabel_), static_cast<QWidget*>(listBox_),
                                static_cast<QWidget*>(fieldGrid_), static_cast<QWidget*>(pictureBox_)})
            keepRoomWhenHidden(widget);
        // Over the page, outside the layout, in a box that scrolls when the page is smaller than
        // the hands and ends above the combo, so that nothing lies over a slot.
        handsArea_ = new QScrollArea(this);
        handsArea_->setObjectName(typeName(recordType, "HandsScrollBox"));
        handsArea_->setFrameShape(QFrame::NoFrame);
        handsView_ = new HandsView(recordType);
        handsArea_->setWidget(handsView_);
        comboBox_->installEventFilter(this);
        placeHandsArea();
        setViewMode(1);
    }
}

void RecordPage::setViewMode(int mode)
{
    if (!handsView_)
        return;
    const bool idcView = mode == 2;
    idcLabel_->setVisible(idcView);
    listBox_->setVisible(idcView);
    fieldGrid_->setVisible(idcView);
    pictureBox_->setVisible(idcView);
    handsArea_->setVisible(!idcView);
    handsView_->setVisible(!idcView);
    handsView_->setLabelsShown(mode == 1);
}

QTableView* RecordPage::makeGrid(const QString& name, GridModel* model)
{
    auto* view = new QTableView(this);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // Fixed row heights keep a 16384-row grid cheap to lay out.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return view;
}

void RecordPage::applyColumnWidths(QTableView* view, const GridModel* model)
{
    const std::vector<int> widths = model->columnWidths();
    for (int column = 0; column < static_cast<int>(widths.size()); ++column)
        if (widths[column] > 0)
            view->setColumnWidth(column, widths[column]);
}

void RecordPage::rememberFieldWidths()
{
    if (fieldModel_->columnCount() == 0)
        return;
    fieldWidths_.clear();
    for (int column = 0; column < fieldModel_->columnCount(); ++column)
        fieldWidths_.push_back(fieldGrid_->columnWidth(column));
}

// A new grid (another record, another Type-2 naming scheme) keeps the widths the grid had; the
// grid's own widths are the start.
void RecordPage::restoreFieldWidths()
{
    if (static_cast<int>(fieldWidths_.size()) == fieldModel_->columnCount()) {
        for (int column = 0; column < static_cast<int>(fieldWidths_.size()); ++column)
            fieldGrid_->setColumnWidth(column, fieldWidths_[column]);
    } else {
        applyColumnWidths(fieldGrid_, fieldModel_);
    }
    fitValueColumn(false);
}

void RecordPage::fitValueColumn(bool resized)
{
    constexpr int value = record_library::FieldGrid::kValueColumn;
    const std::vector<int> start = fieldModel_->columnWidths();
    if (fieldModel_->columnCount() <= value || static_cast<int>(start.size()) <= value)
        return;
    int others = 0;
    for (int column = 0; column < fieldModel_->columnCount(); ++column)
        if (column != value)
            others += fieldGrid_->columnWidth(column);
    // Growing and shrinking the window moves the Value column's edge, never below its start
    // width; a new grid only widens it.
    const int floor = resized ? start[value] : fieldGrid_->columnWidth(value);
    fieldGrid_->setColumnWidth(value, filledValueWidth(fieldGrid_->viewport()->width(), others, floor));
}

void RecordPage::clear()
{
    rememberFieldWidths();
    if (listBox_) {
        const QSignalBlocker blocker(listBox_);
        listBox_->clear();
    }
    fieldModel_->clear();
    if (picture_)
        picture_->clearPicture(QSize(0, 0));
    if (minutiaeModel_) {
        minutiaeModel_->clear();
        minutiaeGrid_->hide();
    }
}

void RecordPage::setIdcs(const QStringList& idcs)
{
    if (!listBox_)
        return;
    const QSignalBlocker blocker(listBox_);
    listBox_->clear();
    listBox_->addItems(idcs);
    if (!idcs.isEmpty())
        listBox_->setCurrentRow(0);
}

int RecordPage::selectedIndex() const { return listBox_ ? listBox_->currentRow() : -1; }

QString RecordPage::selectedIdcText() const
{
    const auto* item = listBox_ ? listBox_->currentItem() : nullptr;
    return item ? item->text() : QString();
}

void RecordPage::selectIndex(int index)
{
    if (!listBox_)
        return;
    const QSignalBlocker blocker(listBox_);
    listBox_->setCurrentRow(index);
}

void RecordPage::showFieldGrid(const record_library::FieldGrid& grid)
{
    rememberFieldWidths();
    fieldModel_->showFieldGrid(grid);
    restoreFieldWidths();
}

void RecordPage::showFieldGrid(const record_library::FieldGrid& record, const record_library::FieldGrid& names)
{
    rememberFieldWidths();
    fieldModel_->showFieldGrid(record, names);
    restoreFieldWidths();
}

void RecordPage::showMinutiaeGrid(const record_library::MinutiaeGrid* grid)
{
    if (!minutiaeModel_)
        return;
    if (!grid) {
        minutiaeModel_->clear();
        minutiaeGrid_->hide();
        return;
    }
    minutiaeModel_->showMinutiaeGrid(*grid);
    applyColumnWidths(minutiaeGrid_, minutiaeModel_);
    minutiaeGrid_->show();
}

void RecordPage::setComboItems(const QStringList& items)
{
    if (!comboBox_)
        return;
    const QSignalBlocker blocker(comboBox_);
    comboBox_->clear();
    comboBox_->addItems(items);
}

void RecordPage::setComboIndex(int index)
{
    if (!comboBox_)
        return;
    const QSignalBlocker blocker(comboBox_);
    comboBox_->setCurrentIndex(index);
}

int RecordPage::currentFieldNumber() const
{
    const QModelIndex current = fieldGrid_->currentIndex();
    return current.isValid() ? fieldOfViewRow(current.row()) : 0;
}

void RecordPage::setCurrentField(int fieldNumber)
{
    fieldGrid_->setCurrentIndex(fieldModel_->index(viewRowOfField(fieldNumber), 0));
}

int filledValueWidth(int viewportWidth, int otherColumnsWidth, int floorWidth)
{
    return std::max(floorWidth, viewportWidth - otherColumnsWidth);
}

void RecordPage::placeHandsArea()
{
    if (handsArea_)
        handsArea_->setGeometry(0, 0, width(), std::max(0, comboBox_->geometry().top() - kHandsComboGap));
}

void RecordPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHandsArea();
}

bool RecordPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == comboBox_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeHandsArea();
    if (watched == fieldGrid_->viewport() && event->type() == QEvent::Resize)
        fitValueColumn(true);
    // The grid is never edited in place: a character key opens the field's editor instead.
    if (watched == fieldGrid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) {
            emit fieldGridClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace main_window
