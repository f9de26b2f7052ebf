#pragma once
#include <QWidget>

class MyLoginBtn;
class PerInfoFloatDialog;
class QLabel;
class QPushButton;

class TitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TitleBar(QWidget *parent);

    MyLoginBtn *loginButton() const { return m_login; }
    QPushButton *contactButton() const { return m_contact; }
    QPushButton *minimizeButton() const { return m_minimize; }
    QPushButton *closeButton() const { return m_close; }

    PerInfoFloatDialog *perInfoFloatDialog() const { return m_perInfo; }

public slots:
    void onClicked();
    void showConcatUsDialog();
    void showLoginDialog();
    void refreshContent();
    void loginOut();
    void showPerInfoFloatDialog();
    void hidePerInfoFloatDialog();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_icon;
    QLabel *m_title;
    MyLoginBtn *m_login;
    QPushButton *m_contact;
    QPushButton *m_minimize;
    QPushButton *m_close;
    PerInfoFloatDialog *m_perInfo;
};
