#pragma once
#include <QLabel>
#include <QWidget>

class QPushButton;

// A label that shows its picture cut to a circle.
class RoundPicture : public QLabel
{
    Q_OBJECT
public:
    explicit RoundPicture(QWidget *parent);
    void setPicture(const QPixmap &picture);
};

// The small panel under the sign-in button: picture, nickname, "退出登录".
class AccountPopup : public QWidget
{
    Q_OBJECT
public:
    explicit AccountPopup(QWidget *parent);

    // Shows the signed-in user (or the default picture).
    void refresh();
    QLabel *nickLabel() const { return m_nick; }
    QPushButton *signOutButton() const { return m_signOut; }

signals:
    void signOutWanted();

public slots:
    void signOut();

protected:
    void paintEvent(QPaintEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    RoundPicture *m_picture;
    QLabel *m_nick;
    QPushButton *m_signOut;
};

// The user's avatar (base64 of an image) as a round picture of side pixels; fallback
// when there is none, it cannot be read, or it is larger than kMaxPictureSide (the name
// of one of the program's pictures).
constexpr int kMaxPictureSide = 4096;
QPixmap roundUserPicture(const QString &base64, int side, const QString &fallback);
