/*
 * A base class for task pages with a file list. It holds the busy and reorderable flags, the list
 * area and the last dialog folder. Drops are accepted anywhere on the page and handled later by a
 * queued onDragAndDrop. Dialog folders are stored in settings under a key that includes the
 * subclass's class name.
 */
#include "widgets/listpage.h"
#include "app/translate.h"

#include "app/logging.h"
#include "widgets/droparea.h"
#include "widgets/filelistarea.h"
#include "widgets/messagedialog.h"
#include "widgets/filetable.h"
#include "widgets/listactionbar.h"
#include "widgets/styledpaint.h"

#include "app/paths.h"
#include "ui/appstate.h"

#include <QSettings>

#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPushButton>

ListPage::ListPage(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void ListPage::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags are accepted only when dropUrlsQualify approves the URLs, so the cursor shows refusal
    // otherwise.
    if (event->mimeData()->hasUrls() && dropUrlsQualify(event->mimeData()->urls()))
        event->acceptProposedAction();
}

void ListPage::dropEvent(QDropEvent *event)
{
    // The drop is taken at once and its files added after: a question about them (a file
    // already listed) must not keep the file manager waiting on an unfinished drop.
    event->acceptProposedAction();
    const QList<QUrl> urls = event->mimeData()->urls();
    // The URL list is captured by value, so the queued call still has it after the drop event is
    // gone.
    QMetaObject::invokeMethod(this, [this, urls] { onDragAndDrop(urls); }, Qt::QueuedConnection);
}

void ListPage::setBusy(bool busy)
{
    m_busy = busy;
    if (m_area)
        m_area->setRowsMovable(m_reorderable && !busy);
}

void ListPage::setReorderable(bool reorderable)
{
    m_reorderable = reorderable;
    // This reapplies the current busy state so the new reorderable flag takes effect at once.
    setBusy(m_busy);
}

bool ListPage::refuseWhileBusy()
{
    if (m_busy)
        showMessage(Velmora::tr("请等待程序执行完成！"));
    return m_busy;
}

void ListPage::showMessage(const QString &text)
{
    (new MessageDialog(text, this))->show();
}

QString ListPage::askForFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, Velmora::tr("选择目录"), dialogFolder(),
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        qCDebug(lcUi) << "没有选择任何内容";
    else
        rememberFolder(QFileInfo(folder).absolutePath());
    return folder;
}

void ListPage::rememberFolder(const QString &folder)
{
    m_lastFolder = folder;
    // The key includes the class name, for example "folders/MediaPage", so each page type keeps
    // its own folder.
    appSettings()->setValue(QStringLiteral("folders/") + QLatin1String(metaObject()->className()), folder);
}

QString ListPage::dialogFolder() const
{
    const QString kept = appSettings()->value(QStringLiteral("folders/") + QLatin1String(metaObject()->className())).toString();
    // The candidates are the folder from this session, then the stored setting, then the desktop.
    // Empty or missing directories are skipped.
    for (const QString &candidate : {m_lastFolder, kept, desktopPath}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return candidate;
    }
    return QDir::homePath();
}

void ListPage::deleteItem()
{
    if (refuseWhileBusy())
        return;
    // sender() is the clicked delete button of a row, and removeRowOf finds that button's row.
    m_area->removeRowOf(qobject_cast<QPushButton *>(sender()));
}

void ListPage::clearTable()
{
    if (refuseWhileBusy())
        return;
    m_area->clearList();
}

void ListPage::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

bool ListPage::confirm(const QString &question)
{
    return MessageDialog::ask(question, this);
}

void ListPage::layOutWithBar(ListActionBar *bar, FileListArea *list, const std::function<void()> &changed)
{
    setListArea(list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(list);
    // changed() runs even when clearTable refused because a job is busy.
    connect(bar->clearButton(), &QPushButton::clicked, this, [this, changed] {
        clearTable();
        changed();
    });
    connect(list->table()->model(), &QAbstractItemModel::rowsRemoved, this, changed);
}
