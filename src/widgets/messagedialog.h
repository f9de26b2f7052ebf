#pragma once
#include <QDialog>

class QTextEdit;
class QPushButton;
class QGridLayout;

// The one-button message dialog of every warning and notice. Create it on the heap and
// show() it: it is modal and deletes itself when closed.
class MessageDialog : public QDialog
{
    Q_OBJECT
public:
    MessageDialog(const QString &message, QWidget *parent);

    // A yes/no question ("确定" / "取消"), modal; true for yes.
    static bool ask(const QString &question, QWidget *parent);
    // A question with a button per choice, modal; the index of the one clicked, or
    // escapeChoice when the box is closed. With forAll, a box "对其余同名项也这样做"
    // under the text, its state given back there.
    static int choose(const QString &question, const QStringList &choices, int escapeChoice, QWidget *parent,
                      bool *forAll = nullptr);

    // A question over a text that may be long (a list of files), shown whole in the
    // scrolling text: yes under the given word, else "取消". Modal; true for yes.
    static bool askOverList(const QString &question, const QString &yes, QWidget *parent);

    QTextEdit *textEdit() const { return m_text; }
    QPushButton *button() const { return m_button; }

private:
    QTextEdit *m_text;
    QPushButton *m_button;
    QGridLayout *m_layout;
};
