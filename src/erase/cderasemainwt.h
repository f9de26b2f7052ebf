#pragma once
#include <QWidget>

class MyComboBox;
class SubmitBtn;

class CDEraseMainWT : public QWidget
{
    Q_OBJECT
public:
    explicit CDEraseMainWT(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MyComboBox *m_drives;
    MyComboBox *m_eraseType;
    SubmitBtn *m_submit;
};
