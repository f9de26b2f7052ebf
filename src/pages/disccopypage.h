#pragma once
#include "jobs/disccontents.h"
#include "jobs/job.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <memory>

class DriveCombo;
class OutputFolderPicker;
class CopiesCombo;
class ProgressDialog;
class QCheckBox;
class QPushButton;
class QLabel;
class SettingCombo;
class SpeedCombo;
class StartButton;

// The settings column of the disc copy tab: the drive holding the disc and what the
// disc is, the recorder the copy goes to, how many and how fast, how an audio CD's image is kept,
// whether unreadable sectors are skipped, whether and where the image is kept.
class DiscCopySettings : public QWidget
{
    Q_OBJECT
public:
    explicit DiscCopySettings(QWidget *parent);

    DriveCombo *sourceCombo() const { return m_source; }
    QLabel *discLabel() const { return m_disc; }
    DriveCombo *targetCombo() const { return m_target; }
    CopiesCombo *copiesCombo() const { return m_copies; }
    SpeedCombo *speedCombo() const { return m_speed; }
    QCheckBox *keepBox() const { return m_keep; }
    QPushButton *saveButton() const { return m_save; }
    StartButton *copyButton() const { return m_copy; }
    SettingCombo *audioFormatCombo() const { return m_audioFormat; }
    QCheckBox *skipBox() const { return m_skip; }
    OutputFolderPicker *folderPicker() const { return m_folder; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DriveCombo *m_source;
    QLabel *m_disc;
    DriveCombo *m_target;
    CopiesCombo *m_copies;
    SpeedCombo *m_speed;
    QCheckBox *m_keep;
    QPushButton *m_save;
    StartButton *m_copy;
    SettingCombo *m_audioFormat;
    QCheckBox *m_skip;
    OutputFolderPicker *m_folder;
};

// The disc copy tab: a disc copied onto another (with one drive or two), or saved as an
// image file.
class DiscCopyPage : public QWidget
{
    Q_OBJECT
public:
    explicit DiscCopyPage(QWidget *parent);
    ~DiscCopyPage() override;

    DiscCopySettings *settings() const { return m_settings; }
    ProgressDialog *progressDialog() const { return m_progress; }
    bool isBusy() const { return m_busy; }
    // What the chosen drive's disc was last found to hold.
    const jobs::DiscContents &contents() const { return m_contents; }

public slots:
    void copyDisc();
    void saveImage();
    // Asks the chosen drive what its disc holds, and says it.
    void describeDisc();
    // Asks the recorder the copy goes to which speeds it offers for the disc in it.
    void askTargetSpeeds();

signals:
    void jobEnded(const jobs::Outcome &outcome);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Says why nothing can start now (busy, no disc drive chosen, a drive held by
    // another job) and returns true then.
    bool refuseToStart(const DriveEntry &source, const DriveEntry &target = DriveEntry());
    // Runs a job of the tab with its progress dialog; realRecorder: a disc is written.
    void runJob(std::unique_ptr<jobs::Job> job, bool realRecorder);

    DiscCopySettings *m_settings;
    ProgressDialog *m_progress;
    jobs::DiscContents m_contents;
    bool m_busy = false;
    // One question to a drive at a time: a choice made meanwhile is asked after it.
    QPointer<QThread> m_query;
    bool m_askAgain = false;
    QString m_targetId; // the recorder whose speeds were asked last
};
