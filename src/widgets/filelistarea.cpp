/*
 * Builds and runs a list area: a drop zone, a five-column file table and a capacity bar stacked in
 * one column, with the caller's settings widget to their right. The drop zone and the table take
 * turns being shown. Each row's facts (path, exclusion, own-result flag, duration, disc name, disc
 * mark, companion files) are stored as extra data roles on its column-0 item, apart from the
 * playing-time flag on column 2. The status label and the action buttons sit in cell widgets in
 * columns 3 and 4. Buttons find their row from where they sit (rowOf), so keyboard shortcuts, drag
 * moves and removals all work through the same buttons or through moveRow. Disc rows have a disc
 * name and no path and are kept together at the top.
 */
#include "widgets/filelistarea.h"
#include "ui/icons.h"

#include "jobs/capacity.h"
#include "app/translate.h"

#include "ui/metrics.h"
#include "ui/style.h"
#include "widgets/capacitybar.h"
#include "widgets/droparea.h"
#include "widgets/filetable.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// Row facts kept on the number cell, beside the path.
constexpr int ExcludedRole = PathRole + 1;
// Each role is a fixed offset past PathRole, so none collides with the path. Except for
// PlayingTimeRole, they are read only from the column-0 item.
constexpr int OwnResultRole = PathRole + 2;
constexpr int DurationRole = PathRole + 3;
constexpr int DiscNameRole = PathRole + 4;
constexpr int DiscMarkRole = PathRole + 5;
constexpr int CompanionsRole = PathRole + 6;
constexpr int PlayingTimeRole = PathRole + 7; // on the third cell: it shows the playing time
} // namespace

FileListArea::FileListArea(const QStringList &headers, QWidget *settingsColumn, QWidget *parent)
    : QWidget(parent), m_table(nullptr), m_settings(settingsColumn), m_dropZone(nullptr), m_capacity(nullptr)
{
    // Given the table's fixed width, so the column does not change width when the drop zone and
    // the table swap.
    m_dropZone = new DropArea(QString(), this);
    m_dropZone->setFixedWidth(fileTableSize().width());

    // Columns by index throughout this file: 0 number, 1 name, 2 detail, 3 status label, 4 action
    // buttons.
    m_table = new FileTable(0, 5, this);
    m_table->setHeaderLabels(headers);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long name or path keeps its start and its end on one line; the tooltip has it whole.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    // A name cut in its middle reads as another name; a path keeps its folder and its file.
    m_table->setColumnElide(1, Qt::ElideRight);
    m_table->setFixedWidth(fileTableSize().width());
    const QSize widths[] = {numberColumnSize(), nameColumnSize(), detailColumnSize(),
                            resultColumnSize(), actionColumnSize()};
    // The widths follow the column order 0..4. FileTable stretches the last header section, so
    // column 4 takes any width left over.
    for (int column = 0; column < 5; ++column)
        m_table->setColumnWidth(column, widths[column].width());

    // Key presses on the table are handled in eventFilter before the table sees them.
    m_table->installEventFilter(this);
    // Drag-and-drop goes through moveRow, the same path as Ctrl+Up and Ctrl+Down, so both get the
    // disc-row bounds, the renumbering and the rowMoved signal.
    connect(m_table, &FileTable::rowDragged, this, [this](int from, int to) { moveRow(from, to); });
    // Reparented so that this widget owns the caller's settings column and lays it out.
    m_settings->setParent(this);
    m_capacity = new CapacityBar(this);
    m_capacity->setFixedWidth(fileTableSize().width());
    m_capacity->hide();
    auto *listColumn = new QVBoxLayout;
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    // The drop zone and the table both have stretch 1. Only one is visible at a time, so the
    // visible one takes the column's height.
    listColumn->addWidget(m_dropZone, 1);
    listColumn->addWidget(m_table, 1);
    listColumn->addWidget(m_capacity);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(listColumn, 1);
    layout->addWidget(m_settings);
    layout->setContentsMargins(10, 5, 10, 0);
    layout->setSpacing(8);
    // The table starts with no rows, so the drop zone is shown first.
    showDropZone();
}

void FileListArea::widenPathColumn()
{
    // Swaps the two columns' usual widths: the detail column gets the name column's width and the
    // name column gets the detail width.
    m_table->setColumnWidth(1, detailColumnSize().width());
    m_table->setColumnWidth(2, nameColumnSize().width());
}

void FileListArea::showTable()
{
    m_dropZone->hide();
    m_table->show();
}

void FileListArea::showDropZone()
{
    m_table->hide();
    m_dropZone->show();
}

QString FileListArea::bytesText(qint64 bytes)
{
    return capacity::bytesText(bytes);
}

QString FileListArea::sizeText(qint64 bytes)
{
    // Binary megabytes to two decimals: 1572864 bytes / 1024 / 1024 = 1.50, giving "1.50 MB".
    return QString::number(static_cast<double>(bytes) / 1024.0 / 1024.0, 'f', 2)
           + QStringLiteral(" MB");
}

bool FileListArea::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses aimed at the table are handled here; everything else goes on unchanged.
    if (watched != m_table || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *press = static_cast<QKeyEvent *>(event);
    const int key = press->key();
    const int row = m_table->currentRow();
    // The modifiers must equal Control exactly, so Ctrl+Shift+Up falls through to the table.
    // Nothing moves unless setRowsMovable(true) was called.
    if (m_movable && row >= 0 && press->modifiers() == Qt::ControlModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        // moveRow's target means "before the row now at to". Moving row 3 up uses to=2, so it
        // lands at 2. Moving it down uses to=5, before old row 5, which after the row is taken out
        // is index 4.
        if (key == Qt::Key_Up)
            moveRow(row, row - 1);
        else
            moveRow(row, row + 2);
        // The key is consumed even when moveRow refuses (a disc row, or already at an edge), so
        // the table does not also move the current row.
        return true;
    }
    // The action cell is needed to reach a row's buttons; a row without one lets the key through.
    QWidget *cell = row >= 0 ? m_table->cellWidget(row, 4) : nullptr;
    if (!cell)
        return QWidget::eventFilter(watched, event);
    // On a disc row Delete presses the renamed hide button, and on other rows the remove button.
    // Return and Enter press the open-folder button. Any other key matches nothing.
    const char *name = key == Qt::Key_Delete ? (isDiscRow(row) ? "hideButton" : "removeButton")
                       : (key == Qt::Key_Return || key == Qt::Key_Enter) ? "openFolderButton"
                                                                         : nullptr;
    auto *button = name ? cell->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    // A missing or disabled button leaves the key to the table, so Delete does nothing extra where
    // the mouse could not act either.
    if (!button || !button->isEnabled())
        return QWidget::eventFilter(watched, event);
    button->click(); // the same slot as the mouse's, which finds its row by the button
    // After a removal the selection goes to the row now in the removed row's place, or to the new
    // last row. A hidden disc row stays in the table and is simply selected again.
    if (key == Qt::Key_Delete && m_table->rowCount() > 0)
        m_table->setCurrentCell(qMin(row, m_table->rowCount() - 1), 1);
    return true;
}

// The object name is what findChild looks for in eventFilter, addOpenDirButton, addRowButton and
// setDiscMark, so it must be unique within an action cell.
static QPushButton *rowButton(const QString &icon, const QString &name, const QString &tip,
                              QWidget *parent)
{
    auto *button = new QPushButton(ui::icon(icon), QString(), parent);
    // Out of the Tab chain (a long list would be one stop a row): the table's keys do
    // what they do. Named for screen readers.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(tip);
    button->setObjectName(name);
    button->setFixedSize(iconButtonSize());
    // The icon fills half the button, leaving a margin on every side.
    button->setIconSize(iconButtonSize() / 2);
    button->setCursor(Qt::PointingHandCursor);
    // A dynamic property that the style sheet can select on.
    button->setProperty("look", QStringLiteral("plain"));
    button->setToolTip(tip);
    return button;
}

FileListArea::RowButtons FileListArea::appendRow(const QString &path, Detail detail,
                                                 bool withOpenDir)
{
    // Appending is inserting at the end, so the new row's number, rowCount()+1, is correct without
    // renumbering.
    return insertRowAt(m_table->rowCount(), path, detail, withOpenDir);
}

FileListArea::RowButtons FileListArea::insertRowAt(int row, const QString &path, Detail detail, bool withOpenDir)
{
    // The number cell gets row+1, but rows below a mid-list insertion keep their old numbers until
    // renumber runs, as insertDiscRow does.
    m_table->insertRow(row);

    auto *number = new QTableWidgetItem(QString::number(row + 1));
    number->setTextAlignment(Qt::AlignCenter);
    number->setData(PathRole, path);
    // -1 means not probed yet; rowDuration reports it until setRowDuration is called.
    number->setData(DurationRole, qint64(-1));
    m_table->setItem(row, 0, number);

    const QFileInfo info(path);
    auto *name = new QTableWidgetItem(info.fileName());
    name->setToolTip(info.fileName());
    name->setTextAlignment(Qt::AlignCenter);
    m_table->setItem(row, 1, name);

    auto *detailItem = new QTableWidgetItem;
    detailItem->setTextAlignment(Qt::AlignCenter);
    // For FileSize the size is shown directly. For PlayingTime a placeholder is shown until
    // setRowDuration fills it, with the size in the tooltip. Any other value shows the full path.
    if (detail == Detail::FileSize) {
        detailItem->setText(sizeText(info.size()));
    } else if (detail == Detail::PlayingTime) {
        detailItem->setData(PlayingTimeRole, true);
        detailItem->setText(QStringLiteral("…"));
        detailItem->setToolTip(sizeText(info.size()));
    } else {
        detailItem->setText(path);
        detailItem->setToolTip(path);
    }
    m_table->setItem(row, 2, detailItem);
    m_table->setRowHeight(row, tableRowSize().height());

    // statusLabel finds the status label later by its object name, "rowWarning". moveRow moves
    // that same label into a new cell.
    auto *statusCell = new QWidget;
    statusCell->setObjectName(QStringLiteral("progressWidget"));
    auto *statusLayout = new QHBoxLayout(statusCell);
    statusLayout->setSpacing(0);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    auto *status = new QLabel(statusCell);
    status->setObjectName(QStringLiteral("rowWarning"));
    status->setAlignment(Qt::AlignCenter);
    status->setFont(textFont);
    statusLayout->addWidget(status);
    m_table->setCellWidget(row, 3, statusCell);
    // Every row starts neutral with the initial not-started text.
    setRowStatus(row, Velmora::tr("未开始"), Tone::Neutral);

    RowButtons buttons;
    auto *actionCell = new QWidget;
    auto *actionLayout = new QHBoxLayout(actionCell);
    // Stretches on both sides centre the buttons. addOpenDirButton inserts at index 1, just after
    // the leading stretch.
    actionLayout->addStretch(1);
    if (withOpenDir) {
        buttons.openDir = rowButton(QStringLiteral("open_folder_off"),
                                    QStringLiteral("openFolderButton"), Velmora::tr("打开文件夹"),
                                    actionCell);
        actionLayout->addWidget(buttons.openDir);
    }
    buttons.del = rowButton(QStringLiteral("remove_row"), QStringLiteral("removeButton"),
                            Velmora::tr("移除文件"), actionCell);
    actionLayout->addWidget(buttons.del);
    actionLayout->addStretch(1);
    actionLayout->setSpacing(8);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setAlignment(Qt::AlignCenter);
    m_table->setCellWidget(row, 4, actionCell);
    return buttons;
}

// Returns null when the row has no status cell, for example a row index out of range. Every caller
// checks for this.
static QLabel *statusLabel(const FileTable *table, int row)
{
    QWidget *cell = table->cellWidget(row, 3);
    return cell ? cell->findChild<QLabel *>(QStringLiteral("rowWarning")) : nullptr;
}

FileListArea::Tone FileListArea::toneFor(jobs::Status status)
{
    switch (status) {
    case jobs::Status::Succeeded:
        return Tone::Success;
    case jobs::Status::SucceededWithNotes:
        return Tone::Warning;
    case jobs::Status::Failed:
        return Tone::Failure;
    case jobs::Status::Cancelled:
        break;
    }
    return Tone::Neutral;
}

void FileListArea::setRowStatus(int row, const QString &text, Tone tone)
{
    QLabel *label = statusLabel(m_table, row);
    if (!label)
        return;
    label->setText(text);
    // rowTone recovers the tone by reading the label's "tone" property back.
    style::setState(label, "tone", toneName(tone));
}

// Indexed by the Tone enum's value, so the order must stay Neutral, Success, Warning, Failure.
static const char *const kToneNames[] = {"neutral", "done", "notice", "failed"};

QString FileListArea::toneName(Tone tone)
{
    return QLatin1String(kToneNames[int(tone)]);
}

FileListArea::Tone FileListArea::rowTone(int row) const
{
    const QLabel *label = statusLabel(m_table, row);
    const QString name = label ? label->property("tone").toString() : QString();
    // A reverse lookup of the stored name. An unknown name, or a row with no label, gives Neutral.
    for (int tone = 0; tone < 4; ++tone) {
        if (name == QLatin1String(kToneNames[tone]))
            return Tone(tone);
    }
    return Tone::Neutral;
}

void FileListArea::setRowDetail(int row, const QString &text)
{
    // The detail is kept only as the status label's tooltip; rowDetail reads it from there.
    if (QLabel *label = statusLabel(m_table, row))
        label->setToolTip(text);
}

void FileListArea::setAllStatus(const QString &text, Tone tone)
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // Skips rows that keep their own text: excluded, disc and own-result rows. Every row is
        // expected to have its column-0 item, which insertRowAt and moveRow always set.
        if (!isRowExcluded(row) && !isDiscRow(row) && !m_table->item(row, 0)->data(OwnResultRole).toBool())
            setRowStatus(row, text, tone);
    }
}

QString FileListArea::rowStatus(int row) const
{
    QLabel *label = statusLabel(m_table, row);
    return label ? label->text() : QString();
}

QString FileListArea::rowDetail(int row) const
{
    QLabel *label = statusLabel(m_table, row);
    return label ? label->toolTip() : QString();
}

QString FileListArea::rowPath(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, 0);
    return item ? item->data(PathRole).toString() : QString();
}

int FileListArea::rowCount() const
{
    return m_table->rowCount();
}

void FileListArea::setRowExcluded(int row, const QString &reason)
{
    // The flag keeps this row out of setAllStatus, and the reason becomes the status tooltip.
    if (QTableWidgetItem *item = m_table->item(row, 0))
        item->setData(ExcludedRole, true);
    setRowStatus(row, Velmora::tr("无法读取此文件"), Tone::Failure);
    setRowDetail(row, reason);
}

bool FileListArea::isRowExcluded(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, 0);
    return item && item->data(ExcludedRole).toBool();
}

void FileListArea::setRowOwnResult(int row, const QString &text, const QString &detail, Tone tone)
{
    // The flag protects this row's text from the next setAllStatus.
    if (QTableWidgetItem *item = m_table->item(row, 0))
        item->setData(OwnResultRole, true);
    setRowStatus(row, text, tone);
    setRowDetail(row, detail);
}

void FileListArea::clearOwnResults()
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem *item = m_table->item(row, 0);
        // Clears the flag and the tooltip but leaves the status text. The next setAllStatus then
        // overwrites that text.
        if (item->data(OwnResultRole).toBool()) {
            item->setData(OwnResultRole, false);
            setRowDetail(row, QString());
        }
    }
}

QPushButton *FileListArea::addOpenDirButton(int row)
{
    QWidget *cell = m_table->cellWidget(row, 4);
    if (!cell)
        return nullptr;
    // A second call returns the existing button, so callers can call this repeatedly without
    // getting duplicates.
    if (auto *existing = cell->findChild<QPushButton *>(QStringLiteral("openFolderButton")))
        return existing;
    auto *button = rowButton(QStringLiteral("open_folder"), QStringLiteral("openFolderButton"),
                             Velmora::tr("打开文件夹"), cell);
    auto *layout = static_cast<QHBoxLayout *>(cell->layout());
    // Index 1 is right after the leading stretch, so the folder button comes first in the cell.
    layout->insertWidget(1, button);
    return button;
}

QPushButton *FileListArea::addRowButton(int row, const QString &icon, const QString &name, const QString &tip)
{
    QWidget *cell = m_table->cellWidget(row, 4);
    if (!cell)
        return nullptr;
    // Buttons are told apart by object name: asking again for the same name returns the first
    // button.
    if (auto *existing = cell->findChild<QPushButton *>(name))
        return existing;
    auto *button = rowButton(icon, name, tip, cell);
    auto *layout = static_cast<QHBoxLayout *>(cell->layout());
    // Before the delete button, which stays last.
    const int del = layout->indexOf(cell->findChild<QPushButton *>(QStringLiteral("removeButton")));
    // Disc rows have no "removeButton", since it was renamed to "hideButton". In a [stretch, hide,
    // stretch] layout count is 3, so the new button goes to index 2, after the hide button and
    // before the trailing stretch.
    layout->insertWidget(del >= 0 ? del : qMax(0, layout->count() - 1), button);
    return button;
}

void FileListArea::setRowCompanions(int row, const QStringList &paths)
{
    if (QTableWidgetItem *item = m_table->item(row, 0))
        item->setData(CompanionsRole, paths);
}

QStringList FileListArea::rowCompanions(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, 0);
    return item ? item->data(CompanionsRole).toStringList() : QStringList();
}

void FileListArea::setRowDuration(int row, qint64 milliseconds)
{
    if (QTableWidgetItem *item = m_table->item(row, 0))
        item->setData(DurationRole, milliseconds);
    // 0 shows a dash, a positive value a formatted time. The text changes only in cells created
    // for PlayingTime.
    QTableWidgetItem *detail = m_table->item(row, 2);
    // -1 and -2 mean not asked and asked: still unknown.
    if (detail && detail->data(PlayingTimeRole).toBool() && milliseconds >= 0)
        detail->setText(milliseconds > 0 ? playingTimeText(milliseconds) : QStringLiteral("—"));
}

QString FileListArea::playingTimeText(qint64 milliseconds)
{
    // Rounds to the nearest second: 187499 ms becomes 187 s and "3:07"; 3722500 ms becomes 3723 s
    // and "1:02:03".
    const qint64 seconds = (milliseconds + 500) / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Under an hour the minutes are not zero-padded and the seconds are.
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void FileListArea::setRowTitle(int row, const QString &title)
{
    QTableWidgetItem *name = m_table->item(row, 1);
    if (!name)
        return;
    // Disc rows have no path, so for them file is empty and an empty title clears the name.
    const QString file = QFileInfo(rowPath(row)).fileName();
    name->setText(title.isEmpty() ? file : title);
    // A title goes above the file name in the tooltip, so the file's real name stays visible.
    name->setToolTip(title.isEmpty() ? file : title + QLatin1Char('\n') + file);
}

qint64 FileListArea::rowDuration(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, 0);
    return item ? item->data(DurationRole).toLongLong() : -1;
}

int FileListArea::rowOf(QPushButton *button) const
{
    // The button must be a direct child of its action cell, which rowButton and moveRow both keep.
    // Cell widgets sit in the viewport, so pos() is in the same coordinates indexAt expects.
    QWidget *container = button ? button->parentWidget() : nullptr;
    if (!container)
        return -1;
    // The container's position maps to its row even after earlier rows were removed.
    const QModelIndex index = m_table->indexAt(container->pos());
    return index.isValid() ? index.row() : -1;
}

bool FileListArea::removeRowOf(QPushButton *button)
{
    const int row = rowOf(button);
    if (row < 0)
        return false;
    removeRowAt(row);
    return true;
}

void FileListArea::removeRowAt(int row)
{
    // The list stays where the user was: the same scroll, the next row selected in the
    // place of the one taken away (or the one that was selected).
    const int scroll = m_table->verticalScrollBar()->value();
    const int current = m_table->currentRow();
    m_table->removeRow(row);
    if (m_table->rowCount() == 0) {
        showDropZone();
        return;
    }
    renumber();
    // A current row below the removed one moves up by one. A current row that was the removed one
    // keeps its index, clamped to the new last row. Rows above stay, and -1 stays -1. Removing row
    // 2 of 5 while row 4 is current selects row 3.
    const int keep = current > row ? current - 1 : current == row ? qMin(row, m_table->rowCount() - 1) : current;
    if (keep >= 0)
        m_table->setCurrentCell(keep, 1);
    // Clamped because fewer rows can lower the scroll bar's maximum.
    m_table->verticalScrollBar()->setValue(qMin(scroll, m_table->verticalScrollBar()->maximum()));
}

void FileListArea::setRowsMovable(bool movable)
{
    m_movable = movable;
    // One flag gates the Ctrl+arrow keys here and the drag-and-drop in FileTable.
    m_table->setRowsMovable(movable);
}

bool FileListArea::moveRow(int from, int to)
{
    const int count = m_table->rowCount();
    const int first = discRowCount();
    // Clamping to [first, count] keeps a moved row from landing among the disc rows: any target
    // above them becomes first.
    to = qBound(first, to, count);
    if (from < first || from >= count)
        return false;
    // A target of from or from+1 is the gap on either side of the row, so the list would not
    // change.
    if (to == from || to == from + 1) {
        m_table->setCurrentCell(from, 1); // dropped where it was: still the one in hand
        return false;
    }
    // The row's items keep every fact of it; its two cells' contents are handed to new
    // cells, so the buttons keep their connections (they find their row by where they are).
    QList<QTableWidgetItem *> items;
    // takeItem gives the items back without deleting them, so removeRow below does not destroy the
    // row's stored facts.
    for (int column = 0; column < 3; ++column)
        items << m_table->takeItem(from, column);
    auto *status = new QWidget;
    status->setObjectName(QStringLiteral("progressWidget"));
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setSpacing(0);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    // addWidget reparents the existing label into the new cell before removeRow deletes the old
    // cell.
    if (QLabel *label = statusLabel(m_table, from))
        statusLayout->addWidget(label);
    auto *actions = new QWidget;
    auto *actionLayout = new QHBoxLayout(actions);
    actionLayout->setSpacing(8);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setAlignment(Qt::AlignCenter);
    if (QWidget *old = m_table->cellWidget(from, 4)) {
        QList<QWidget *> buttons;
        // Only widgets are collected; the old layout's stretches are skipped and rebuilt around
        // the buttons.
        for (int i = 0; i < old->layout()->count(); ++i) {
            if (QWidget *button = old->layout()->itemAt(i)->widget())
                buttons << button;
        }
        actionLayout->addStretch(1);
        for (QWidget *button : qAsConst(buttons))
            actionLayout->addWidget(button);
        actionLayout->addStretch(1);
    }
    const int scroll = m_table->verticalScrollBar()->value();
    m_table->removeRow(from);
    // The target is counted before the removal. Moving from 1 to 4 lands at 3; moving from 4 to 1
    // lands at 1.
    const int at = to > from ? to - 1 : to;
    m_table->insertRow(at);
    for (int column = 0; column < 3; ++column)
        m_table->setItem(at, column, items.at(column));
    m_table->setCellWidget(at, 3, status);
    m_table->setCellWidget(at, 4, actions);
    m_table->setRowHeight(at, tableRowSize().height());
    renumber();
    m_table->verticalScrollBar()->setValue(scroll);
    m_table->setCurrentCell(at, 1);
    // Reports the row's old index and the index it now has.
    emit rowMoved(from, at);
    return true;
}

void FileListArea::renumber()
{
    // Rewrites every number, since an insert, removal or move shifts all the rows after it.
    for (int row = 0; row < m_table->rowCount(); ++row)
        m_table->item(row, 0)->setText(QString::number(row + 1));
}

QPushButton *FileListArea::insertDiscRow(const QString &name, const QString &detail)
{
    // Goes after any existing disc rows, keeping them together at the top. The detail text set by
    // FullPath is overwritten below.
    const int at = discRowCount();
    const RowButtons buttons = insertRowAt(at, QString(), Detail::FullPath, false);
    m_table->item(at, 0)->setData(DiscNameRole, name);
    m_table->item(at, 1)->setText(name);
    m_table->item(at, 1)->setToolTip(name);
    m_table->item(at, 2)->setText(detail);
    m_table->item(at, 2)->setToolTip(detail);
    // After the rename, the Delete key, setDiscMark and addRowButton all treat this button as the
    // row's hide button, and lookups for "removeButton" no longer find it.
    buttons.del->setObjectName(QStringLiteral("hideButton"));
    // Inserting near the top shifts every new-file row down, so all numbers are rewritten.
    renumber();
    setDiscMark(at, DiscMark::Kept);
    if (m_table->isHidden())
        showTable();
    return buttons.del;
}

bool FileListArea::isDiscRow(int row) const
{
    // Only a non-empty disc name marks a disc row, so a disc row given an empty name counts as a
    // new file.
    return !discName(row).isEmpty();
}

QString FileListArea::discName(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, 0);
    return item ? item->data(DiscNameRole).toString() : QString();
}

int FileListArea::discRowCount() const
{
    int count = 0;
    // Counts from the top and stops at the first new-file row, relying on disc rows being together
    // at the top.
    while (count < m_table->rowCount() && isDiscRow(count))
        ++count;
    return count;
}

void FileListArea::removeDiscRows()
{
    // They lie together at the top: taken in one go, so those who watch the list hear of
    // it once, not once a row.
    const int count = discRowCount();
    if (count == 0)
        return;
    m_table->model()->removeRows(0, count);
    if (m_table->rowCount() == 0)
        showDropZone();
    else
        renumber();
}

void FileListArea::setDiscMark(int row, DiscMark mark)
{
    QTableWidgetItem *number = m_table->item(row, 0);
    // Rows of new files are left untouched.
    if (!number || !isDiscRow(row))
        return;
    number->setData(DiscMarkRole, int(mark));
    for (int column = 1; column < 3; ++column) {
        QFont font = m_table->item(row, column)->font();
        // Name and detail are struck through for Hidden and Replaced, and plain for Kept.
        font.setStrikeOut(mark != DiscMark::Kept);
        m_table->item(row, column)->setFont(font);
    }
    switch (mark) {
    case DiscMark::Kept:
        setRowStatus(row, Velmora::tr("已在光盘上"), Tone::Neutral);
        setRowDetail(row, QString());
        break;
    case DiscMark::Hidden:
        setRowStatus(row, Velmora::tr("将隐藏"), Tone::Warning);
        setRowDetail(row, Velmora::tr("新的目录中不再列出它，它仍占用光盘空间"));
        break;
    case DiscMark::Replaced:
        setRowStatus(row, Velmora::tr("将被替换"), Tone::Warning);
        setRowDetail(row, Velmora::tr("新添加的同名项将取代它，旧的仍占用光盘空间"));
        break;
    }
    if (QWidget *cell = m_table->cellWidget(row, 4)) {
        if (auto *button = cell->findChild<QPushButton *>(QStringLiteral("hideButton"))) {
            // A kept row's button offers to hide it, and any other mark offers to restore it. The
            // accessible name follows the tooltip.
            const bool kept = mark == DiscMark::Kept;
            button->setIcon(ui::icon(kept ? QStringLiteral("remove_row") : QStringLiteral("restore_row")));
            button->setToolTip(kept ? Velmora::tr("从光盘的新目录中隐藏") : Velmora::tr("恢复"));
            button->setAccessibleName(button->toolTip());
        }
    }
}

FileListArea::DiscMark FileListArea::discMark(int row) const
{
    const QTableWidgetItem *number = m_table->item(row, 0);
    // An unset mark reads as 0, which is Kept.
    return number ? DiscMark(number->data(DiscMarkRole).toInt()) : DiscMark::Kept;
}
void FileListArea::clearList()
{
    // Clearing the row count deletes every row with its items and cell widgets.
    m_table->setRowCount(0);
    m_table->clearContents();
    showDropZone();
}

QStringList FileListArea::paths() const
{
    QStringList result;
    // Disc rows are skipped, and the rest keep the table's order, which moveRow may have changed.
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (!isDiscRow(row))
            result << m_table->item(row, 0)->data(PathRole).toString();
    return result;
}
