#include "support/guisupport.h"

#include "widgets/mydialog.h"

#include <QApplication>
#include <QTextEdit>

QStringList takeMessages()
{
    QStringList texts;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<MyDialog *>(w)) {
            if (dialog->isVisible())
                texts << dialog->textEdit()->toPlainText();
            dialog->close();
        }
    }
    return texts;
}
