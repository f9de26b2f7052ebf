#pragma once
#include "widgets/filelistarea.h"
#include "widgets/listpanel.h"

#include <QList>
#include <QUrl>
#include <QPointer>
#include <QWidget>

#include "jobs/jobrunner.h"

class ExportFileWT;
class MyComboBox;
class OperBtnBar;
class QCheckBox;
class SubmitBtn;

// The settings column of the ISO page: file system, output folder, start button.
class ISOMakerParamWT : public QWidget
{
    Q_OBJECT
public:
    explicit ISOMakerParamWT(QWidget *parent);

    MyComboBox *fileSystemCombo() const { return m_fileSystem; }
    QCheckBox *hiddenBox() const { return m_hidden; }
    ExportFileWT *exportWidget() const { return m_export; }
    SubmitBtn *submitButton() const { return m_submit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MyComboBox *m_fileSystem;
    QCheckBox *m_hidden;
    ExportFileWT *m_export;
    SubmitBtn *m_submit;
};

// Drop zone, folder table and settings column of the ISO page.
class ISOMakerCenterWT : public FileListArea
{
    Q_OBJECT
public:
    explicit ISOMakerCenterWT(QWidget *parent);
    ISOMakerParamWT *paramWidget() const { return m_param; }

private:
    ISOMakerParamWT *m_param;
};

// The ISO tab: one ISO image per listed folder, made by an ISO job.
class ISOMakerMainWT : public ListPanel
{
    Q_OBJECT
public:
    explicit ISOMakerMainWT(QWidget *parent);

    OperBtnBar *operationBar() const { return m_bar; }
    ISOMakerCenterWT *centerWidget() const { return m_center; }

public slots:
    void addDir();
    void burn();
    void onItemStarted(int i);
    void onItemEnded(int i, const jobs::ItemResult &result);
    void onTotalDone(const QString &reason);
    void openItemDir();
    void onDragAndDrop(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void addRow(const QString &path);

    OperBtnBar *m_bar;
    ISOMakerCenterWT *m_center;
    QPointer<jobs::JobRunner> m_worker;
    QString m_submitText;
    int m_renamed = 0; // names shortened in the images of the running job
};
