#pragma once
#include <QIcon>
#include <QLabel>

// A label showing one of the program's pictures, drawn from its SVG source to fill the
// label at the scale of whatever screen it is on.
class PictureLabel : public QLabel
{
    Q_OBJECT
public:
    PictureLabel(const QString &name, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
};
