#pragma once
#include "drive/drivemodel.h"
#include "jobs/job.h"
#include <QWidget>

class DriveCombo;
class SettingCombo;
class ProgressDialog;
class StartButton;

// The settings column of the erase page: drive, erase type, start button.
class EraseSettings : public QWidget
{
    Q_OBJECT
public:
    explicit EraseSettings(QWidget *parent);

    DriveCombo *driveCombo() const { return m_driveCombo; }
    SettingCombo *eraseTypeCombo() const { return m_eraseType; }
    StartButton *submitButton() const { return m_submit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DriveCombo *m_driveCombo;
    SettingCombo *m_eraseType;
    StartButton *m_submit;
};

// The settings column, centred on the page.
class EraseArea : public QWidget
{
    Q_OBJECT
public:
    explicit EraseArea(QWidget *parent);
    EraseSettings *settings() const { return m_settings; }

private:
    EraseSettings *m_settings;
};

// The erase tab: erases a rewritable disc with an erase job.
class ErasePage : public QWidget
{
    Q_OBJECT
public:
    explicit ErasePage(QWidget *parent);

    EraseArea *area() const { return m_area; }
    ProgressDialog *progressDialog() const { return m_progress; }
    bool isBusy() const { return m_busy; }

public slots:
    void erase();

signals:
    // The erase ended (after the page has shown its result).
    void jobEnded(const jobs::Outcome &outcome);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // After the question: the job itself.
    void startErase(const DriveRef &drive);
    static QString eraseQuestion(const MediumInfo &medium);

    EraseArea *m_area;
    ProgressDialog *m_progress;
    bool m_busy = false;
    QString m_reason;
};
