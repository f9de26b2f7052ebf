#pragma once
#include <QWidget>

class FileListArea;
class OperBtnBar;
class SubmitBtn;

class CDBurnerMainWT : public QWidget
{
    Q_OBJECT
public:
    explicit CDBurnerMainWT(QWidget *parent);

    OperBtnBar *operationBar() const { return m_bar; }
    FileListArea *listArea() const { return m_list; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OperBtnBar *m_bar;
    FileListArea *m_list;
    SubmitBtn *m_submit;
};
