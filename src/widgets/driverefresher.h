#pragma once
#include <QObject>
#include <QStringList>

class QComboBox;
class QTimer;
class QWidget;

// Keeps a settings column's drive combo box in step with the machine's drives: filled
// once at construction, then polled every 5 s while the column is visible. The combo
// is rebuilt only when the list of drives changed, so the user's choice survives.
class DriveListRefresher : public QObject
{
    Q_OBJECT
public:
    enum class Variant {
        DevicePath,  // video DVD and erase: item data = the drive's recorder id
        RecorderIds, // audio CD: item data = the recorder list's id at the same position
    };

    // Both belong to column; the timer is a child of column.
    DriveListRefresher(QWidget *column, QComboBox *combo, Variant variant);

    QTimer *timer() const { return m_timer; }
    // From the column's showEvent / hideEvent.
    void handleShow();
    void handleHide();

public slots:
    void refreshDrivers();

private:
    QComboBox *m_combo;
    Variant m_variant;
    QTimer *m_timer;
};
