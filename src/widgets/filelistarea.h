#pragma once
#include "jobs/job.h"
#include <QStringList>
#include <QWidget>

class CapacityBar;
class DropArea;
class FileTable;
class QPushButton;

// The list area shared by the video DVD, audio CD and ISO panels: the drop zone and
// the five-column table in one place (exactly one visible), the settings column
// beside them. The table is the only store of the list; each row keeps its path.
class FileListArea : public QWidget
{
    Q_OBJECT
public:
    // What the third column shows: the file's size, its path, or how long it plays (known
    // once the probe answered).
    enum class Detail { FileSize, FullPath, PlayingTime };

    struct RowButtons {
        QPushButton *openDir = nullptr; // only with withOpenDir
        QPushButton *del = nullptr;
    };

    FileListArea(const QStringList &headers, QWidget *settingsColumn, QWidget *parent);

    FileTable *table() const { return m_table; }
    DropArea *dropZone() const { return m_dropZone; }
    QWidget *settingsColumn() const { return m_settings; }
    // The room bar under the list; hidden unless the page shows one.
    CapacityBar *capacityBar() const { return m_capacity; }

    // For a list whose third column holds paths: it gets the name column's width and the
    // name the narrower one, as a path says more the more of it shows.
    void widenPathColumn();
    void showTable();
    void showDropZone();

    // Appends a row; the caller connects the returned buttons to its own slots.
    RowButtons appendRow(const QString &path, Detail detail, bool withOpenDir);
    // How a row's result is coloured: green for done, amber for done with something to
    // know, red for failed, grey for the rest (not started, stopped by the user).
    enum class Tone { Neutral, Success, Warning, Failure };
    static Tone toneFor(jobs::Status status);
    // The name the style sheet colours a tone by ([tone="failed"]), for the rows and for
    // the progress dialog's result.
    static QString toneName(Tone tone);
    void setRowStatus(int row, const QString &text, Tone tone);
    // Shown when the pointer rests on the row's status: the reason behind it.
    void setRowDetail(int row, const QString &text);
    // Every row that has no result of its own (left out, or failed by itself).
    void setAllStatus(const QString &text, Tone tone);
    QString rowStatus(int row) const;
    Tone rowTone(int row) const;
    QString rowDetail(int row) const;
    QString rowPath(int row) const;
    int rowCount() const;

    // A file the task cannot use: listed, marked with the reason, and left out.
    void setRowExcluded(int row, const QString &reason);
    bool isRowExcluded(int row) const;
    // A row that ended the job with a result of its own, kept when the others get the
    // job's text. Cleared when the next job starts.
    void setRowOwnResult(int row, const QString &text, const QString &detail, Tone tone);
    void clearOwnResults();
    // Gives the row an open-folder button (once) beside its delete button; returns it.
    QPushButton *addOpenDirButton(int row);
    // Gives the row a button of the page's own (once, by name) before its delete button;
    // returns it.
    QPushButton *addRowButton(int row, const QString &icon, const QString &name, const QString &tip);
    // Files that go with the row's file onto the disc (a video's subtitles).
    void setRowCompanions(int row, const QStringList &paths);
    QStringList rowCompanions(int row) const;

    // What the media probe found, kept with the row (-1: not probed yet).
    void setRowDuration(int row, qint64 milliseconds);
    qint64 rowDuration(int row) const;
    // What the row is called where the file's tags name it ("Artist – Title"); the file's
    // name stays in the tooltip.
    void setRowTitle(int row, const QString &title);
    // "3:07", "1:02:03".
    static QString playingTimeText(qint64 milliseconds);

    // A file or folder the disc in the drive already holds, listed above the new ones
    // ("已在光盘上"); its button is the caller's to connect. It has no path: paths()
    // leaves it out.
    QPushButton *insertDiscRow(const QString &name, const QString &detail);
    bool isDiscRow(int row) const;
    // The disc rows, which come first.
    int discRowCount() const;
    // The disc row's name on the disc; "" for a row of a new file.
    QString discName(int row) const;
    void removeDiscRows();
    // Shows a disc row as kept, hidden in the next session or replaced by a new file
    // (struck through, its button then bringing it back).
    enum class DiscMark { Kept, Hidden, Replaced };
    void setDiscMark(int row, DiscMark mark);
    DiscMark discMark(int row) const;
    // The row whose action cell holds button; -1 for none.
    int rowOf(QPushButton *button) const;

    // Removes the row whose action cell holds button, then shows the drop zone or
    // renumbers what is left. Returns false when the button belongs to no row.
    bool removeRowOf(QPushButton *button);
    void removeRowAt(int row);
    // Moves a row of a new file so that it comes before the row now at to (rowCount() for
    // the end); the disc's own rows stay first. It stays selected; false when it cannot go.
    bool moveRow(int from, int to);
    // Lets the user put the new files in another order: dragged, or Ctrl+Up/Ctrl+Down.
    void setRowsMovable(bool movable);
    bool rowsMovable() const { return m_movable; }
    void clearList();
    // The new files' and folders' paths, in the list's order (disc rows left out).
    QStringList paths() const;

    static QString sizeText(qint64 bytes);
    // A disc's or an image's size as discs are sold: "4.70 GB", "700 MB".
    static QString bytesText(qint64 bytes);

signals:
    // The user put a row elsewhere.
    void rowMoved(int from, int to);

protected:
    // The keys of the table: Delete takes the current row away (or hides a disc's entry,
    // or brings it back) as its button does; Enter opens its folder where it has one.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RowButtons insertRowAt(int row, const QString &path, Detail detail, bool withOpenDir);
    void renumber();

    FileTable *m_table;
    QWidget *m_settings;
    DropArea *m_dropZone;
    CapacityBar *m_capacity;
    bool m_movable = false;
};
