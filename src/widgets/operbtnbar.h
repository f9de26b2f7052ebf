/*
 * Declares OperBtn, a push button made from an icon path and a caption, and OperBtnBar, which
 * holds three of them and hands each one out through a getter so the panel can connect it; the bar
 * overrides painting.
 */
#pragma once
#include <QPushButton>
#include <QWidget>

class OperBtn : public QPushButton
{
    Q_OBJECT
public:
    OperBtn(const QString &iconPath, const QString &text, QWidget *parent);
};

// "添加文件", "添加文件夹", "清空列表", flush left. The panel wires the buttons.
class OperBtnBar : public QWidget
{
    Q_OBJECT
public:
    explicit OperBtnBar(QWidget *parent);

    OperBtn *addFileButton() const { return m_addFile; }
    OperBtn *addDirButton() const { return m_addDir; }
    OperBtn *clearButton() const { return m_clear; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OperBtn *m_addFile;
    OperBtn *m_addDir;
    OperBtn *m_clear;
};
