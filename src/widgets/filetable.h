#pragma once
#include <QTableWidget>

class TableProgressOverlay;

// Item-data role of column 0 that carries a row's full path. Panels read their job
// list back from it, so it must stay below Qt::UserRole and never change.
constexpr int PathRole = 20;

// The five-column file table of the list panels, with a hidden progress overlay.
class FileTable : public QTableWidget
{
    Q_OBJECT
public:
    FileTable(int rows, int columns, QWidget *parent);
    // The column captions, in the table's text font.
    void setHeaderLabels(const QStringList &labels);

    TableProgressOverlay *progressOverlay() const { return m_overlay; }
    void fitProgressOverlay();
    void resetProgressOverlay();
    void showProgressOverlay();
    void setProgressPercent(double percent);
    void endProgress(const QString &path);

    // How a cell's text too long for it is cut: names keep their start (Qt::ElideRight),
    // paths their start and end (Qt::ElideMiddle, the default).
    void setColumnElide(int column, Qt::TextElideMode mode);

    // Rows the user may drag to another place in the list (the rows of new files).
    void setRowsMovable(bool movable);

signals:
    // A row was dragged and dropped: it goes before row to (rowCount() for the end).
    void rowDragged(int from, int to);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The gap a drop at pos goes into: the row it goes before.
    int gapAt(const QPoint &pos) const;

    TableProgressOverlay *m_overlay;
    bool m_movable = false;
    int m_pressedRow = -1;
    QPoint m_pressedAt;
    int m_gap = -1; // where the dragged row would land, shown as a line
};
