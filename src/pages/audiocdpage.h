#pragma once
#include "widgets/filelistarea.h"
#include "widgets/mediapage.h"

#include <QHash>
#include <QSet>

class DriveCombo;
class SettingCombo;
class SpeedCombo;
class CopiesCombo;
class QLineEdit;
class StartButton;

// Settings column of the audio CD page: the recorder, the pause between tracks and the
// disc's name (its CD-TEXT title).
class AudioCdSettings : public QWidget
{
    Q_OBJECT
public:
    explicit AudioCdSettings(QWidget *parent);

    DriveCombo *driveCombo() const { return m_driveCombo; }
    StartButton *submitButton() const { return m_submit; }
    SettingCombo *pauseCombo() const { return m_pause; }
    SpeedCombo *speedCombo() const { return m_speed; }
    CopiesCombo *copiesCombo() const { return m_copies; }
    QLineEdit *discNameEdit() const { return m_discName; }
    // Sectors of silence between tracks the user chose.
    int pauseSectors() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DriveCombo *m_driveCombo;
    SettingCombo *m_pause;
    SpeedCombo *m_speed;
    CopiesCombo *m_copies;
    QLineEdit *m_discName;
    StartButton *m_submit;
};

class AudioCdList : public FileListArea
{
    Q_OBJECT
public:
    explicit AudioCdList(QWidget *parent);
    AudioCdSettings *settings() const { return static_cast<AudioCdSettings *>(settingsColumn()); }
};

// The audio CD tab: every listed file becomes one track of an audio CD job.
class AudioCdPage : public MediaPage
{
    Q_OBJECT
public:
    explicit AudioCdPage(QWidget *parent);
    AudioCdList *list() const { return m_list; }

public slots:
    void startJob(const DriveEntry &drive) override;
    DriveCombo *targetDrives() const override;
    SpeedCombo *speedChoice() const override;

protected:
    void showRoom(CapacityBar *bar, const MediumInfo &medium) override;
    QString roomProblem(const MediumInfo &medium) override;
    void fileProbed(const QString &path, const MediaFacts &facts) override;

private:
    // The disc's name as the files' tags suggest it, while the user has not typed one.
    void suggestDiscName();
    // The title players show for the file as the index-th track: its tag or file name where
    // CD-TEXT can hold it, else a stand-in.
    QString playerTitle(const QString &path, int index) const;
    // Rows not yet burnt whose title players would show otherwise say so now, when the
    // user can still rename or retag the file.
    void noteStandInTitles();

    AudioCdList *m_list;
    QHash<QString, MediaFacts> m_tags; // by file
    bool m_discNameTyped = false;
    QSet<QString> m_standInNotes; // the texts noteStandInTitles() put on rows
};
