#include "pages/isopage.h"
#include "ui/icons.h"
#include "app/translate.h"

#include "jobs/isojob.h"

#include "widgets/openplace.h"
#include "app/formats.h"
#include "ui/metrics.h"
#include "ui/style.h"
#include "app/paths.h"
#include "jobs/jobcontrol.h"
#include "widgets/droparea.h"
#include "widgets/outputfolderpicker.h"
#include "widgets/messagedialog.h"
#include "widgets/filetable.h"
#include "widgets/listactionbar.h"
#include "widgets/settingwidgets.h"
#include "pages/filesystemchoice.h"
#include "widgets/styledpaint.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QDebug>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

IsoSettings::IsoSettings(QWidget *parent) : QWidget(parent)
{
    m_submit = new StartButton(Velmora::tr("开始制作ISO"), this);
    SettingsColumnFrame frame(this, m_submit);
    m_fileSystem = new SettingCombo(this);
    addFileSystemChoices(m_fileSystem);
    frame.addRow(0, Velmora::tr("文件系统："), m_fileSystem);
    m_label = new QLineEdit(this);
    m_label->setMaxLength(16); // what Joliet holds
    m_label->setPlaceholderText(Velmora::tr("文件夹名"));
    m_label->setToolTip(Velmora::tr("映像的卷标，打开映像时显示的名称；不填时使用各文件夹的名字"));
    m_label->setFont(textFont);
    m_label->setFixedHeight(comboBoxSize().height());
    m_label->setProperty("look", QStringLiteral("field"));
    style::quietPlaceholder(m_label);
    frame.addRow(1, Velmora::tr("卷标："), m_label);
    // Left out unless asked for; what is left out is named in each row's result.
    m_hidden = new QCheckBox(Velmora::tr("包含隐藏文件"), this);
    m_hidden->setFont(textFont);
    frame.grid()->addWidget(m_hidden, 2, 1, 1, 3);
    remembered::combo(m_fileSystem, QStringLiteral("iso/fileSystem"));
    remembered::check(m_hidden, QStringLiteral("iso/hidden"));

    // Here the stretch comes before the output rows, which sit at the bottom.
    frame.placeRowsAtBottom();

    m_export = frame.addOutputFolder(Velmora::tr("输出目录"), defaultOutputDir);
}

void IsoSettings::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

IsoList::IsoList(QWidget *parent)
    : FileListArea({Velmora::tr("编号"), Velmora::tr("文件夹名"), Velmora::tr("路径"),
                    Velmora::tr("状态"), Velmora::tr("操作")},
                   new IsoSettings(nullptr), parent)
{
    dropZone()->setText(Velmora::tr("点击添加文件夹到此处"));
    widenPathColumn();
}

IsoPage::IsoPage(QWidget *parent)
    : ListPage(parent), m_bar(new ListActionBar(this)), m_list(new IsoList(this))
{
    setListArea(m_list);
    m_bar->addFileButton()->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_list);

    connect(m_bar->clearButton(), &QPushButton::clicked, this, &IsoPage::clearTable);
    connect(m_bar->addDirButton(), &QPushButton::clicked, this, &IsoPage::addDir);
    connect(m_list->settings()->submitButton(), &QPushButton::clicked, this, &IsoPage::burn);
    connect(m_list->dropZone()->content(), &DropAreaPrompt::clicked, this, &IsoPage::addDir);
    connect(m_list->dropZone(), &DropArea::drapAndDrop, this, &IsoPage::onDragAndDrop,
            Qt::QueuedConnection); // after the drop has ended: it may ask
}

void IsoPage::addRow(const QString &path)
{
    const FileListArea::RowButtons buttons = m_list->appendRow(path, FileListArea::Detail::FullPath, true);
    connect(buttons.openDir, &QPushButton::clicked, this, &IsoPage::openItemDir);
    connect(buttons.del, &QPushButton::clicked, this, &IsoPage::deleteItem);
}

void IsoPage::addDir()
{
    if (refuseWhileBusy())
        return;
    const QString folder = askForFolder();
    if (folder.isEmpty())
        return;
    addRow(folder);
    if (m_list->table()->rowCount() > 0)
        m_list->showTable();
}

void IsoPage::burn()
{
    // While images are being made the same button stops them.
    if (isBusy() && m_worker) {
        // The job may end while the question is open: the answer then stops nothing.
        if (confirm(Velmora::tr("确定要取消正在制作的ISO吗？")) && m_worker)
            m_worker->cancel();
        return;
    }
    if (m_list->table()->rowCount() == 0) {
        showMessage(Velmora::tr("请添加要制作的文件夹！"));
        return;
    }
    if (refuseWhileBusy())
        return;
    const auto fileSystem = DiscFileSystem(m_list->settings()->fileSystemCombo()->currentData().toInt());
    const QString exportDir = m_list->settings()->exportWidget()->text();
    QList<IsoItem> items;
    TreeOptions tree;
    tree.includeHidden = m_list->settings()->hiddenBox()->isChecked();
    const QString label = m_list->settings()->labelEdit()->text();
    for (const QString &path : m_list->paths())
        items << IsoItem{path, exportDir, fileSystem, tree, label};
    setBusy(true);
    auto *worker = new jobs::JobRunner(std::make_unique<jobs::IsoJob>(items));
    connect(worker, &jobs::JobRunner::itemStarted, this, &IsoPage::onItemStarted);
    connect(worker, &jobs::JobRunner::progressChanged, this, &IsoPage::onProgress);
    connect(worker, &jobs::JobRunner::itemEnded, this, &IsoPage::onItemEnded);
    connect(worker, &jobs::JobRunner::ended, this, [this](const jobs::Outcome &outcome) {
        onTotalDone(outcome.text);
        emit jobEnded(outcome);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_worker = worker;
    QPointer<jobs::JobRunner> guard(worker);
    jobs::trackRunning(worker, [guard] {
        if (guard)
            guard->cancel();
    });
    StartButton *submit = m_list->settings()->submitButton();
    m_submitText = submit->text();
    submit->setText(Velmora::tr("取消制作"));
    worker->start(QThread::InheritPriority);
}

void IsoPage::onItemStarted(int i)
{
    m_writing = i;
    m_imageBytes = 0;
    m_list->setRowStatus(i, Velmora::tr("ISO制作中……"), FileListArea::Tone::Neutral);
}

void IsoPage::onProgress(const jobs::Progress &progress)
{
    // Until the image is laid out its size is not known: the row says only that it works.
    if (m_writing < 0 || !progress.known())
        return;
    m_imageBytes = progress.total;
    const int percent = int(progress.done * 100 / progress.total);
    m_list->setRowStatus(m_writing,
                         Velmora::tr("ISO制作中 %1%（%2 / %3）")
                             .arg(percent)
                             .arg(FileListArea::bytesText(progress.done), FileListArea::bytesText(progress.total)),
                         FileListArea::Tone::Neutral);
}

void IsoPage::onItemEnded(int i, const jobs::ItemResult &result)
{
    QString text = result.text;
    const bool sized = i == m_writing && m_imageBytes > 0;
    m_writing = -1;
    if (text.isEmpty()) {
        switch (result.status) {
        case jobs::Status::Succeeded:
        case jobs::Status::SucceededWithNotes:
            // With the size the image came to.
            text = sized ? Velmora::tr("ISO制作完成！（%1）").arg(FileListArea::bytesText(m_imageBytes))
                         : Velmora::tr("ISO制作完成！");
            break;
        case jobs::Status::Failed:
            text = Velmora::tr("ISO制作失败！");
            break;
        case jobs::Status::Cancelled:
            text = Velmora::tr("已取消");
            break;
        }
    }
    m_list->setRowStatus(i, text, FileListArea::toneFor(result.status));
    m_list->setRowDetail(i, result.detail);
    m_renamed += result.renamed;
    if (!jobs::succeeded(result.status))
        return;
    if (QWidget *cell = m_list->table()->cellWidget(i, 4))
        if (auto *button = cell->findChild<QPushButton *>(QStringLiteral("openFolderButton")))
            button->setIcon(ui::icon(QStringLiteral("open_folder")));
}

void IsoPage::onTotalDone(const QString &)
{
    setBusy(false);
    m_list->settings()->submitButton()->setText(m_submitText);
    // Names Windows will show shortened are told once, after the last image.
    if (m_renamed > 0)
        showMessage(Velmora::tr("%1 个文件名已缩短：在 Windows 中会显示缩短后的名称，详见各行的提示。").arg(m_renamed));
    m_renamed = 0;
}

void IsoPage::openItemDir()
{
    const QString folder = m_list->settings()->exportWidget()->text();
    if (!folder.isEmpty())
        openOrShow(this, QUrl::fromLocalFile(folder));
}

void IsoPage::onDragAndDrop(const QList<QUrl> &urls)
{
    if (refuseWhileBusy())
        return;
    // Only folders make images: files are named, with where they do go.
    QStringList files;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir())
            addRow(info.absoluteFilePath());
        else if (info.exists())
            files << info.fileName();
    }
    if (m_list->table()->rowCount() > 0)
        m_list->showTable();
    if (!files.isEmpty())
        showMessage(Velmora::tr("ISO 映像由文件夹制作，以下文件没有添加：\n%1\n\n要把文件刻录到光盘，请使用“数据刻录”。")
                        .arg(files.join(QLatin1Char('\n'))));
}
