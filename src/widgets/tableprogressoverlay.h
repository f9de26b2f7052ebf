/*
 * Declares the overlay laid over a file table: reset, setPercent and done move it between its
 * states, and the accessors return the child widgets the constructor creates.
 */
#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// Translucent progress overlay that every file table carries, hidden.
class TableProgressOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit TableProgressOverlay(QTableWidget *table);

    void reset();
    void setPercent(double percent);
    void done(const QString &path);

    QLabel *percentLabel() const { return m_label; }
    QProgressBar *bar() const { return m_bar; }
    QPushButton *openDirButton() const { return m_openDir; }
    QPushButton *closeButton() const { return m_close; }

public slots:
    void onOpenDirClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_openDir;
    QPushButton *m_close;
    // The -1 holds only until the constructor calls reset, which sets it to 0.
    double m_lastPercent = -1.0;
    // Set by done; the open-folder slot opens the directory that contains it.
    QString m_path;
};
