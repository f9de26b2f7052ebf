#include "support/guisupport.h"

#include "widgets/messagedialog.h"

#include "widgets/progressdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <QTimer>
#include <QTextEdit>
#include <QTranslator>

QStringList takeMessages()
{
    QStringList texts;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<MessageDialog *>(w)) {
            if (dialog->isVisible())
                texts << dialog->textEdit()->toPlainText();
            dialog->close();
        }
    }
    return texts;
}

QString runProgressDialog(ProgressDialog *dialog, const std::function<void()> &start, int timeoutMs)
{
    QString message;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (dialog->isVisible() && dialog->closeButton()->isEnabled()) {
            message = dialog->messageLabel()->text();
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        }
    });
    watcher.start(50);
    // Never hang the suite: a dialog still open by then is closed.
    QTimer::singleShot(timeoutMs, dialog, &QWidget::hide);
    start();
    QElapsedTimer clock;
    clock.start();
    while (message.isEmpty() && clock.elapsed() < timeoutMs)
        QTest::qWait(50);
    return message;
}

void addLanguageRows()
{
    QTest::addColumn<QString>("language");
    for (const char *language : {"zh_CN", "en"})
        QTest::newRow(language) << QString::fromLatin1(language);
}

InterfaceLanguage::InterfaceLanguage(const QString &language)
{
    if (language == QLatin1String("zh_CN"))
        return;
    m_translator = std::make_unique<QTranslator>();
    if (!m_translator->load(QStringLiteral(":/i18n/velmora_%1.qm").arg(language)))
        qFatal("no translation for %s", qPrintable(language));
    QCoreApplication::installTranslator(m_translator.get());
}

InterfaceLanguage::~InterfaceLanguage()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}
