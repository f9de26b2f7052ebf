#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;

// The room a list needs against the room on the disc, under a file list: green while it
// fits, red with the excess when not.
class CapacityBar : public QWidget
{
    Q_OBJECT
public:
    explicit CapacityBar(QWidget *parent = nullptr);

    // used and room in the page's own unit; text says both (and the excess).
    void setMeasure(double used, double room, const QString &text);
    bool fits() const { return m_fits; }
    QString text() const;

private:
    QProgressBar *m_bar;
    QLabel *m_label;
    bool m_fits = true;
};
