#pragma once
#include <QList>
#include <QToolButton>
#include <QWidget>

// The tabs, in the order their buttons are made; the data disc tab is shown last.
enum class Tab { VideoDvd, AudioCd, DataDisc, Iso, Erase, DiscCopy };

// A tab button: selects on mouse-down, not on click.
class TabButton : public QToolButton
{
    Q_OBJECT
public:
    TabButton(Tab tab, const QString &pressedIcon, const QString &normalIcon, const QString &text,
            QWidget *parent);

    Tab tab() const { return m_tab; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    void applyNormalLook();
    // A job of this tab runs with its progress dialog hidden: a dot on the tab, and a
    // press on the (already selected) tab brings the dialog back.
    void setRunningMark(bool on);
    bool hasRunningMark() const { return m_marked; }

signals:
    void chosen(TabButton *button);
    void reopenRequested();

public slots:
    // As a press of the mouse: selects the tab (or, selected and marked, asks for its
    // running job's dialog).
    void press();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tab m_tab;
    bool m_selected = false;
    bool m_marked = false;
    QString m_normalIcon;
    QString m_pressedIcon;
};

class TabBar : public QWidget
{
    Q_OBJECT
public:
    explicit TabBar(QWidget *parent);

    TabButton *button(Tab tab) const { return m_buttons.value(int(tab)); }
    // The buttons as the bar shows them, left to right.
    const QList<TabButton *> &selectable() const { return m_selectable; }

signals:
    void tabChosen(TabButton *button);

public slots:
    void select(TabButton *button);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TabButton *> m_buttons;
    QList<TabButton *> m_selectable;
};
