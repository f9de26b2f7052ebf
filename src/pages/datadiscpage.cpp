#include "pages/datadiscpage.h"

#include "app/logging.h"
#include "ui/metrics.h"
#include "jobs/capacity.h"
#include "jobs/datadiscjob.h"
#include "jobs/jobcontrol.h"
#include "jobs/jobrunner.h"
#include "jobs/leftout.h"
#include "widgets/capacitybar.h"
#include "widgets/droparea.h"
#include "widgets/drivecombo.h"
#include "widgets/filetable.h"
#include "widgets/listactionbar.h"
#include "widgets/paramwidgets.h"
#include "widgets/progressdialog.h"
#include "widgets/styledpaint.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <memory>
#include <QCoreApplication>

DataDiscSettings::DataDiscSettings(QWidget *parent) : QWidget(parent)
{
    m_submit = new SubmitBtn(QStringLiteral(":/icons/icons/sub_chformat_white.png"), QCoreApplication::translate("Velmora", "开始刻录"), false,
                             this);
    SettingsColumnFrame frame(this, m_submit);
    m_device = new DriveCombo(this);
    m_fileSystem = new SettingCombo(this);
    m_fileSystem->addItem(QStringLiteral("ISO9660"), int(DiscFileSystem::Iso9660));
    m_fileSystem->addItem(QStringLiteral("Joliet"), int(DiscFileSystem::Joliet));
    m_fileSystem->addItem(QStringLiteral("UDF"), int(DiscFileSystem::Udf));
    m_fileSystem->setCurrentIndex(1);
    m_label = new QLineEdit(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), this);
    m_label->setMaxLength(16); // what the volume descriptors hold
    m_label->setFont(textFont);
    m_label->setFixedHeight(comboBoxSize().height());
    m_label->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #027DF0;border-radius:5px;padding-left:5px;color:#484848;}"));
    m_verify = new QCheckBox(QCoreApplication::translate("Velmora", "刻录后校验"), this);
    m_verify->setChecked(true);
    m_verify->setFont(textFont);
    // A backup wants its ".git" and ".config" folders too.
    m_hidden = new QCheckBox(QCoreApplication::translate("Velmora", "包含隐藏文件"), this);
    m_hidden->setChecked(true);
    m_hidden->setFont(textFont);
    frame.addRow(0, QCoreApplication::translate("Velmora", "目标设备："), m_device->box());
    frame.addRow(1, QCoreApplication::translate("Velmora", "文件系统："), m_fileSystem);
    frame.addRow(2, QCoreApplication::translate("Velmora", "光盘名称："), m_label);
    frame.grid()->addWidget(m_verify, 3, 1, 1, 3);
    frame.grid()->addWidget(m_hidden, 4, 1, 1, 3);
    m_image = new QPushButton(QCoreApplication::translate("Velmora", "刻录映像文件…"), this);
    m_image->setFont(textFont);
    m_image->setCursor(Qt::PointingHandCursor);
    m_image->setFixedHeight(comboBoxSize().height());
    m_image->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #027DF0;border-radius:5px;color:#027DF0;background:white;}"
                                          "QPushButton:hover{background:#EEF5FF;}"));
    // Inset like the rows above it, inside the column's border.
    auto *imageRow = new QWidget(this);
    auto *imageLayout = new QHBoxLayout(imageRow);
    imageLayout->setContentsMargins(10, 0, 10, 0);
    imageLayout->addWidget(m_image);
    frame.addFrameRow(imageRow);
}

void DataDiscSettings::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

DataDiscList::DataDiscList(QWidget *parent)
    : FileListArea({QCoreApplication::translate("Velmora", "编号"), QCoreApplication::translate("Velmora", "名称"), QCoreApplication::translate("Velmora", "路径"), QCoreApplication::translate("Velmora", "刻录结果"),
                    QCoreApplication::translate("Velmora", "操作")},
                   new DataDiscSettings(nullptr), parent)
{
    m_param = static_cast<DataDiscSettings *>(settingsColumn());
}

DataDiscPage::DataDiscPage(QWidget *parent)
    : ListPanel(parent), m_center(new DataDiscList(this)), m_bar(new ListActionBar(this)),
      m_progress(new ProgressDialog(this))
{
    setStyleSheet(QStringLiteral("DataDiscPage{background-color:white;}"));
    setAcceptDrops(true);
    m_progress->hide();
    layOutWithBar(m_bar, m_center, [this] { countBytes(); });
    connect(m_bar->addFileButton(), &QPushButton::clicked, this, &DataDiscPage::addFile);
    connect(m_bar->addDirButton(), &QPushButton::clicked, this, &DataDiscPage::addDir);
    connect(m_center->dropZone()->content(), &DropAreaPrompt::clicked, this, &DataDiscPage::addFile);
    connect(m_center->dropZone(), &DropArea::drapAndDrop, this, &DataDiscPage::onDragAndDrop);
    DataDiscSettings *param = m_center->paramWidget();
    connect(param->submitButton(), &QPushButton::clicked, this, &DataDiscPage::burn);
    connect(param->hiddenBox(), &QCheckBox::toggled, this, [this] { countBytes(); });
    connect(param->imageButton(), &QPushButton::clicked, this, [this] { burnImage(); });
    connect(param->deviceCombo(), qOverload<int>(&QComboBox::currentIndexChanged), this, &DataDiscPage::askMedium);
    m_center->capacityBar()->show();
    askMedium();
}

void DataDiscPage::addRow(const QString &path)
{
    if (!m_center->dropZone()->isHidden())
        m_center->showTable();
    const FileListArea::RowButtons buttons = m_center->appendRow(path, FileListArea::Detail::FullPath, false);
    connect(buttons.del, &QPushButton::clicked, this, &DataDiscPage::deleteItem);
}

void DataDiscPage::addFile()
{
    if (refuseWhileBusy())
        return;
    const QStringList files = QFileDialog::getOpenFileNames(this, QCoreApplication::translate("Velmora", "打开文件"), dialogFolder());
    for (const QString &file : files)
        addRow(file);
    if (!files.isEmpty()) {
        rememberFolder(QFileInfo(files.first()).absolutePath());
        countBytes();
    }
}

void DataDiscPage::addDir()
{
    if (refuseWhileBusy())
        return;
    const QString folder = askForFolder();
    if (folder.isEmpty())
        return;
    addRow(folder);
    countBytes();
}

void DataDiscPage::onDragAndDrop(const QList<QUrl> &urls)
{
    if (refuseWhileBusy())
        return;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
            addRow(QFileInfo(url.toLocalFile()).absoluteFilePath());
    }
    countBytes();
}

void DataDiscPage::countBytes()
{
    const QStringList paths = m_center->paths();
    ++m_counting;
    // Hidden entries count when they go on the disc.
    const QDir::Filters filters = m_center->paramWidget()->hiddenBox()->isChecked() ? QDir::Files | QDir::Hidden : QDir::Files;
    // A folder of a hundred thousand files takes a while to count: beside the window.
    auto total = std::make_shared<qint64>(0);
    QThread *count = QThread::create([paths, total, filters] {
        for (const QString &path : paths) {
            const QFileInfo info(path);
            if (!info.isDir()) {
                *total += info.size();
                continue;
            }
            QDirIterator it(path, filters, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                *total += it.fileInfo().size();
            }
        }
    });
    // The thread deletes itself, also when the page went first.
    connect(count, &QThread::finished, count, &QObject::deleteLater);
    connect(count, &QThread::finished, this, [this, total] {
        if (--m_counting == 0) {
            m_bytes = *total;
            updateRoom();
        }
    });
    count->start();
}

void DataDiscPage::askMedium()
{
    const DriveRef drive = m_center->paramWidget()->deviceCombo()->selectedDrive();
    const QString id = drive.id;
    m_medium = MediumInfo();
    m_medium.result = Result::NoMedium;
    updateRoom();
    if (id.isEmpty() || isBusy())
        return;
    DriveModel::current()->queryMedium(drive, this, [this, id](const MediumInfo &medium) {
        if (m_center->paramWidget()->deviceCombo()->selectedDrive().id != id)
            return;
        m_medium = medium;
        updateRoom();
    });
}

static QString bytesText(qint64 bytes)
{
    if (bytes >= 1000000000)
        return QString::number(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
    return QString::number((bytes + 500000) / 1000000) + QStringLiteral(" MB");
}


void DataDiscPage::updateRoom()
{
    const capacity::Room disc = capacity::roomFor(m_medium, capacity::Disc::Any);
    const bool known = !disc.usual;
    const qint64 room = disc.sectors * 2048;
    const qint64 needed = capacity::dataBytesNeeded(m_bytes);
    QString text = QCoreApplication::translate("Velmora", "共 %1 / %2").arg(bytesText(needed), bytesText(room));
    if (needed > room)
        text += QCoreApplication::translate("Velmora", "，超出 %1").arg(bytesText(needed - room));
    if (!known)
        text += QCoreApplication::translate("Velmora", "（按 4.7 GB 光盘计算）");
    m_center->capacityBar()->setMeasure(double(needed), double(room), text);
}

void DataDiscPage::burn()
{
    if (m_center->rowCount() == 0) {
        showMessage(QCoreApplication::translate("Velmora", "请添加要刻录的文件！"));
        return;
    }
    if (isCounting()) {
        showMessage(QCoreApplication::translate("Velmora", "正在统计文件大小，请稍候再试。"));
        return;
    }
    start(QString(), capacity::dataBytesNeeded(m_bytes));
}

void DataDiscPage::burnImage(const QString &imageFile)
{
    QString image = imageFile;
    if (image.isEmpty())
        image = QFileDialog::getOpenFileName(this, QCoreApplication::translate("Velmora", "选择映像文件"), dialogFolder(),
                                             QCoreApplication::translate("Velmora", "光盘映像 (*.iso)"));
    if (image.isEmpty())
        return;
    start(image, QFileInfo(image).size());
}

void DataDiscPage::start(const QString &imageFile, qint64 bytes)
{
    if (refuseWhileBusy())
        return;
    // The drive chosen now is the one burnt to, whatever the list shows by the time
    // the drive has answered.
    const DriveEntry drive = m_center->paramWidget()->deviceCombo()->selectedDrive();
    if (!drive.valid()) {
        showMessage(QCoreApplication::translate("Velmora", "请选择目标设备！"));
        return;
    }
    if (jobs::DriveReservation::isReserved(drive)) {
        showMessage(jobs::driveInUseText());
        return;
    }
    setBusy(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    DriveModel::current()->queryMedium(drive, this, [this, drive, imageFile, bytes](const MediumInfo &medium) {
        QApplication::restoreOverrideCursor();
        setBusy(false);
        const QString notBlank = jobs::notBlankText(medium);
        if (!notBlank.isEmpty()) {
            showMessage(notBlank);
            return;
        }
        if (medium.freeSectors > 0 && bytes > medium.freeSectors * 2048) {
            showMessage(QCoreApplication::translate("Velmora", "光盘空间不足：需要 %1，光盘可用 %2。").arg(bytesText(bytes), bytesText(medium.freeSectors * 2048)));
            return;
        }
        runJob(drive, imageFile);
    });
}

void DataDiscPage::runJob(const DriveEntry &drive, const QString &imageFile)
{
    DataDiscSettings *param = m_center->paramWidget();
    jobs::DataDiscParams params;
    params.drive = drive;
    params.imageFile = imageFile;
    if (imageFile.isEmpty())
        params.sources = m_center->paths();
    params.volumeLabel = param->labelEdit()->text().trimmed();
    if (params.volumeLabel.isEmpty())
        params.volumeLabel = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    params.verify = param->verifyBox()->isChecked();
    params.includeHidden = param->hiddenBox()->isChecked();
    params.fileSystem = DiscFileSystem(param->fileSystemCombo()->currentData().toInt());
    const bool realRecorder = !drive.isVirtual;

    m_progress->prepare();
    m_reason.clear();
    setBusy(true);
    auto *worker = new jobs::JobRunner(std::make_unique<jobs::DataDiscJob>(params));
    connect(worker, &jobs::JobRunner::resultAt, this, [this](const QString &folder, const QStringList &files) {
        m_reason = QCoreApplication::translate("Velmora", "光盘映像已保存到 %1：\n%2").arg(folder, files.join(QCoreApplication::translate("Velmora", "、")));
    });
    const auto finish = [this, imageFile](const jobs::Outcome &outcome) {
        setBusy(false);
        m_progress->setMessage(outcome.text);
        m_progress->setReason(m_reason);
        m_progress->finish(outcome.status);
        if (imageFile.isEmpty())
            m_center->setAllStatus(outcome.text, FileListArea::toneFor(outcome.status));
        askMedium();
    };
    // A source with entries that are not on the disc (or that went on under another
    // name) has a result of its own.
    m_center->clearOwnResults();
    connect(worker, &jobs::JobRunner::itemEnded, this, [this, imageFile](int row, const jobs::ItemResult &result) {
        if (imageFile.isEmpty())
            m_center->setRowOwnResult(row, result.text, result.detail, FileListArea::toneFor(result.status));
    });
    connect(worker, &jobs::JobRunner::ended, this, [this, finish](const jobs::Outcome &outcome) {
        if (!outcome.ok() && !outcome.reason().isEmpty())
            m_reason = outcome.reason();
        if (!outcome.leftOut.isEmpty()) {
            const QString missing = QCoreApplication::translate("Velmora", "未刻录的文件：\n%1")
                                        .arg(jobs::leftOutLines(outcome.leftOut, 10).join(QLatin1Char('\n')));
            m_reason = m_reason.isEmpty() ? missing : m_reason + QStringLiteral("\n\n") + missing;
        }
        finish(outcome);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_progress->watchRunner(worker, realRecorder);
    worker->start(QThread::InheritPriority);
    m_progress->exec();
}
