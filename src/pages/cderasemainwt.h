#pragma once
#include "drive/drivemodel.h"
#include <QWidget>

class DriveListRefresher;
class MyComboBox;
class ProgressDialog;
class SubmitBtn;

// The settings column of the erase page: drive, erase type, start button.
class CDEraseParamWT : public QWidget
{
    Q_OBJECT
public:
    explicit CDEraseParamWT(QWidget *parent);

    MyComboBox *driveCombo() const { return m_drives; }
    MyComboBox *eraseTypeCombo() const { return m_eraseType; }
    SubmitBtn *submitButton() const { return m_submit; }
    DriveListRefresher *refresher() const { return m_refresher; }

public slots:
    void refreshDrivers();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    MyComboBox *m_drives;
    MyComboBox *m_eraseType;
    SubmitBtn *m_submit;
    DriveListRefresher *m_refresher;
};

// The settings column, centred on the page.
class CDEraseCenterWT : public QWidget
{
    Q_OBJECT
public:
    explicit CDEraseCenterWT(QWidget *parent);
    CDEraseParamWT *paramWidget() const { return m_param; }

private:
    CDEraseParamWT *m_param;
};

// The erase tab: erases a rewritable disc on the burn worker (mode 5).
class CDEraseMainWT : public QWidget
{
    Q_OBJECT
public:
    explicit CDEraseMainWT(QWidget *parent);

    CDEraseCenterWT *centerWidget() const { return m_center; }
    ProgressDialog *progressDialog() const { return m_progress; }
    bool isBusy() const { return m_busy; }

public slots:
    void erase();
    void onSetProgress(int progress);
    void onTotalDone(const QString &reason);
    void onFailed(const QString &reason);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // After the question: the job itself.
    void startErase();
    static QString eraseQuestion(const MediumInfo &medium);

    CDEraseCenterWT *m_center;
    ProgressDialog *m_progress;
    bool m_busy = false;
    QString m_reason;
};
