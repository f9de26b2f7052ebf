#pragma once
#include <QStringList>

// The texts of the message dialogs (MessageDialog) open now, which are then closed, as a
// user reads and dismisses them.
QStringList takeMessages();

#include <functional>

class ProgressDialog;

// Starts a job with start() and answers its progress dialog as a user would: waits for
// the job's last word (at most timeoutMs), reads it and closes the dialog. Returns the
// dialog's message then, or "" when none came.
QString runProgressDialog(ProgressDialog *dialog, const std::function<void()> &start, int timeoutMs = 60000);

#include <memory>

class QTranslator;

// A test's table of the interface's languages: a "language" column, a row for each.
void addLanguageRows();

// The interface in language ("zh_CN", the sources' own, or "en") while the scope lasts,
// as VELMORA_LANG gives it at start; widgets made inside the scope speak it.
class InterfaceLanguage
{
public:
    explicit InterfaceLanguage(const QString &language);
    ~InterfaceLanguage();
    InterfaceLanguage(const InterfaceLanguage &) = delete;
    InterfaceLanguage &operator=(const InterfaceLanguage &) = delete;

private:
    std::unique_ptr<QTranslator> m_translator;
};

class QWidget;

// Texts of root's visible labels and buttons a single line cannot show whole in their
// widget (beside the button's icon), as "\"text\" needs N px, has M".
QStringList cutTexts(QWidget *root);

// Root's visible icons and label pictures drawn from fewer pixels than the screen shows
// them at, which blurs them when scaled up (a bitmap made for scale 1 on a scale-2
// screen), as "objectName: 24x24 px for 48x48".
QStringList blurredPictures(QWidget *root);
