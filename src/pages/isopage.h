#pragma once
#include "widgets/filelistarea.h"
#include "widgets/listpage.h"

#include <QList>
#include <QUrl>
#include <QPointer>
#include <QWidget>

#include "jobs/jobrunner.h"

class OutputFolderPicker;
class SettingCombo;
class ListActionBar;
class QCheckBox;
class QLineEdit;
class StartButton;

// The settings column of the ISO page: file system, output folder, start button.
class IsoSettings : public QWidget
{
    Q_OBJECT
public:
    explicit IsoSettings(QWidget *parent);

    SettingCombo *fileSystemCombo() const { return m_fileSystem; }
    QCheckBox *hiddenBox() const { return m_hidden; }
    // The images' volume label; empty: each folder's name.
    QLineEdit *labelEdit() const { return m_label; }
    OutputFolderPicker *exportWidget() const { return m_export; }
    StartButton *submitButton() const { return m_submit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingCombo *m_fileSystem;
    QCheckBox *m_hidden;
    QLineEdit *m_label;
    OutputFolderPicker *m_export;
    StartButton *m_submit;
};

// Drop zone, folder table and settings column of the ISO page.
class IsoList : public FileListArea
{
    Q_OBJECT
public:
    explicit IsoList(QWidget *parent);
    IsoSettings *settings() const { return static_cast<IsoSettings *>(settingsColumn()); }
};

// The ISO tab: one ISO image per listed folder, made by an ISO job.
class IsoPage : public ListPage
{
    Q_OBJECT
public:
    explicit IsoPage(QWidget *parent);

    ListActionBar *operationBar() const { return m_bar; }
    IsoList *list() const { return m_list; }

public slots:
    void addDir();
    void burn();
    void onItemStarted(int i);
    // The image being written: how much of it, in its row.
    void onProgress(const jobs::Progress &progress);
    void onItemEnded(int i, const jobs::ItemResult &result);
    void onTotalDone(const QString &reason);
    void openItemDir();
    void onDragAndDrop(const QList<QUrl> &urls) override;

private:
    void addRow(const QString &path);

    ListActionBar *m_bar;
    IsoList *m_list;
    QPointer<jobs::JobRunner> m_worker;
    QString m_submitText;
    int m_renamed = 0; // names shortened in the images of the running job
    int m_writing = -1;       // the row whose image is being written
    qint64 m_imageBytes = 0;  // its size, once the job has laid it out
};
