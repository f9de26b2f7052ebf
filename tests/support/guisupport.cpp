/*
 * Supports widget tests. Answers polls top-level windows and clicks scripted buttons on question
 * dialogs; runProgressDialog runs a job dialog until its close button is enabled.
 * InterfaceLanguage switches the translation for a scope, and cutTexts and blurredPictures report
 * clipped text and undersized icons. The file helpers build folder trees, read a list's names and
 * drop files on a page, gathering what was listed, asked and reported.
 */
#include "support/guisupport.h"

#include "widgets/messagedialog.h"
#include "widgets/filelistarea.h"
#include "widgets/listpage.h"

#include "widgets/progressdialog.h"
#include "widgets/settingwidgets.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QWindow>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <QTimer>
#include <QTextEdit>
#include <QTranslator>

Answers::Answers()
{
    // Every 20 ms tick scans the visible top-level windows; only boxes with the question object
    // names are handled, and other dialogs are left alone.
    connect(&timer, &QTimer::timeout, this, [this] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            QList<QAbstractButton *> offered;
            QString text;
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                if (box->objectName() != QLatin1String("questionBox"))
                    continue;
                offered = box->buttons();
                text = box->text();
            } else if (auto *list = qobject_cast<MessageDialog *>(w)) {
                if (list->objectName() != QLatin1String("listQuestion"))
                    continue;
                offered = list->findChildren<QAbstractButton *>();
                text = list->textEdit()->toPlainText();
            } else {
                continue;
            }
            // The text is recorded on each tick the dialog is seen, so a dialog that stays open is
            // recorded again.
            asked << text;
            // A question no answer was given for is closed as Esc closes it, so the test
            // goes on to fail on what was asked rather than hang.
            if (buttons.isEmpty()) {
                if (auto *dialog = qobject_cast<QDialog *>(w))
                    dialog->reject();
                continue;
            }
            // One answer is used up per question, and every offered button with exactly that text
            // is clicked; if none matches, the answer is still used up and the dialog stays open.
            const QString wanted = buttons.takeFirst();
            for (QAbstractButton *b : offered)
                if (b->text() == wanted)
                    b->click();
        }
    });
    timer.start(20);
}

QStringList takeMessages()
{
    QStringList texts;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Every message dialog is closed, but only visible ones add their text, so the next step
        // starts with none open.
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
        // An enabled close button means the job has ended; its message is taken before the click
        // closes the dialog.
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
    // The function returns once a message is taken, or with an empty string when time runs out.
    while (message.isEmpty() && clock.elapsed() < timeoutMs)
        QTest::qWait(50);
    return message;
}

void addLanguageRows()
{
    // Each row is named after its language.
    QTest::addColumn<QString>("language");
    for (const char *language : {"zh_CN", "en"})
        QTest::newRow(language) << QString::fromLatin1(language);
}

InterfaceLanguage::InterfaceLanguage(const QString &language)
{
    // zh_CN installs no translator, so strings stay as the code has them.
    if (language == QLatin1String("zh_CN"))
        return;
    m_translator = std::make_unique<QTranslator>();
    if (!m_translator->load(QStringLiteral(":/i18n/velmora_%1.qm").arg(language)))
        qFatal("no translation for %s", qPrintable(language));
    QCoreApplication::installTranslator(m_translator.get());
}

InterfaceLanguage::~InterfaceLanguage()
{
    // Only a translator that was installed is removed.
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

QStringList cutTexts(QWidget *root)
{
    QStringList cut;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        QString text;
        // A button's icon takes space from its text: a 100 px button with a 16 px icon leaves 84
        // px.
        int room = w->contentsRect().width();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->wordWrap())
                continue;
            text = label->text();
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            text = button->text();
            if (!button->icon().isNull())
                room -= button->iconSize().width();
        } else if (auto *combo = qobject_cast<SettingCombo *>(w)) {
            // A box's text may be cut, but only visibly.
            const QString shown = combo->shownText();
            // A combo is reported only if its shown text differs and does not end in an ellipsis
            // (U+2026).
            if (shown != combo->currentText() && !shown.endsWith(QChar(0x2026)))
                cut << QStringLiteral("\"%1\" shown as \"%2\"").arg(combo->currentText(), shown);
            continue;
        }
        // Rich text and several lines are laid out by other rules.
        if (text.isEmpty() || text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('\n')))
            continue;
        const int needed = w->fontMetrics().horizontalAdvance(text);
        // For example, text needing 120 px in 84 px of room is reported.
        if (needed > room)
            cut << QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(room);
    }
    return cut;
}

QStringList blurredPictures(QWidget *root)
{
    QStringList blurred;
    const auto named = [](QWidget *w) {
        // Widgets without an object name are reported by class name.
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    const auto tooFew = [](const QSize &pixels, const QSize &shown, qreal ratio) {
        // An icon keeps its shape: filling the box one way is enough.
        const QSize wanted = shown * ratio;
        // A picture is blurred only when it falls more than 1 px short in both directions: at
        // ratio 2 a 16x16 icon wants 32x32, so 30x30 is reported while 31x31 or 30x40 pass.
        return pixels.width() < wanted.width() - 1 && pixels.height() < wanted.height() - 1;
    };
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        const qreal ratio = w->devicePixelRatioF();
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (button->icon().isNull())
                continue;
            // The pixmap is asked for at the window's own screen, so it matches the ratio used for
            // the check.
            const QPixmap drawn = button->icon().pixmap(w->window()->windowHandle(), button->iconSize());
            const QSize pixels = drawn.size();
            if (tooFew(pixels, button->iconSize(), ratio))
                blurred << QStringLiteral("%1: %2x%3 px for %4x%5").arg(named(w)).arg(pixels.width()).arg(pixels.height())
                               .arg(qRound(button->iconSize().width() * ratio)).arg(qRound(button->iconSize().height() * ratio));
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            const QPixmap drawn = label->pixmap(Qt::ReturnByValue);
            if (drawn.isNull())
                continue;
            // A scaled label fills its contents rect; otherwise the pixmap is shown at its own
            // logical size.
            const QSize shown = label->hasScaledContents() ? label->contentsRect().size() : drawn.size() / drawn.devicePixelRatioF();
            if (tooFew(drawn.size(), shown, ratio))
                blurred << QStringLiteral("%1: %2x%3 px for %4x%5").arg(named(w)).arg(drawn.width()).arg(drawn.height())
                               .arg(qRound(shown.width() * ratio)).arg(qRound(shown.height() * ratio));
        }
    }
    return blurred;
}

void makeFiles(const QString &root, const QStringList &relative)
{
    for (const QString &path : relative) {
        const QString full = root + QLatin1Char('/') + path;
        // A trailing "/" makes a folder; other paths become empty files, with their parent folders
        // made first.
        if (path.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(full);
            continue;
        }
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile(full).open(QIODevice::WriteOnly);
    }
}

QStringList listedNames(const FileListArea *list)
{
    QStringList names;
    for (int row = 0; row < list->rowCount(); ++row)
        names << QFileInfo(list->rowPath(row)).fileName();
    return names;
}

DropSeen dropOn(ListPage *page, const FileListArea *list, const QString &root, const QStringList &given,
                const QString &answer)
{
    Answers answers;
    if (!answer.isEmpty())
        answers.buttons << QCoreApplication::translate("Velmora", answer.toUtf8().constData());
    QList<QUrl> urls;
    for (const QString &path : given)
        urls << QUrl::fromLocalFile(root + QLatin1Char('/') + path);
    // Any question shown while the drop is handled is answered by this function's Answers, which
    // lives until it returns.
    page->onDragAndDrop(urls);
    DropSeen seen;
    seen.listed = listedNames(list);
    seen.asked = answers.asked;
    // takeMessages also closes the message dialogs, so none stay open after the drop.
    seen.messages = takeMessages();
    return seen;
}
