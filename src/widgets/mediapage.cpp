#include "widgets/speedcombo.h"
#include "app/formats.h"
#include "widgets/mediapage.h"
#include "jobs/writespeed.h"
#include "app/translate.h"

#include "jobs/jobrunner.h"
#include "widgets/drivecombo.h"

#include "app/logging.h"
#include "jobs/jobcontrol.h"

#include "app/paths.h"
#include "widgets/capacitybar.h"
#include "widgets/droparea.h"
#include "widgets/filelistarea.h"
#include "widgets/messagedialog.h"
#include "widgets/filetable.h"
#include "widgets/openplace.h"
#include "widgets/listactionbar.h"
#include "widgets/settingwidgets.h"
#include "widgets/progressdialog.h"

#include <QApplication>
#include <QDebug>

#include <memory>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <QCoreApplication>

MediaPage::MediaPage(const QStringList *formats, MediaNeed need, QWidget *parent)
    : ListPage(parent), m_formats(formats), m_bar(new ListActionBar(this)),
      m_progress(new ProgressDialog(this)), m_need(need)
{
    m_progress->hide();
    // The window may outlive the event loop: probers stop with the application too.
    const std::shared_ptr<std::atomic<bool>> gone = m_gone;
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [gone] { *gone = true; });
}

void MediaPage::setUp(FileListArea *list)
{
    m_list = list;
    layOutWithBar(m_bar, list, [this] { emit listChanged(); });
    setReorderable(true);
    // The order of the list is the order on the disc: a row goes up or down with the
    // buttons, Ctrl+Up/Ctrl+Down or the mouse.
    QPushButton *up = m_bar->addButton(QStringLiteral("move_up"), Velmora::tr("上移"));
    QPushButton *down = m_bar->addButton(QStringLiteral("move_down"), Velmora::tr("下移"));
    up->setObjectName(QStringLiteral("moveUpButton"));
    down->setObjectName(QStringLiteral("moveDownButton"));
    up->setToolTip(Velmora::tr("把选中的文件上移（Ctrl+↑），也可以用鼠标拖动"));
    down->setToolTip(Velmora::tr("把选中的文件下移（Ctrl+↓），也可以用鼠标拖动"));
    const auto moveCurrent = [this](int by) {
        if (refuseWhileBusy())
            return;
        const int row = m_list->table()->currentRow();
        if (row >= 0)
            m_list->moveRow(row, by < 0 ? row - 1 : row + 2);
        m_list->table()->setFocus();
    };
    connect(up, &QPushButton::clicked, this, [moveCurrent] { moveCurrent(-1); });
    connect(down, &QPushButton::clicked, this, [moveCurrent] { moveCurrent(1); });
    const auto followSelection = [this, up, down] {
        const int row = m_list->table()->currentRow();
        up->setEnabled(row > 0);
        down->setEnabled(row >= 0 && row < m_list->rowCount() - 1);
    };
    connect(m_list->table(), &QTableWidget::currentCellChanged, this, followSelection);
    connect(m_list->table()->model(), &QAbstractItemModel::rowsRemoved, this, followSelection);
    connect(m_list->table()->model(), &QAbstractItemModel::rowsInserted, this, followSelection);
    followSelection();
    connect(m_list, &FileListArea::rowMoved, this, [this] { emit listChanged(); });
    connect(m_bar->addFileButton(), &QPushButton::clicked, this, &MediaPage::addFile);
    connect(m_bar->addDirButton(), &QPushButton::clicked, this, &MediaPage::addDir);
    connect(this, &MediaPage::listChanged, this, &MediaPage::updateRoom);
    // The room on the disc: asked whenever another drive is chosen.
    connect(targetDrives(), qOverload<int>(&QComboBox::currentIndexChanged), this, &MediaPage::askMedium);
    // ... and when the disc in it changes.
    connect(DriveModel::current(), &DriveModel::mediumChanged, this, [this](const QString &node) {
        // Not while a job holds the drive (a copy waiting for its blank disc): it asks itself.
        const DriveEntry drive = targetDrives()->selectedDrive();
        if (drive.node == node && !isBusy() && !jobs::DriveReservation::isReserved(drive))
            askMedium();
    });
    m_list->capacityBar()->show();
    askMedium();
    connect(m_list->dropZone()->content(), &DropAreaPrompt::clicked, this, &MediaPage::addFile);
    connect(m_list->dropZone(), &DropArea::drapAndDrop, this, &MediaPage::onDragAndDrop,
            Qt::QueuedConnection); // after the drop has ended: it may ask
}

formats::Kind MediaPage::kind() const
{
    return m_need == MediaNeed::Audio ? formats::Kind::Audio : formats::Kind::Video;
}

void MediaPage::addPaths(const QStringList &paths)
{
    if (refuseWhileBusy())
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const formats::Gathered gathered = formats::gather(paths, kind());
    QApplication::restoreOverrideCursor();
    // The same file twice is mostly a slip (a folder added after some of its files), now
    // and then meant (a clip shown twice): asked, once for all of them.
    QStringList files = gathered.files;
    QStringList listed = m_list->paths();
    QStringList again;
    for (const QString &file : qAsConst(files)) {
        if (listed.contains(file) && !again.contains(file))
            again << file;
        listed << file;
    }
    if (!again.isEmpty()) {
        QStringList names;
        for (const QString &file : again.mid(0, 8))
            names << QDir::toNativeSeparators(file);
        if (again.size() > 8)
            names << Velmora::tr("……等 %1 个文件").arg(again.size());
        const int choice = MessageDialog::choose(
            Velmora::tr("以下文件已在列表中（或这次添加了两次）：\n%1\n\n要再添加一次吗？").arg(names.join(QLatin1Char('\n'))),
            {Velmora::tr("不再添加"), Velmora::tr("再添加一次")}, 0, this);
        if (choice == 0) {
            const QStringList before = m_list->paths();
            QStringList kept;
            for (const QString &file : qAsConst(files)) {
                if (!before.contains(file) && !kept.contains(file))
                    kept << file;
            }
            files = kept;
        }
    }
    for (const QString &file : qAsConst(files)) {
        // A CD is filled by minutes, a DVD by bytes.
        const FileListArea::Detail detail = m_need == MediaNeed::Audio ? FileListArea::Detail::PlayingTime
                                                                        : FileListArea::Detail::FileSize;
        const FileListArea::RowButtons buttons = m_list->appendRow(file, detail, false);
        connect(buttons.del, &QPushButton::clicked, this, &MediaPage::deleteItem);
        rowAppended(m_list->rowCount() - 1);
    }
    if (m_list->rowCount() > 0)
        m_list->showTable();
    probeNewRows();
    const QString refused = formats::refusalText(gathered, kind());
    if (!refused.isEmpty())
        showMessage(refused);
}

void MediaPage::addFile()
{
    if (refuseWhileBusy())
        return;
    QFileDialog dialog(this, Velmora::tr("打开文件"), dialogFolder());
    QStringList patterns;
    for (const QString &format : *m_formats)
        patterns << QStringLiteral("*.") + format;
    const QString kindName = kind() == formats::Kind::Video ? Velmora::tr("视频文件") : Velmora::tr("音频文件");
    dialog.setNameFilters({kindName + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
                           Velmora::tr("所有文件") + QStringLiteral(" (*)")});
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted)
        return;
    rememberFolder(dialog.directory().absolutePath());
    addPaths(dialog.selectedFiles());
}

void MediaPage::addDir()
{
    if (refuseWhileBusy())
        return;
    const QString folder = askForFolder();
    if (folder.isEmpty())
        return;
    addPaths({folder});
}

void MediaPage::onDragAndDrop(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    addPaths(paths);
}

void MediaPage::probeNewRows()
{
    QStringList paths;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->rowDuration(row) == -1) {
            paths << m_list->rowPath(row);
            m_list->setRowDuration(row, -2); // asked
        }
    }
    emit listChanged();
    if (paths.isEmpty())
        return;
    ++m_probing;
    // libmediainfo reads each file's headers: quick for a few, long for a hundred, so it
    // never runs on this thread. Answers come back one by one.
    // The prober never touches the panel: the panel may be destroyed on its own thread
    // meanwhile. Answers go to the application, which hands them on while the panel is
    // there; a panel that goes stops the prober at the next file.
    QPointer<MediaPage> guard(this);
    const std::shared_ptr<std::atomic<bool>> gone = m_gone;
    QThread *probe = QThread::create([paths, guard, gone] {
        for (const QString &path : paths) {
            if (*gone)
                return;
            const MediaFacts facts = probeMedia(path);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, path, facts] {
                if (guard)
                    guard->applyProbe(path, facts);
            }, Qt::QueuedConnection);
        }
    });
    // The thread deletes itself, also when the panel went first.
    connect(probe, &QThread::finished, probe, &QObject::deleteLater);
    connect(probe, &QThread::finished, this, [this] {
        if (--m_probing == 0 && m_burnWhenProbed) {
            m_burnWhenProbed = false;
            QApplication::restoreOverrideCursor();
            setBusy(false);
            continueBurn();
        }
    });
    probe->start();
}

void MediaPage::applyProbe(const QString &path, const MediaFacts &facts)
{
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->rowDuration(row) != -2 || m_list->rowPath(row) != path)
            continue;
        m_list->setRowDuration(row, facts.durationMs);
        const QString reason = unusableReason(facts, m_need);
        if (!reason.isEmpty())
            m_list->setRowExcluded(row, reason);
    }
    fileProbed(path, facts);
    emit listChanged();
}

QStringList MediaPage::jobFiles()
{
    QStringList files;
    m_jobRows.clear();
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->isRowExcluded(row))
            continue;
        files << m_list->rowPath(row);
        m_jobRows << row;
    }
    return files;
}

void MediaPage::onItemEnded(int jobIndex, const jobs::ItemResult &result)
{
    if (jobIndex < 0 || jobIndex >= m_jobRows.size())
        return;
    m_list->setRowOwnResult(m_jobRows.at(jobIndex), result.text, result.detail, FileListArea::toneFor(result.status));
}

bool MediaPage::readyToBurn(const DriveEntry &drive)
{
    if (m_list->table()->rowCount() == 0) {
        showMessage(Velmora::tr("请添加要刻录的文件！"));
        return false;
    }
    if (!drive.valid()) {
        showMessage(Velmora::tr("请选择目标设备！"));
        return false;
    }
    if (jobs::DriveReservation::isReserved(drive)) {
        showMessage(jobs::driveInUseText());
        return false;
    }
    return !refuseWhileBusy();
}

void MediaPage::burn()
{
    if (!readyToBurn(targetDrives()->selectedDrive()))
        return;
    if (isProbing()) {
        // The files just added are still being read: the burn goes on once they are.
        m_burnWhenProbed = true;
        setBusy(true);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        return;
    }
    continueBurn();
}

void MediaPage::continueBurn()
{
    QStringList leftOut;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->isRowExcluded(row))
            leftOut << QFileInfo(m_list->rowPath(row)).fileName();
    }
    if (leftOut.size() == m_list->rowCount()) {
        showMessage(Velmora::tr("列表中的文件都无法读取，没有可以刻录的文件：\n") + leftOut.join(QLatin1Char('\n')));
        return;
    }
    // Asked before anything starts, so the notice is never behind the progress dialog.
    if (!leftOut.isEmpty()
        && !MessageDialog::askOverList(Velmora::tr("以下文件无法读取，不会刻录到光盘。只刻录其余的文件吗？\n\n")
                                           + leftOut.join(QLatin1Char('\n')),
                                       Velmora::tr("继续刻录"), this))
        return;

    // The drive checked is the drive burnt to, whatever the list shows by then.
    const DriveEntry drive = targetDrives()->selectedDrive();
    const QString id = drive.id;
    // Busy while asking: the list stays as it is and a second click is refused. The
    // drive is asked off this thread; a spinning-up drive can take seconds.
    setBusy(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    DriveModel::current()->queryMedium(drive, this, [this, id, drive](const MediumInfo &medium) {
        QApplication::restoreOverrideCursor();
        setBusy(false);
        m_medium = medium;
        m_mediumId = id;
        updateRoom();
        const QString notBlank = jobs::notBlankText(medium);
        if (!notBlank.isEmpty()) {
            showMessage(notBlank);
            return;
        }
        // Hours of converting are wasted on a list the disc cannot hold: said first.
        const QString tooMuch = roomProblem(medium);
        if (!tooMuch.isEmpty()) {
            showMessage(tooMuch);
            return;
        }
        startJob(drive);
    }, virtualTask());
}

VirtualTask MediaPage::virtualTask() const
{
    return m_need == MediaNeed::Audio ? VirtualTask::AudioCd : VirtualTask::VideoDvd;
}

void MediaPage::askMedium()
{
    const DriveRef drive = targetDrives()->selectedDrive();
    const QString id = drive.id;
    m_mediumId = id;
    m_medium = MediumInfo();
    m_medium.result = Result::NoMedium;
    speedChoice()->showSpeedsFor(0, {});
    updateRoom();
    if (id.isEmpty() || isBusy())
        return;
    DriveModel::current()->queryMedium(drive, this, [this, id](const MediumInfo &medium) {
        // An answer for a drive no longer chosen is old news.
        if (id != m_mediumId)
            return;
        m_medium = medium;
        speedChoice()->showSpeedsFor(medium.profile, medium.writeSpeeds);
        updateRoom();
    }, virtualTask());
}

void MediaPage::updateRoom()
{
    if (m_list)
        showRoom(m_list->capacityBar(), m_medium);
}

void MediaPage::onResultAt(const QString &folder, const QStringList &files)
{
    m_resultFolder = folder;
    m_resultFiles = files;
}

void MediaPage::beginJob()
{
    m_progress->prepare();
    m_reason.clear();
    m_resultFolder.clear();
    m_resultFiles.clear();
    m_list->clearOwnResults();
    setBusy(true);
}

void MediaPage::onFailureReason(const QString &text)
{
    m_reason = text;
}

void MediaPage::startRunner(jobs::JobRunner *runner, const DriveRef &drive)
{
    connect(runner, &jobs::JobRunner::itemEnded, this, &MediaPage::onItemEnded);
    connect(runner, &jobs::JobRunner::resultAt, this, &MediaPage::onResultAt);
    m_cutShort.clear();
    connect(runner, &jobs::JobRunner::ended, this, [this](const jobs::Outcome &outcome) {
        if (!outcome.ok() && !outcome.reason().isEmpty())
            onFailureReason(outcome.reason());
        m_cutShort = outcome.cutShort;
        finishJob(outcome);
        emit jobEnded(outcome);
    });
    connect(runner, &QThread::finished, runner, &QObject::deleteLater);
    m_progress->watchRunner(runner, !drive.isVirtual);
    runner->start(QThread::InheritPriority);
    m_progress->exec();
    // Files that could only be converted in part: the user may still want what there is
    // (a film that breaks in its last minute); asked once the result was read. What was
    // accepted holds for the run it was asked for, not for every later one.
    if (m_cutShort.isEmpty())
        m_acceptShort.clear();
    if (!m_cutShort.isEmpty()) {
        const QStringList cut = m_cutShort;
        m_cutShort.clear();
        QStringList names;
        for (const QString &path : cut)
            names << QFileInfo(path).fileName();
        if (MessageDialog::ask(Velmora::tr("以下文件已损坏，只能转换出前面的一部分：\n%1\n\n"
                                                      "仍要用转换出的部分刻录吗？").arg(names.join(QLatin1Char('\n'))), this)) {
            m_acceptShort += cut;
            // Again from the checks: the disc may have changed meanwhile.
            QTimer::singleShot(0, this, &MediaPage::burn);
        }
    }
}

void MediaPage::finishJob(const jobs::Outcome &outcome)
{
    const QString &reason = outcome.text;
    const bool succeeded = outcome.ok();
    setBusy(false);
    // The disc in the drive changed (or the virtual recorder got a fresh one).
    askMedium();
    m_progress->setMessage(reason);
    if (succeeded && !m_resultFolder.isEmpty())
        m_reason = Velmora::tr("光盘映像已保存到 %1：\n%2").arg(m_resultFolder, m_resultFiles.join(QLatin1Char('\n')));
    m_progress->setReason(m_reason);
    m_progress->finish(outcome.status, jobs::writtenAtText(outcome));
    m_list->setAllStatus(reason, FileListArea::toneFor(outcome.status));
    if (succeeded && !m_resultFolder.isEmpty()) {
        const QUrl folder = QUrl::fromLocalFile(m_resultFolder);
        for (const int row : qAsConst(m_jobRows)) {
            if (QPushButton *open = m_list->addOpenDirButton(row)) {
                disconnect(open, &QPushButton::clicked, this, nullptr);
                connect(open, &QPushButton::clicked, this, [this, folder] { openOrShow(this, folder); });
            }
        }
    }
}

