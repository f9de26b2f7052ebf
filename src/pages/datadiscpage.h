#pragma once
#include "drive/drivemodel.h"
#include "jobs/appendpoint.h"
#include "widgets/filelistarea.h"
#include "widgets/listpage.h"

#include <QList>
#include <QUrl>

#include <functional>

class DriveCombo;
class SettingCombo;
class ListActionBar;
class ProgressDialog;
class QCheckBox;
class QLineEdit;
class QPushButton;
class SpeedCombo;
class CopiesCombo;
class StartButton;

// The data disc column: drive, write speed, file system, volume label, the check after
// burning, hidden files, closing the disc.
class DataDiscSettings : public QWidget
{
    Q_OBJECT
public:
    explicit DataDiscSettings(QWidget *parent);

    DriveCombo *driveCombo() const { return m_driveCombo; }
    SpeedCombo *speedCombo() const { return m_speed; }
    CopiesCombo *copiesCombo() const { return m_copies; }
    SettingCombo *fileSystemCombo() const { return m_fileSystem; }
    QLineEdit *labelEdit() const { return m_label; }
    QCheckBox *verifyBox() const { return m_verify; }
    QCheckBox *hiddenBox() const { return m_hidden; }
    // "完成后关闭光盘": off, a write-once disc stays open for more files.
    QCheckBox *closeBox() const { return m_close; }
    StartButton *submitButton() const { return m_submit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DriveCombo *m_driveCombo;
    SpeedCombo *m_speed;
    CopiesCombo *m_copies;
    SettingCombo *m_fileSystem;
    QLineEdit *m_label;
    QCheckBox *m_verify;
    QCheckBox *m_hidden;
    QCheckBox *m_close;
    StartButton *m_submit;
};

class DataDiscList : public FileListArea
{
    Q_OBJECT
public:
    explicit DataDiscList(QWidget *parent);
    DataDiscSettings *settings() const { return static_cast<DataDiscSettings *>(settingsColumn()); }
};

// The data disc tab: files and folders burnt as they are (made into the disc's file
// system while the drive writes), or an existing image; the disc checked after.
class DataDiscPage : public ListPage
{
    Q_OBJECT
public:
    explicit DataDiscPage(QWidget *parent);

    DataDiscList *list() const { return m_list; }
    ProgressDialog *progressDialog() const { return m_progress; }
    // The bytes the listed files and folders hold (known once counted beside the window).
    qint64 listedBytes() const { return m_bytes; }
    bool isCounting() const { return m_counting > 0; }
    // What the disc in the chosen drive holds, as last read.
    const jobs::DiscFiles &discFiles() const { return m_disc; }
    bool isReadingDisc() const { return m_readingDisc > 0; }
    // "刻录映像文件…", beside the list's buttons.
    QPushButton *imageButton() const { return m_image; }

public slots:
    void addFile();
    void addDir();
    void onDragAndDrop(const QList<QUrl> &urls) override;
    // The list onto the disc in the chosen drive.
    void burn();
    // An existing image file onto the disc, as it is: an ISO image, or a CD's CUE sheet
    // with its files.
    void burnImage(const QString &imageFile = QString());
    static bool isCueSheet(const QString &path);

private:
    // What becomes of a new file or folder whose name the disc has.
    enum class Clash { Ask, Replace, KeepBoth, Skip };
    // Adds the paths; a name the disc has is asked about (or settled by forRest, the
    // answer the user gave for all).
    void addPaths(const QStringList &paths);
    void addRow(const QString &path);
    // Settles a name the disc holds (kept there): false when the new one is skipped.
    bool settleClash(const QString &name, Clash *forRest);
    // The rows of new files whose names the disc still holds and nobody decided about,
    // asked about; false when nothing is left to burn.
    bool settleClashesBeforeBurn();
    // Something to write on a disc with files: new ones, hidden or replaced ones, or
    // closing it.
    bool hasDiscWork() const;
    void removeNewRow();
    void toggleDiscRow();
    int discRowNamed(const QString &name) const;
    // What the disc in drive holds, read beside the window; current: the newest read of
    // the drive still chosen.
    void askDiscFiles(const DriveRef &drive, std::function<void(const jobs::DiscFiles &files, bool current)> done);
    void readDisc(const DriveRef &drive);
    void showDisc(const jobs::DiscFiles &files);
    void countBytes();
    void askMedium();
    void updateRoom();
    // Checks, the blank disc and its room, then the job.
    void start(const QString &imageFile, qint64 bytes);
    void runJob(const DriveEntry &drive, const QString &imageFile, bool append);

    DataDiscList *m_list;
    ListActionBar *m_bar;
    QPushButton *m_image;
    ProgressDialog *m_progress;
    qint64 m_bytes = 0;
    int m_counting = 0;
    MediumInfo m_medium;
    jobs::DiscFiles m_disc;
    int m_readingDisc = 0;
    int m_discQuery = 0; // the latest read; an earlier one answering late is dropped
    // Names the user chose to have beside the disc's (they go on as "name (2)").
    QStringList m_keepBoth;
    QString m_reason;
};
