#include "widgets/filetable.h"

#include "ui/metrics.h"
#include "widgets/tableprogressoverlay.h"

#include <QHeaderView>

FileTable::FileTable(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent), m_overlay(nullptr)
{
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    verticalHeader()->setVisible(false);

    QHeaderView *header = horizontalHeader();
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setFixedHeight(tableRowSize().height());
    header->setFont(textFont);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);

    setFont(textFont);
    setStyleSheet(QStringLiteral(
        "QHeaderView{background:transparent;border:0px;padding:0px;color:#484848;}"
        "QHeaderView::section{text-align:center;background:#F8F8F9;border-radius:8px;"
        "margin:0px;border:0px;padding:0px;}"
        "QTableWidget{border:2px solid #E4E4E4; border-radius:8px; background:white;"
        "alternate-background-color:#003366;gridline-color:#003366;}"
        "QTableWidget::item{text-align:center;border-bottom:1px solid #E4EFFA;color:#484848;}"));

    m_overlay = new TableProgressOverlay(this);
    m_overlay->hide();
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
