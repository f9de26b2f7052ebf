#pragma once
#include <atomic>
#include <memory>
#include <QHash>

#include "widgets/filelistarea.h"
#include "widgets/mediapage.h"

class DriveCombo;
class SettingCombo;
class SpeedCombo;
class CopiesCombo;
class StartButton;
class QLineEdit;
class QPushButton;
class QThread;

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
    // "菜单": 有菜单 (a title menu the disc starts in) or 无菜单 (one title that plays at once).
    SettingCombo *menuCombo() const { return m_menu; }
    bool withMenu() const;
    QPushButton *previewButton() const { return m_preview; }
    QLineEdit *discNameEdit() const { return m_discName; }
    // The name on the menu: the one typed, else the field's suggestion.
    QString discName() const;
    StartButton *submitButton() const { return m_submit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingCombo *m_standard;
    DriveCombo *m_driveCombo;
    SettingCombo *m_aspect;
    SpeedCombo *m_speed;
    CopiesCombo *m_copies;
    SettingCombo *m_menu;
    QPushButton *m_preview;
    QLineEdit *m_discName;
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
    ~VideoDvdPage() override;
    VideoDvdList *list() const { return m_list; }

public slots:
    void startJob(const DriveEntry &drive) override;
    DriveCombo *targetDrives() const override;
    SpeedCombo *speedChoice() const override;
    // Shows the first page of the title menu as it will be on the disc, with a still of
    // each video; the stills are taken beside the window.
    void previewMenu();

    // The subtitles going with a row's video (found beside it when it was added; the row's
    // "字幕" button takes some away or adds others).
    QStringList subtitlesOf(int row) const;
    void setSubtitles(int row, const QStringList &paths);

protected:
    void showRoom(CapacityBar *bar, const MediumInfo &medium) override;
    void rowAppended(int row) override;
    void fileProbed(const QString &path, const MediaFacts &facts) override;
    // The frame of the first video in the list, unless the user chose one.
    void followFirstVideo();
    QString roomProblem(const MediumInfo &medium) override;

private:
    QHash<QString, double> m_shapes; // each probed file's picture shape
    bool m_aspectChosen = false;
    // The row's "字幕" menu: each subtitle ticked (untick to leave it out), and more added.
    void chooseSubtitles(QPushButton *button);
    VideoDvdList *m_list;
    QThread *m_preview = nullptr; // the preview's stills being taken
    std::shared_ptr<std::atomic<bool>> m_previewCancel;
};
