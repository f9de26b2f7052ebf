#pragma once
#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

// "菜单预览": the title menu's first page as the disc will show it. Opens at once with
// "正在生成预览…" while the stills are taken; deletes itself when closed.
class MenuPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MenuPreviewDialog(QWidget *parent);

    // The page in square pixels (640x480, 854x480…), shown at that size.
    void setPicture(const QImage &page);
    QImage picture() const { return m_page; }
    QLabel *pictureLabel() const { return m_picture; }

private:
    QLabel *m_picture;
    QPushButton *m_close;
    QImage m_page;
};
