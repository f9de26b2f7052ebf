#pragma once
#include "drive/drivemodel.h"
#include "widgets/settingwidgets.h"

#include <functional>

class QLabel;
class QTimer;

// The drive choice of a settings column, bound to the drive model: filled at
// construction, refreshed every 5 s while it is on screen, and rebuilt whenever the
// model publishes a different list (whichever page asked): a drive the user chose stays
// chosen while it is listed. Under it a line says when the virtual recorder is all there is.
// Pages ask it for the chosen drive as a value and never read its texts.
class DriveCombo : public SettingCombo
{
    Q_OBJECT
public:
    // The combo lives in box(), with the line under it; put box() where the combo goes.
    explicit DriveCombo(QWidget *parent, DriveModel *model = nullptr);

    QWidget *box() const { return m_box; }
    QLabel *hint() const { return m_hint; }
    QTimer *timer() const { return m_timer; }

    // The drive the user chose; an invalid one while "请选择目标设备" is shown.
    DriveEntry selectedDrive() const;
    // Chooses the entry of drive (matched by id), as a user would; false when the list
    // does not hold it.
    bool selectDrive(const DriveRef &drive);
    bool selectVirtualRecorder();
    // The "no recorder" line under the combo, for a choice of where to write; a choice of
    // a disc to read has no use for it.
    void setNoRecorderHint(bool shown);

public slots:
    void refreshDrives();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fill(const QList<DriveEntry> &drives);
    bool selectWhere(const std::function<bool(const DriveEntry &)> &wanted);

    QWidget *m_box;
    QLabel *m_hint;
    bool m_hintWanted = true;
    bool m_onlyVirtual = false;
    DriveModel *m_model;
    QTimer *m_timer;
    bool m_userChose = false; // the choice was the user's, not the list's first drive
};
