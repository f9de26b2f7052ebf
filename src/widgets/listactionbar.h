#pragma once
#include <QPushButton>
#include <QWidget>

class ListActionButton : public QPushButton
{
    Q_OBJECT
public:
    ListActionButton(const QString &iconName, const QString &text, QWidget *parent);
};

// "添加文件", "添加文件夹", "清空列表", flush left. The panel wires the buttons.
class ListActionBar : public QWidget
{
    Q_OBJECT
public:
    explicit ListActionBar(QWidget *parent);

    ListActionButton *addFileButton() const { return m_addFile; }
    ListActionButton *addDirButton() const { return m_addDir; }
    ListActionButton *clearButton() const { return m_clear; }
    // A panel's own way in after the three ("刻录映像文件…" on the data tab).
    ListActionButton *addButton(const QString &iconName, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ListActionButton *m_addFile;
    ListActionButton *m_addDir;
    ListActionButton *m_clear;
};
