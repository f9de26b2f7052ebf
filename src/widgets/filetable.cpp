#include "widgets/filetable.h"
#include "app/translate.h"

#include "ui/metrics.h"
#include "ui/style.h"
#include "widgets/tableprogressoverlay.h"

#include <QHeaderView>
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
