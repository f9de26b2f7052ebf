#pragma once
#include "widgets/filelistarea.h"
#include "widgets/mediapage.h"

class DriveCombo;
class SettingCombo;
class SpeedCombo;
class CopiesCombo;
class StartButton;

// Settings column of the video DVD page: video standard, drive, aspect ratio.
class VideoDvdSettings : public QWidget
{
    Q_OBJECT
public:
    explicit VideoDvdSettings(QWidget *parent);

    SettingCombo *standardCombo() const { return m_standard; }
    DriveCombo *driveCombo() const { return m_driveCombo; }
    SettingCombo *aspectCombo() const { return m_aspect; }
    SpeedCombo *speedCombo() const { return m_speed; }
    CopiesCombo *copiesCombo() const { return m_copies; }
    StartButton *submitButton() const { return m_submit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingCombo *m_standard;
    DriveCombo *m_driveCombo;
    SettingCombo *m_aspect;
    SpeedCombo *m_speed;
    CopiesCombo *m_copies;
    StartButton *m_submit;
};

class VideoDvdList : public FileListArea
{
    Q_OBJECT
public:
    explicit VideoDvdList(QWidget *parent);
    VideoDvdSettings *settings() const { return static_cast<VideoDvdSettings *>(settingsColumn()); }
};

// The video DVD tab.
class VideoDvdPage : public MediaPage
{
    Q_OBJECT
public:
    explicit VideoDvdPage(QWidget *parent);
    VideoDvdList *list() const { return m_list; }

public slots:
    void startJob(const DriveEntry &drive) override;
    DriveCombo *targetDrives() const override;
    SpeedCombo *speedChoice() const override;

protected:
    void showRoom(CapacityBar *bar, const MediumInfo &medium) override;
    QString roomProblem(const MediumInfo &medium) override;

private:
    VideoDvdList *m_list;
};
