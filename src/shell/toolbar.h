#pragma once
#include <QList>
#include <QToolButton>
#include <QWidget>

// A tab button: selects on mouse-down, not on click.
class ToolBtn : public QToolButton
{
    Q_OBJECT
public:
    ToolBtn(const QString &pressedIcon, const QString &normalIcon, const QString &text,
            QWidget *parent);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    void applyNormalLook();
    // A job of this tab runs with its progress dialog hidden: a dot on the tab, and a
    // press on the (already selected) tab brings the dialog back.
    void setRunningMark(bool on);
    bool hasRunningMark() const { return m_marked; }

signals:
    void signal_parent(ToolBtn *button);
    void reopenRequested();

public slots:
    void slot_pressed();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
    bool m_marked = false;
    QString m_normalIcon;
    QString m_pressedIcon;
};

class ToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit ToolBar(QWidget *parent);

    // Buttons 1..5 in creation order; button 3 ("数据刻录") is shown last.
    ToolBtn *button(int number) const { return m_buttons.value(number - 1); }
    const QList<ToolBtn *> &selectable() const { return m_selectable; }

signals:
    void siginalParent(ToolBtn *button);

public slots:
    void slot_set(ToolBtn *button);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ToolBtn *> m_buttons;
    QList<ToolBtn *> m_selectable;
};
