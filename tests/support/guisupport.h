#pragma once
#include <QStringList>

// The texts of the message dialogs (MessageDialog) open now, which are then closed, as a
// user reads and dismisses them.
QStringList takeMessages();

#include <functional>

#include <QObject>
#include <QTimer>

// Answers the questions that come up (a QMessageBox named "questionBox", or a question
// over a list of files) with the buttons named, in order, as a user would; what was asked
// is kept. A question beyond the buttons named is closed unanswered (as Esc) and kept too.
struct Answers : QObject
{
    Answers();
    QStringList buttons;
    QStringList asked;
    QTimer timer;
};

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

class FileListArea;

// Makes empty files (and the folders they are in) under root; a path that ends in "/" is
// an empty folder.
void makeFiles(const QString &root, const QStringList &relative);
// The file names of the list's rows, in its order.
QStringList listedNames(const FileListArea *list);

class ListPage;

// What a user sees after dropping files on a page: the list's names, the questions asked
// (answered with answer, a source text of the interface's, when given) and the messages.
struct DropSeen {
    QStringList listed;
    QStringList asked;
    QStringList messages;
};
DropSeen dropOn(ListPage *page, const FileListArea *list, const QString &root, const QStringList &given,
                const QString &answer = QString());
