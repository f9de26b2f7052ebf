#pragma once
#include "widgets/dragstrip.h"

#include <QDialog>
#include <QPushButton>

class QLabel;
class QVBoxLayout;

// A button that swaps its icon while the mouse is over it.
class DialogCloseButton : public QPushButton
{
    Q_OBJECT
public:
    DialogCloseButton(const QString &hoverIcon, const QString &normalIcon, QWidget *parent);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_hoverIcon;
    QString m_normalIcon;
};

// Frameless, application-modal dialog with the support QR code; deletes itself on close.
class ContactDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ContactDialog(QWidget *parent);

    QLabel *pictureLabel() const { return m_picture; }
    // True where a press starts a drag (strictly inside the header strip).
    bool inDragStrip(const QPoint &pos) const;

public slots:
    void onClose();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int m_width;
    int m_height;
    DragStrip m_drag; // the header, clear of the close button
    QVBoxLayout *m_centerLayout = nullptr;
    QLabel *m_picture = nullptr;
    QWidget *m_centerWidget = nullptr;
};
