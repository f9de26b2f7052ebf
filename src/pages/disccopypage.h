#pragma once
#include "jobs/disccontents.h"
#include "jobs/job.h"

#include <QWidget>

class DriveCombo;
class OutputFolderPicker;
class ProgressDialog;
class QCheckBox;
class QLabel;
class SettingCombo;
class StartButton;

// The settings column of the disc copy tab: the drive holding the disc and what the
// disc is, how an audio CD is kept, whether unreadable sectors are skipped, where the
// image goes.
class DiscCopySettings : public QWidget
{
    Q_OBJECT
public:
    explicit DiscCopySettings(QWidget *parent);

    DriveCombo *sourceCombo() const { return m_source; }
    QLabel *discLabel() const { return m_disc; }
    SettingCombo *audioFormatCombo() const { return m_audioFormat; }
    QCheckBox *skipBox() const { return m_skip; }
    OutputFolderPicker *folderPicker() const { return m_folder; }
    StartButton *saveButton() const { return m_save; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DriveCombo *m_source;
    QLabel *m_disc;
    SettingCombo *m_audioFormat;
    QCheckBox *m_skip;
    OutputFolderPicker *m_folder;
    StartButton *m_save;
};

// The disc copy tab: a disc saved as an image file.
class DiscCopyPage : public QWidget
{
    Q_OBJECT
public:
    explicit DiscCopyPage(QWidget *parent);

    DiscCopySettings *settings() const { return m_settings; }
    ProgressDialog *progressDialog() const { return m_progress; }
    bool isBusy() const { return m_busy; }
    // What the chosen drive's disc was last found to hold.
    const jobs::DiscContents &contents() const { return m_contents; }

public slots:
    void saveImage();
    // Asks the chosen drive what its disc holds, and says it.
    void describeDisc();

signals:
    void jobEnded(const jobs::Outcome &outcome);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    DiscCopySettings *m_settings;
    ProgressDialog *m_progress;
    jobs::DiscContents m_contents;
    bool m_busy = false;
    int m_asking = 0; // answers still to come; only the last one asked is shown
};
