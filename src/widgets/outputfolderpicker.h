#pragma once
#include <QWidget>

class QLineEdit;
class QPushButton;

// Output-folder chooser: read-only path, a choose button inside the frame and an
// open button beside it.
class OutputFolderPicker : public QWidget
{
    Q_OBJECT
public:
    explicit OutputFolderPicker(QWidget *parent);

    QString text() const;
    void setPath(const QString &path);
    QLineEdit *lineEdit() const { return m_path; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *openButton() const { return m_open; }

public slots:
    void onOpenDirClicked();
    void onChooseDirClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_choose;
    QLineEdit *m_path;
    QPushButton *m_open;
};
