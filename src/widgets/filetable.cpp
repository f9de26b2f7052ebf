#include "widgets/filetable.h"
#include "app/translate.h"

#include "ui/metrics.h"
#include "ui/style.h"
#include "widgets/tableprogressoverlay.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QScrollBar>

FileTable::FileTable(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent), m_overlay(nullptr)
{
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Tab goes on to the next control; the arrows move between rows.
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAccessibleName(Velmora::tr("文件列表"));
    setShowGrid(false);
    verticalHeader()->setVisible(false);

    QHeaderView *header = horizontalHeader();
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setFixedHeight(tableRowSize().height());

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);

    setFont(textFont);
    // Like the header below, the scroll bar was styled before this was a FileTable.
    style::markCompact(verticalScrollBar());
    style::restyle(verticalScrollBar());
    // The table made its header before it was a FileTable: styled then, the header missed
    // the sheet's rules for ours. Style it again now.
    style::restyle(header);

    m_overlay = new TableProgressOverlay(this);
    m_overlay->hide();
}

namespace {
// A row dragged within one list; nothing another program would take.
const char kRowMime[] = "application/x-velmora-row";
} // namespace

namespace {
class ElideDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QHash<int, Qt::TextElideMode> modes;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = modes.value(index.column(), Qt::ElideMiddle);
    }
};
} // namespace

void FileTable::setColumnElide(int column, Qt::TextElideMode mode)
{
    auto *delegate = dynamic_cast<ElideDelegate *>(itemDelegate());
    if (!delegate) {
        delegate = new ElideDelegate(this);
        setItemDelegate(delegate);
    }
    delegate->modes.insert(column, mode);
    viewport()->update();
}

void FileTable::setRowsMovable(bool movable)
{
    m_movable = movable;
    // Files dragged in from outside still go past the list to the page, which takes them.
    setAcceptDrops(movable);
    viewport()->setAcceptDrops(movable);
}

void FileTable::mousePressEvent(QMouseEvent *event)
{
    QTableWidget::mousePressEvent(event);
    const QModelIndex index = indexAt(event->pos());
    m_pressedRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    m_pressedAt = event->pos();
}

void FileTable::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_movable || m_pressedRow < 0 || !(event->buttons() & Qt::LeftButton)
        || (event->pos() - m_pressedAt).manhattanLength() < QApplication::startDragDistance()) {
        QTableWidget::mouseMoveEvent(event);
        return;
    }
    const int row = m_pressedRow;
    m_pressedRow = -1;
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kRowMime), QByteArray::number(row));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // The row as it looks, under the pointer.
    const QRect rowRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    const QPixmap picture = viewport()->grab(rowRect);
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(m_pressedAt.x(), m_pressedAt.y() - rowRect.y()));
    drag->exec(Qt::MoveAction);
}

int FileTable::gapAt(const QPoint &pos) const
{
    const int row = rowAt(pos.y());
    if (row < 0)
        return pos.y() < 0 ? 0 : rowCount();
    // The upper half of a row means before it, the lower half after it.
    return pos.y() < rowViewportPosition(row) + rowHeight(row) / 2 ? row : row + 1;
}

void FileTable::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() == this && event->mimeData()->hasFormat(QLatin1String(kRowMime)))
        event->acceptProposedAction();
    else
        event->ignore(); // the page's: files from elsewhere
}

void FileTable::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() != this || !event->mimeData()->hasFormat(QLatin1String(kRowMime))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Near the top or the bottom the list scrolls, to rows not in sight.
    const int edge = qMax(8, rowHeight(0) / 2);
    if (event->pos().y() < edge || event->pos().y() > viewport()->height() - edge)
        startAutoScroll();
    const int gap = gapAt(event->pos());
    if (gap != m_gap) {
        m_gap = gap;
        viewport()->update();
    }
}

void FileTable::dragLeaveEvent(QDragLeaveEvent *)
{
    m_gap = -1;
    viewport()->update();
}

void FileTable::dropEvent(QDropEvent *event)
{
    if (event->source() != this || !event->mimeData()->hasFormat(QLatin1String(kRowMime))) {
        event->ignore();
        return;
    }
    const int from = event->mimeData()->data(QLatin1String(kRowMime)).toInt();
    const int to = gapAt(event->pos());
    m_gap = -1;
    viewport()->update();
    event->acceptProposedAction();
    emit rowDragged(from, to);
}

void FileTable::paintEvent(QPaintEvent *event)
{
    QTableWidget::paintEvent(event);
    if (m_gap < 0)
        return;
    // Where the row will land: a line between the rows.
    const int y = m_gap < rowCount() ? rowViewportPosition(m_gap)
                                     : (rowCount() > 0 ? rowViewportPosition(rowCount() - 1) + rowHeight(rowCount() - 1) : 0);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, qMax(1, y), viewport()->width(), qMax(1, y));
}

void FileTable::setHeaderLabels(const QStringList &labels)
{
    setHorizontalHeaderLabels(labels);
    // Carried by each caption: the style sheet gives the header view itself the
    // application's font whenever it styles it, whatever font was set on it.
    for (int column = 0; column < labels.size(); ++column) {
        if (QTableWidgetItem *item = horizontalHeaderItem(column))
            item->setFont(textFont);
    }
}

void FileTable::fitProgressOverlay()
{
    m_overlay->setGeometry(rect());
}

void FileTable::resetProgressOverlay()
{
    m_overlay->reset();
}

void FileTable::showProgressOverlay()
{
    fitProgressOverlay();
    m_overlay->show();
    m_overlay->raise();
}

void FileTable::setProgressPercent(double percent)
{
    m_overlay->setPercent(percent);
}

void FileTable::endProgress(const QString &path)
{
    m_overlay->done(path);
}
