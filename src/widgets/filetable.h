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

private:
    TableProgressOverlay *m_overlay;
};
