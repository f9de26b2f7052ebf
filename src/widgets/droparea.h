#pragma once
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QLabel;

// Whether a drag holds something of this computer's (a file or folder that exists): the
// page it is dropped on then takes what it can use and names what it cannot.
bool dropUrlsQualify(const QList<QUrl> &urls);

class DropAreaPrompt : public QWidget
{
    Q_OBJECT
public:
    explicit DropAreaPrompt(QWidget *parent);

    QLabel *textLabel() const { return m_text; }
    QLabel *noteLabel() const { return m_note; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_text;
    QLabel *m_note;
};

// The empty-list drop zone: click to add, or drop files and folders.
class DropArea : public QWidget
{
    Q_OBJECT
public:
    DropArea(const QString &noteText, QWidget *parent);

    void setText(const QString &text);
    DropAreaPrompt *content() const { return m_content; }

signals:
    void drapAndDrop(QList<QUrl> urls);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    DropAreaPrompt *m_content;
};
