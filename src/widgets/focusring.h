#pragma once
#include <QObject>
#include <QPointer>

class QWidget;

// Where the keyboard is: a ring drawn around the control Tab (or Shift+Tab, or a shortcut)
// moved to, over whatever look the style sheet gives it, in every window of the program;
// a click puts it away (the pointer shows where it is). Installed once on the application.
class FocusRing : public QObject
{
    Q_OBJECT
public:
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRing(QObject *parent) : QObject(parent) {}
    void showAround(QWidget *target);
    void hide();

    QPointer<QWidget> m_ring;
    QPointer<QWidget> m_target;
    // The keyboard is what the user moves with: set by a key, put away by the pointer.
    // Focus Qt moves on by itself (a control hidden) shows no ring after a click.
    bool m_keyboard = false;
};
