#pragma once
#include "drive/drivemodel.h"

#include <QObject>

class QComboBox;
class QTimer;
class QWidget;

// Keeps a settings column's drive combo box bound to the drive model: filled at
// construction, refreshed every 5 s while the column is visible, and rebuilt whenever the
// model publishes a different list (whichever page asked), so the user's choice survives
// an unchanged list. Every item carries its own drive's id as its data and the drive's
// label as its text, both from the same entry.
class DriveListRefresher : public QObject
{
    Q_OBJECT
public:
    // Both belong to column; the timer is a child of column.
    DriveListRefresher(QWidget *column, QComboBox *combo, DriveModel *model = nullptr);

    QTimer *timer() const { return m_timer; }
    // From the column's showEvent / hideEvent.
    void handleShow();
    void handleHide();

public slots:
    void refreshDrivers();

private:
    void fill(const QList<DriveEntry> &drives);

    QComboBox *m_combo;
    DriveModel *m_model;
    QTimer *m_timer;
};
