#include "pages/isopage.h"

#include "jobs/isojob.h"

#include "widgets/openplace.h"
#include "app/formats.h"
#include "ui/metrics.h"
#include "app/paths.h"
#include "jobs/jobcontrol.h"
#include "widgets/droparea.h"
#include "widgets/outputfolderpicker.h"
#include "widgets/messagedialog.h"
#include "widgets/filetable.h"
#include "widgets/listactionbar.h"
#include "widgets/paramwidgets.h"
#include "widgets/styledpaint.h"

#include <QCheckBox>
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
#include <QCoreApplication>

IsoSettings::IsoSettings(QWidget *parent) : QWidget(parent)
{
    m_submit = new SubmitBtn(QStringLiteral(":/icons/icons/sub_chformat_white.png"),
                             QCoreApplication::translate("Velmora", "开始制作ISO"), false, this);
    SettingsColumnFrame frame(this, m_submit);
    m_fileSystem = new SettingCombo(this);
    m_fileSystem->addItem(QStringLiteral("ISO9660"), int(DiscFileSystem::Iso9660));
    m_fileSystem->addItem(QStringLiteral("Joliet"), int(DiscFileSystem::Joliet));
    m_fileSystem->addItem(QStringLiteral("UDF"), int(DiscFileSystem::Udf));
    frame.addRow(0, QCoreApplication::translate("Velmora", "文件系统："), m_fileSystem);
    // Left out unless asked for; what is left out is named in each row's result.
    m_hidden = new QCheckBox(QCoreApplication::translate("Velmora", "包含隐藏文件"), this);
    m_hidden->setFont(textFont);
    frame.grid()->addWidget(m_hidden, 1, 1, 1, 3);

    // Here the stretch comes before the output rows, which sit at the bottom.
    frame.placeRowsAtBottom();

    auto *strip = new QWidget(this);
    strip->setFixedHeight(50);
    strip->setStyleSheet(QStringLiteral("QWidget{border-top:1px solid #E2E2E2;}"));
    auto *stripLayout = new QHBoxLayout(strip);
    auto *caption = new QPushButton(QIcon(QStringLiteral(":/icons/icons/change_dir_title.png")),
                                    QCoreApplication::translate("Velmora", "输出目录"), strip);
    caption->setFlat(true);
    caption->setFont(textFont);
    caption->setStyleSheet(QStringLiteral("QPushButton{border:0px;color:#484848;}"));
    stripLayout->addWidget(caption, 0, Qt::AlignLeft | Qt::AlignVCenter);
    frame.addFrameRow(strip);

    m_export = new OutputFolderPicker(this);
    m_export->setPath(defaultOutputDir);
    frame.addFrameRow(m_export);
}

void IsoSettings::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

IsoList::IsoList(QWidget *parent)
    : FileListArea({QCoreApplication::translate("Velmora", "编号"), QCoreApplication::translate("Velmora", "文件夹名"), QCoreApplication::translate("Velmora", "路径"),
                    QCoreApplication::translate("Velmora", "状态"), QCoreApplication::translate("Velmora", "操作")},
                   new IsoSettings(nullptr), parent)
{
    m_param = static_cast<IsoSettings *>(settingsColumn());
    dropZone()->setText(QCoreApplication::translate("Velmora", "点击添加文件夹到此处"));
}

IsoPage::IsoPage(QWidget *parent)
    : ListPanel(parent), m_bar(new ListActionBar(this)), m_center(new IsoList(this))
{
    setListArea(m_center);
    setStyleSheet(QStringLiteral("IsoPage{background-color:white;}"));
    m_bar->addFileButton()->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_center);
    setAcceptDrops(true);

    connect(m_bar->clearButton(), &QPushButton::clicked, this, &IsoPage::clearTable);
    connect(m_bar->addDirButton(), &QPushButton::clicked, this, &IsoPage::addDir);
    connect(m_center->paramWidget()->submitButton(), &QPushButton::clicked, this, &IsoPage::burn);
    connect(m_center->dropZone()->content(), &DropAreaPrompt::clicked, this, &IsoPage::addDir);
    connect(m_center->dropZone(), &DropArea::drapAndDrop, this, &IsoPage::onDragAndDrop);
}

void IsoPage::addRow(const QString &path)
{
    const FileListArea::RowButtons buttons = m_center->appendRow(path, FileListArea::Detail::FullPath, true);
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
    if (m_center->table()->rowCount() > 0)
        m_center->showTable();
}

void IsoPage::burn()
{
    // While images are being made the same button stops them.
    if (isBusy() && m_worker) {
        // The job may end while the question is open: the answer then stops nothing.
        if (confirm(QCoreApplication::translate("Velmora", "确定要取消正在制作的ISO吗？")) && m_worker)
            m_worker->cancel();
        return;
    }
    if (m_center->table()->rowCount() == 0) {
        showMessage(QCoreApplication::translate("Velmora", "请添加要制作的文件夹！"));
        return;
    }
    if (refuseWhileBusy())
        return;
    const auto fileSystem = DiscFileSystem(m_center->paramWidget()->fileSystemCombo()->currentData().toInt());
    const QString exportDir = m_center->paramWidget()->exportWidget()->text();
    QList<IsoItem> items;
    TreeOptions tree;
    tree.includeHidden = m_center->paramWidget()->hiddenBox()->isChecked();
    for (const QString &path : m_center->paths())
        items << IsoItem{path, exportDir, fileSystem, tree};
    setBusy(true);
    auto *worker = new jobs::JobRunner(std::make_unique<jobs::IsoJob>(items));
    connect(worker, &jobs::JobRunner::itemStarted, this, &IsoPage::onItemStarted);
    connect(worker, &jobs::JobRunner::itemEnded, this, &IsoPage::onItemEnded);
    connect(worker, &jobs::JobRunner::ended, this, [this](const jobs::Outcome &outcome) { onTotalDone(outcome.text); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_worker = worker;
    QPointer<jobs::JobRunner> guard(worker);
    jobs::trackRunning(worker, [guard] {
        if (guard)
            guard->cancel();
    });
    SubmitBtn *submit = m_center->paramWidget()->submitButton();
    m_submitText = submit->text();
    submit->setText(QCoreApplication::translate("Velmora", "取消制作"));
    worker->start(QThread::InheritPriority);
}

void IsoPage::onItemStarted(int i)
{
    m_center->setRowStatus(i, QCoreApplication::translate("Velmora", "ISO制作中……"), FileListArea::Tone::Neutral);
}

void IsoPage::onItemEnded(int i, const jobs::ItemResult &result)
{
    QString text = result.text;
    if (text.isEmpty()) {
        switch (result.status) {
        case jobs::Status::Succeeded:
        case jobs::Status::SucceededWithNotes:
            text = QCoreApplication::translate("Velmora", "ISO制作完成！");
            break;
        case jobs::Status::Failed:
            text = QCoreApplication::translate("Velmora", "ISO制作失败！");
            break;
        case jobs::Status::Cancelled:
            text = QCoreApplication::translate("Velmora", "已取消");
            break;
        }
    }
    m_center->setRowStatus(i, text, FileListArea::toneFor(result.status));
    m_center->setRowDetail(i, result.detail);
    m_renamed += result.renamed;
    if (!jobs::succeeded(result.status))
        return;
    if (QWidget *cell = m_center->table()->cellWidget(i, 4))
        if (auto *button = cell->findChild<QPushButton *>(QStringLiteral("openDirBtn")))
            button->setIcon(QIcon(QStringLiteral(":/icons/icons/itemdirenable.png")));
}

void IsoPage::onTotalDone(const QString &)
{
    setBusy(false);
    m_center->paramWidget()->submitButton()->setText(m_submitText);
    // Names Windows will show shortened are told once, after the last image.
    if (m_renamed > 0)
        showMessage(QCoreApplication::translate("Velmora", "%1 个文件名已缩短：在 Windows 中会显示缩短后的名称，详见各行的提示。").arg(m_renamed));
    m_renamed = 0;
}

void IsoPage::openItemDir()
{
    const QString folder = m_center->paramWidget()->exportWidget()->text();
    if (!folder.isEmpty())
        openOrShow(this, QUrl::fromLocalFile(folder));
}

void IsoPage::onDragAndDrop(const QList<QUrl> &urls)
{
    if (refuseWhileBusy())
        return;
    // Only folders make images; dropped files are left out.
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            addRow(QFileInfo(url.toLocalFile()).absoluteFilePath());
    }
    if (m_center->table()->rowCount() > 0)
        m_center->showTable();
}

void IsoPage::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void IsoPage::dropEvent(QDropEvent *event)
{
    onDragAndDrop(event->mimeData()->urls());
}
