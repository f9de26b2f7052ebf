#pragma once
#include "drive/drivemodel.h"
#include "widgets/filelistarea.h"
#include "widgets/listpage.h"

#include <QList>
#include <QUrl>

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
// burning, and the way in for an existing image.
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
    StartButton *submitButton() const { return m_submit; }
    QPushButton *imageButton() const { return m_image; }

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
    StartButton *m_submit;
    QPushButton *m_image;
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

public slots:
    void addFile();
    void addDir();
    void onDragAndDrop(const QList<QUrl> &urls);
    // The list onto the disc in the chosen drive.
    void burn();
    // An existing image file onto the disc, as it is: an ISO image, or a CD's CUE sheet
    // with its files.
    void burnImage(const QString &imageFile = QString());
    static bool isCueSheet(const QString &path);

private:
    void addRow(const QString &path);
    void countBytes();
    void askMedium();
    void updateRoom();
    // Checks, the blank disc and its room, then the job.
    void start(const QString &imageFile, qint64 bytes);
    void runJob(const DriveEntry &drive, const QString &imageFile);

    DataDiscList *m_list;
    ListActionBar *m_bar;
    ProgressDialog *m_progress;
    qint64 m_bytes = 0;
    int m_counting = 0;
    MediumInfo m_medium;
    QString m_reason;
};
