#include "pages/datadiscpage.h"
#include "ui/icons.h"
#include "jobs/writespeed.h"
#include "app/translate.h"

#include "app/logging.h"
#include "ui/metrics.h"
#include "jobs/capacity.h"
#include "jobs/cdimagejob.h"
#include "jobs/datadiscjob.h"
#include "jobs/jobcontrol.h"
#include "jobs/jobrunner.h"
#include "jobs/leftout.h"
#include "widgets/capacitybar.h"
#include "widgets/droparea.h"
#include "widgets/drivecombo.h"
#include "widgets/filetable.h"
#include "widgets/listactionbar.h"
#include "widgets/messagedialog.h"
#include "widgets/settingwidgets.h"
#include "pages/filesystemchoice.h"
#include "widgets/speedcombo.h"
#include "widgets/progressdialog.h"
#include "widgets/styledpaint.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

DataDiscSettings::DataDiscSettings(QWidget *parent) : QWidget(parent)
{
    m_submit = new StartButton(Velmora::tr("开始刻录"), this);
    SettingsColumnFrame frame(this, m_submit);
    m_driveCombo = new DriveCombo(this);
    m_speed = new SpeedCombo(this);
    m_copies = new CopiesCombo(this);
    m_fileSystem = new SettingCombo(this);
    addFileSystemChoices(m_fileSystem);
    m_label = new QLineEdit(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), this);
    m_label->setMaxLength(16); // what the volume descriptors hold
    m_label->setFont(textFont);
    m_label->setFixedHeight(comboBoxSize().height());
    m_label->setProperty("look", QStringLiteral("field"));
    m_verify = new QCheckBox(Velmora::tr("刻录后校验"), this);
    m_verify->setChecked(true);
    m_verify->setFont(textFont);
    // A backup wants its ".git" and ".config" folders too.
    m_hidden = new QCheckBox(Velmora::tr("包含隐藏文件"), this);
    m_hidden->setChecked(true);
    m_hidden->setFont(textFont);
    frame.addRow(0, Velmora::tr("目标设备："), m_driveCombo->box());
    frame.addRow(1, Velmora::tr("刻录速度："), m_speed);
    frame.addRow(2, Velmora::tr("份数："), m_copies);
    frame.addRow(3, Velmora::tr("文件系统："), m_fileSystem);
    frame.addRow(4, Velmora::tr("光盘名称："), m_label);
    frame.grid()->addWidget(m_verify, 5, 1, 1, 3);
    frame.grid()->addWidget(m_hidden, 6, 1, 1, 3);
    // Open by default: the photos of next month go on the same disc.
    auto *close = new WrappingCheckBox(Velmora::tr("完成后关闭光盘（不能再添加文件）"), this);
    m_close = close->box();
    m_close->setChecked(false);
    close->setToolTip(Velmora::tr("不勾选时，CD-R、DVD±R、BD-R 刻录后仍可再添加文件"));
    frame.grid()->addWidget(close, 7, 1, 1, 3);
    // Kept between runs. Closing a disc is asked each time: kept, it would close next
    // month's disc without a word.
    remembered::combo(m_fileSystem, QStringLiteral("data/fileSystem"));
    remembered::text(m_label, QStringLiteral("data/label"));
    remembered::check(m_verify, QStringLiteral("data/verify"));
    remembered::check(m_hidden, QStringLiteral("data/hidden"));
    // Eight rows where other tabs have five: a little closer, so the recorder's note keeps
    // its lines on short screens.
    frame.grid()->setVerticalSpacing(qMax(6, frame.grid()->verticalSpacing() - 4));
}

void DataDiscSettings::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

DataDiscList::DataDiscList(QWidget *parent)
    : FileListArea({Velmora::tr("编号"), Velmora::tr("名称"), Velmora::tr("路径"), Velmora::tr("刻录结果"),
                    Velmora::tr("操作")},
                   new DataDiscSettings(nullptr), parent)
{
    widenPathColumn();
}

DataDiscPage::DataDiscPage(QWidget *parent)
    : ListPage(parent), m_list(new DataDiscList(this)), m_bar(new ListActionBar(this)),
      m_image(m_bar->addButton(QStringLiteral("burn_image"), Velmora::tr("刻录映像文件…"))),
      m_progress(new ProgressDialog(this))
{
    m_progress->hide();
    layOutWithBar(m_bar, m_list, [this] { countBytes(); });
    connect(m_bar->addFileButton(), &QPushButton::clicked, this, &DataDiscPage::addFile);
    connect(m_bar->addDirButton(), &QPushButton::clicked, this, &DataDiscPage::addDir);
    connect(m_list->dropZone()->content(), &DropAreaPrompt::clicked, this, &DataDiscPage::addFile);
    connect(m_list->dropZone(), &DropArea::drapAndDrop, this, &DataDiscPage::onDragAndDrop,
            Qt::QueuedConnection); // after the drop has ended: it may ask
    DataDiscSettings *param = m_list->settings();
    connect(param->submitButton(), &QPushButton::clicked, this, &DataDiscPage::burn);
    connect(param->hiddenBox(), &QCheckBox::toggled, this, [this] { countBytes(); });
    m_image->setObjectName(QStringLiteral("burnImageButton"));
    connect(m_image, &QPushButton::clicked, this, [this] { burnImage(); });
    connect(param->driveCombo(), qOverload<int>(&QComboBox::currentIndexChanged), this, &DataDiscPage::askMedium);
    // A disc put in or taken out: its room and its files, at once.
    connect(DriveModel::current(), &DriveModel::mediumChanged, this, [this](const QString &node) {
        // Not while a job holds the drive (this tab's, or a copy waiting for its blank disc).
        const DriveEntry drive = m_list->settings()->driveCombo()->selectedDrive();
        if (drive.node == node && !isBusy() && !jobs::DriveReservation::isReserved(drive))
            askMedium();
    });
    // "清空" takes the new files away; the disc's own come back as the disc holds them.
    connect(m_bar->clearButton(), &QPushButton::clicked, this, [this] {
        if (isBusy())
            return;
        m_keepBoth.clear();
        showDisc(m_disc);
    });
    m_list->capacityBar()->show();
    askMedium();
}

void DataDiscPage::addRow(const QString &path)
{
    if (!m_list->dropZone()->isHidden())
        m_list->showTable();
    const FileListArea::RowButtons buttons = m_list->appendRow(path, FileListArea::Detail::FullPath, false);
    connect(buttons.del, &QPushButton::clicked, this, &DataDiscPage::removeNewRow);
}

void DataDiscPage::addPaths(const QStringList &paths)
{
    Clash forRest = Clash::Ask;
    bool added = false;
    // The same file twice on a data disc is a slip (it would go on as "doc (2).txt"): the
    // second is left out, and said.
    QStringList listed = m_list->paths();
    QStringList twice;
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (listed.contains(path)) {
            twice << QDir::toNativeSeparators(path);
            continue;
        }
        listed << path;
        if (discRowNamed(name) >= 0 && !settleClash(name, paths.size() > 1 ? &forRest : nullptr))
            continue;
        addRow(path);
        added = true;
    }
    if (added)
        countBytes();
    if (!twice.isEmpty())
        showMessage(Velmora::tr("以下文件或文件夹已在列表中，没有再添加：\n%1").arg(twice.join(QLatin1Char('\n'))));
}

int DataDiscPage::discRowNamed(const QString &name) const
{
    // A disc nothing can be added to has nothing a new file could replace.
    if (m_disc.state != jobs::DiscFiles::State::Appendable)
        return -1;
    for (int row = 0; row < m_list->discRowCount(); ++row) {
        if (m_list->discName(row) == name && m_list->discMark(row) == FileListArea::DiscMark::Kept)
            return row;
    }
    return -1;
}

bool DataDiscPage::settleClash(const QString &name, Clash *forRest)
{
    if (m_keepBoth.contains(name))
        return true;
    Clash choice = forRest ? *forRest : Clash::Ask;
    if (choice == Clash::Ask) {
        bool all = false;
        const int picked = MessageDialog::choose(
            Velmora::tr("光盘上已有“%1”。\n\n替换：新添加的取代光盘上的（旧的仍占用光盘空间）\n"
                        "保留两者：新添加的改名后放在它旁边\n跳过：不添加这一项")
                .arg(name),
            {Velmora::tr("替换"), Velmora::tr("保留两者"), Velmora::tr("跳过")}, 2, this, forRest ? &all : nullptr);
        choice = picked == 0 ? Clash::Replace : picked == 1 ? Clash::KeepBoth : Clash::Skip;
        if (all)
            *forRest = choice;
    }
    switch (choice) {
    case Clash::Replace:
        m_list->setDiscMark(discRowNamed(name), FileListArea::DiscMark::Replaced);
        updateRoom();
        return true;
    case Clash::KeepBoth:
        m_keepBoth << name;
        return true;
    case Clash::Ask:
    case Clash::Skip:
        break;
    }
    return false;
}

bool DataDiscPage::settleClashesBeforeBurn()
{
    Clash forRest = Clash::Ask;
    for (int row = m_list->rowCount() - 1; row >= 0; --row) {
        if (m_list->isDiscRow(row))
            continue;
        const QString name = QFileInfo(m_list->rowPath(row)).fileName();
        if (discRowNamed(name) >= 0 && !settleClash(name, &forRest))
            m_list->removeRowAt(row);
    }
    return hasDiscWork();
}

bool DataDiscPage::hasDiscWork() const
{
    bool work = !m_list->paths().isEmpty() || m_list->settings()->closeBox()->isChecked();
    for (int row = 0; row < m_list->discRowCount(); ++row)
        work = work || m_list->discMark(row) != FileListArea::DiscMark::Kept;
    return work;
}

void DataDiscPage::removeNewRow()
{
    if (refuseWhileBusy())
        return;
    auto *button = qobject_cast<QPushButton *>(sender());
    const int row = m_list->rowOf(button);
    if (row < 0)
        return;
    const QString name = QFileInfo(m_list->rowPath(row)).fileName();
    m_list->removeRowAt(row);
    // The disc's entry it was to replace stays, unless another new one of the name is left.
    for (int other = 0; other < m_list->rowCount(); ++other) {
        if (!m_list->isDiscRow(other) && QFileInfo(m_list->rowPath(other)).fileName() == name)
            return;
    }
    m_keepBoth.removeAll(name);
    for (int disc = 0; disc < m_list->discRowCount(); ++disc) {
        if (m_list->discName(disc) == name && m_list->discMark(disc) == FileListArea::DiscMark::Replaced)
            m_list->setDiscMark(disc, FileListArea::DiscMark::Kept);
    }
    updateRoom();
}

void DataDiscPage::toggleDiscRow()
{
    if (refuseWhileBusy())
        return;
    const int row = m_list->rowOf(qobject_cast<QPushButton *>(sender()));
    if (row < 0 || !m_list->isDiscRow(row))
        return;
    const QString name = m_list->discName(row);
    switch (m_list->discMark(row)) {
    case FileListArea::DiscMark::Kept:
        m_list->setDiscMark(row, FileListArea::DiscMark::Hidden);
        break;
    case FileListArea::DiscMark::Replaced:
        // Back on the disc: the new one of its name goes beside it.
        m_keepBoth << name;
        m_list->setDiscMark(row, FileListArea::DiscMark::Kept);
        break;
    case FileListArea::DiscMark::Hidden:
        m_list->setDiscMark(row, FileListArea::DiscMark::Kept);
        break;
    }
    updateRoom();
}

void DataDiscPage::addFile()
{
    if (refuseWhileBusy())
        return;
    const QStringList files = QFileDialog::getOpenFileNames(this, Velmora::tr("打开文件"), dialogFolder());
    if (!files.isEmpty())
        rememberFolder(QFileInfo(files.first()).absolutePath());
    addPaths(files);
}

void DataDiscPage::addDir()
{
    if (refuseWhileBusy())
        return;
    const QString folder = askForFolder();
    if (folder.isEmpty())
        return;
    addPaths({folder});
}

void DataDiscPage::onDragAndDrop(const QList<QUrl> &urls)
{
    if (refuseWhileBusy())
        return;
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
            paths << QFileInfo(url.toLocalFile()).absoluteFilePath();
    }
    addPaths(paths);
}

void DataDiscPage::countBytes()
{
    const QStringList paths = m_list->paths();
    ++m_counting;
    // Hidden entries count when they go on the disc.
    const QDir::Filters filters = m_list->settings()->hiddenBox()->isChecked() ? QDir::Files | QDir::Hidden : QDir::Files;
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
    const DriveRef drive = m_list->settings()->driveCombo()->selectedDrive();
    const QString id = drive.id;
    m_medium = MediumInfo();
    m_medium.result = Result::NoMedium;
    m_list->settings()->speedCombo()->showSpeedsFor(0, {});
    updateRoom();
    if (id.isEmpty() || drive.id != m_disc.driveId)
        showDisc(jobs::DiscFiles()); // another drive's disc is not this one's
    if (id.isEmpty() || isBusy())
        return;
    DriveModel::current()->queryMedium(drive, this, [this, drive](const MediumInfo &medium) {
        if (m_list->settings()->driveCombo()->selectedDrive().id != drive.id)
            return;
        m_medium = medium;
        m_list->settings()->speedCombo()->showSpeedsFor(medium.profile, medium.writeSpeeds);
        updateRoom();
        // A disc with files (the desktop may have mounted it: the drive then says busy)
        // is listed with them.
        if (medium.blank || drive.isVirtual || medium.result == Result::NoMedium) {
            ++m_discQuery; // a read still out is of a disc no longer there
            showDisc(jobs::DiscFiles());
        } else {
            readDisc(drive);
        }
    });
}

void DataDiscPage::askDiscFiles(const DriveRef &drive, std::function<void(const jobs::DiscFiles &, bool)> done)
{
    ++m_readingDisc;
    const int query = ++m_discQuery;
    auto answer = std::make_shared<jobs::DiscFiles>();
    DriveModel::current()->ask([drive, answer] { *answer = jobs::readDiscFiles(drive); }, this, [=] {
        --m_readingDisc;
        // An earlier read answering late, or a drive no longer chosen, is not the list's.
        done(*answer, query == m_discQuery && m_list->settings()->driveCombo()->selectedDrive().id == drive.id);
    });
}

void DataDiscPage::readDisc(const DriveRef &drive)
{
    askDiscFiles(drive, [this](const jobs::DiscFiles &files, bool current) {
        if (current && !isBusy())
            showDisc(files);
    });
}

static bool sameDisc(const jobs::DiscFiles &a, const jobs::DiscFiles &b)
{
    return a.state == jobs::DiscFiles::State::Appendable && b.state == a.state && a.volumeName == b.volumeName
           && a.usedSectors == b.usedSectors;
}

void DataDiscPage::showDisc(const jobs::DiscFiles &files)
{
    // A drive that did not answer this time (spinning up, held a moment by another
    // program) still holds the disc listed: what the user chose for it stays.
    const bool noAnswer = files.state == jobs::DiscFiles::State::Unknown
                          && (files.result == Result::DriveBusy || files.result == Result::DriveNotResponding);
    const bool listed = m_disc.state == jobs::DiscFiles::State::Appendable || m_disc.readOnly;
    if (noAnswer && files.driveId == m_disc.driveId && listed)
        return;
    // The same disc read again keeps what the user chose for its entries.
    QHash<QString, FileListArea::DiscMark> marks;
    const bool same = sameDisc(files, m_disc);
    for (int row = 0; same && row < m_list->discRowCount(); ++row)
        marks.insert(m_list->discName(row), m_list->discMark(row));
    if (!same) {
        m_keepBoth.clear();
        // The disc's own name, unless the user has typed one.
        QLineEdit *label = m_list->settings()->labelEdit();
        if (files.state == jobs::DiscFiles::State::Appendable && !files.volumeName.isEmpty() && !label->isModified())
            label->setText(files.volumeName);
    }
    m_list->removeDiscRows();
    m_disc = files;
    const bool appendable = files.state == jobs::DiscFiles::State::Appendable;
    // A disc nothing can be added to, whose files could be read, shows them all the same.
    const bool readOnly = files.state == jobs::DiscFiles::State::Refused && files.readOnly;
    for (int i = 0; (appendable || readOnly) && i < files.entries.size(); ++i) {
        const jobs::DiscEntry &entry = files.entries.at(i);
        const QString detail = entry.folder ? Velmora::tr("光盘上的文件夹（%1）").arg(FileListArea::sizeText(entry.bytes))
                                            : Velmora::tr("光盘上的文件（%1）").arg(FileListArea::sizeText(entry.bytes));
        QPushButton *button = m_list->insertDiscRow(entry.name, detail);
        if (readOnly) {
            button->setEnabled(false);
            m_list->setRowStatus(i, Velmora::tr("已在光盘上（只读）"), FileListArea::Tone::Neutral);
            m_list->setRowDetail(i, files.refusal);
            continue;
        }
        connect(button, &QPushButton::clicked, this, &DataDiscPage::toggleDiscRow);
        m_list->setDiscMark(i, marks.value(entry.name, FileListArea::DiscMark::Kept));
    }
    // One disc at a time takes a session.
    m_list->settings()->copiesCombo()->setEnabled(!appendable);
    updateRoom();
}

void DataDiscPage::updateRoom()
{
    const qint64 needed = capacity::dataBytesNeeded(m_bytes);
    if (m_disc.state == jobs::DiscFiles::State::Appendable) {
        const qint64 used = m_disc.usedSectors * 2048;
        const bool known = m_disc.freeSectors >= 0;
        const qint64 free = qMax<qint64>(0, m_disc.freeSectors) * 2048;
        QString text = known ? Velmora::tr("光盘已用 %1，新增 %2 / 可用 %3")
                                   .arg(FileListArea::bytesText(used), FileListArea::bytesText(needed), FileListArea::bytesText(free))
                             : Velmora::tr("光盘已用 %1，新增 %2（剩余空间未知）")
                                   .arg(FileListArea::bytesText(used), FileListArea::bytesText(needed));
        if (known && needed > free)
            text += Velmora::tr("，超出 %1").arg(FileListArea::bytesText(needed - free));
        bool marked = false;
        for (int row = 0; row < m_list->discRowCount(); ++row)
            marked = marked || m_list->discMark(row) != FileListArea::DiscMark::Kept;
        if (marked)
            text += Velmora::tr("（隐藏和替换的文件仍占用空间）");
        m_list->capacityBar()->setMeasure(double(used + needed), double(known ? used + free : used + needed), text);
        return;
    }
    if (m_disc.state == jobs::DiscFiles::State::Refused && m_disc.readOnly) {
        m_list->capacityBar()->setMeasure(1.0, 1.0, m_disc.refusal);
        return;
    }
    const capacity::Room disc = capacity::roomFor(m_medium, capacity::Disc::Any);
    const bool known = !disc.usual;
    const qint64 room = disc.sectors * 2048;
    QString text = Velmora::tr("共 %1 / %2").arg(FileListArea::bytesText(needed), FileListArea::bytesText(room));
    if (needed > room)
        text += Velmora::tr("，超出 %1").arg(FileListArea::bytesText(needed - room));
    if (!known)
        text += Velmora::tr("（按 4.7 GB 光盘计算）");
    m_list->capacityBar()->setMeasure(double(needed), double(room), text);
}

void DataDiscPage::burn()
{
    // On a disc with files, hiding some or closing it is a burn of its own.
    const bool appendable = m_disc.state == jobs::DiscFiles::State::Appendable;
    if (appendable ? !hasDiscWork() : m_list->paths().isEmpty()) {
        showMessage(Velmora::tr("请添加要刻录的文件！"));
        return;
    }
    if (isCounting()) {
        showMessage(Velmora::tr("正在统计文件大小，请稍候再试。"));
        return;
    }
    start(QString(), capacity::dataBytesNeeded(m_bytes));
}

bool DataDiscPage::isCueSheet(const QString &path)
{
    return path.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive);
}

void DataDiscPage::burnImage(const QString &imageFile)
{
    QString image = imageFile;
    if (image.isEmpty())
        image = QFileDialog::getOpenFileName(this, Velmora::tr("选择映像文件"), dialogFolder(),
                                             Velmora::tr("光盘映像 (*.iso *.img *.cue)") + QStringLiteral(";;")
                                                 + Velmora::tr("所有文件 (*)"));
    if (image.isEmpty())
        return;
    // A CUE sheet's size says nothing of the disc's: its room is checked as it is laid out.
    start(image, isCueSheet(image) ? 0 : QFileInfo(image).size());
}

void DataDiscPage::start(const QString &imageFile, qint64 bytes)
{
    if (refuseWhileBusy())
        return;
    // The drive chosen now is the one burnt to, whatever the list shows by the time
    // the drive has answered.
    const DriveEntry drive = m_list->settings()->driveCombo()->selectedDrive();
    if (!drive.valid()) {
        showMessage(Velmora::tr("请选择目标设备！"));
        return;
    }
    if (jobs::DriveReservation::isReserved(drive)) {
        showMessage(jobs::driveInUseText());
        return;
    }
    setBusy(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // A CUE sheet is a CD's image: the virtual recorder has a CD-R for it.
    const VirtualTask task = isCueSheet(imageFile) ? VirtualTask::AudioCd : VirtualTask::Data;
    DriveModel::current()->queryMedium(drive, this, [this, drive, imageFile, bytes](const MediumInfo &medium) {
        if (!medium.blank && !drive.isVirtual && imageFile.isEmpty() && medium.result != Result::NoMedium) {
            // A disc with files: added to when it takes more, as the list showed it.
            askDiscFiles(drive, [this, drive, medium](const jobs::DiscFiles &files, bool current) {
                QApplication::restoreOverrideCursor();
                setBusy(false);
                if (files.state != jobs::DiscFiles::State::Appendable) {
                    if (current)
                        showDisc(files);
                    showMessage(files.state == jobs::DiscFiles::State::Refused
                                    ? Velmora::tr("请插入空白光盘！") + QLatin1Char('\n') + files.refusal
                                    : jobs::notBlankText(medium));
                    return;
                }
                if (!current || !sameDisc(files, m_disc)) {
                    if (current)
                        showDisc(files);
                    showMessage(Velmora::tr("光驱中是另一张光盘，列表已换成它上面的文件，请确认后再开始刻录。"));
                    return;
                }
                if (!settleClashesBeforeBurn()) {
                    showMessage(Velmora::tr("请添加要刻录的文件！"));
                    return;
                }
                const qint64 needed = capacity::dataBytesNeeded(m_bytes);
                if (files.freeSectors >= 0 && needed > files.freeSectors * 2048) {
                    showMessage(Velmora::tr("光盘空间不足：需要 %1，光盘可用 %2。")
                                    .arg(FileListArea::bytesText(needed), FileListArea::bytesText(files.freeSectors * 2048)));
                    return;
                }
                runJob(drive, QString(), true);
            });
            return;
        }
        QApplication::restoreOverrideCursor();
        setBusy(false);
        const QString notBlank = jobs::notBlankText(medium);
        if (!notBlank.isEmpty()) {
            showMessage(notBlank);
            return;
        }
        if (imageFile.isEmpty() && m_disc.state == jobs::DiscFiles::State::Appendable) {
            // The list showed a disc with files; a blank one is in the drive now.
            showDisc(jobs::DiscFiles());
            showMessage(Velmora::tr("光驱中是另一张光盘，列表已换成它上面的文件，请确认后再开始刻录。"));
            return;
        }
        if (imageFile.isEmpty() && m_list->paths().isEmpty()) {
            showMessage(Velmora::tr("请添加要刻录的文件！"));
            return;
        }
        if (medium.freeSectors > 0 && bytes > medium.freeSectors * 2048) {
            showMessage(Velmora::tr("光盘空间不足：需要 %1，光盘可用 %2。").arg(FileListArea::bytesText(bytes), FileListArea::bytesText(medium.freeSectors * 2048)));
            return;
        }
        runJob(drive, imageFile, false);
    }, task);
}

void DataDiscPage::runJob(const DriveEntry &drive, const QString &imageFile, bool append)
{
    DataDiscSettings *param = m_list->settings();
    jobs::DataDiscParams params;
    params.drive = drive;
    params.imageFile = imageFile;
    if (imageFile.isEmpty())
        params.sources = m_list->paths();
    params.volumeLabel = param->labelEdit()->text().trimmed();
    if (params.volumeLabel.isEmpty())
        params.volumeLabel = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    params.verify = param->verifyBox()->isChecked();
    params.writeSpeed = param->speedCombo()->choice();
    params.copies = param->copiesCombo()->copies();
    params.includeHidden = param->hiddenBox()->isChecked();
    params.fileSystem = DiscFileSystem(param->fileSystemCombo()->currentData().toInt());
    // An image is a whole disc, closed as one (a video DVD's plays only so).
    params.closeDisc = !imageFile.isEmpty() || param->closeBox()->isChecked();
    params.append = append;
    for (int row = 0; append && row < m_list->discRowCount(); ++row) {
        if (m_list->discMark(row) == FileListArea::DiscMark::Hidden)
            params.hiddenOnDisc << m_list->discName(row);
        else if (m_list->discMark(row) == FileListArea::DiscMark::Replaced)
            params.replacedOnDisc << m_list->discName(row);
    }
    const bool realRecorder = !drive.isVirtual;

    m_progress->prepare();
    m_reason.clear();
    setBusy(true);
    std::unique_ptr<jobs::Job> job;
    if (isCueSheet(imageFile)) {
        jobs::CdImageParams image;
        image.drive = drive;
        image.cueSheet = imageFile;
        image.writeSpeed = params.writeSpeed;
        image.copies = params.copies;
        image.verify = params.verify;
        job = std::make_unique<jobs::CdImageJob>(image);
    } else {
        job = std::make_unique<jobs::DataDiscJob>(params);
    }
    auto *worker = new jobs::JobRunner(std::move(job));
    connect(worker, &jobs::JobRunner::resultAt, this, [this](const QString &folder, const QStringList &files) {
        m_reason = Velmora::tr("光盘映像已保存到 %1：\n%2").arg(folder, files.join(QLatin1Char('\n')));
    });
    const auto finish = [this, imageFile](const jobs::Outcome &outcome) {
        setBusy(false);
        m_progress->setMessage(outcome.text);
        m_progress->setReason(m_reason);
        m_progress->finish(outcome.status, jobs::writtenAtText(outcome));
        if (imageFile.isEmpty())
            m_list->setAllStatus(outcome.text, FileListArea::toneFor(outcome.status));
        askMedium();
    };
    // A source with entries that are not on the disc (or that went on under another
    // name) has a result of its own.
    m_list->clearOwnResults();
    // Sources are the new files' rows, below the disc's.
    QVector<int> sourceRows;
    for (int row = 0; row < m_list->rowCount(); ++row)
        if (!m_list->isDiscRow(row))
            sourceRows << row;
    connect(worker, &jobs::JobRunner::itemEnded, this, [this, imageFile, sourceRows](int item, const jobs::ItemResult &result) {
        if (imageFile.isEmpty() && item >= 0 && item < sourceRows.size())
            m_list->setRowOwnResult(sourceRows.at(item), result.text, result.detail, FileListArea::toneFor(result.status));
    });
    connect(worker, &jobs::JobRunner::ended, this, [this, finish](const jobs::Outcome &outcome) {
        if (!outcome.ok() && !outcome.reason().isEmpty())
            m_reason = outcome.reason();
        if (!outcome.leftOut.isEmpty()) {
            const QString missing = Velmora::tr("未刻录的文件：\n%1")
                                        .arg(jobs::leftOutLines(outcome.leftOut, 10).join(QLatin1Char('\n')));
            m_reason = m_reason.isEmpty() ? missing : m_reason + QStringLiteral("\n\n") + missing;
        }
        finish(outcome);
        emit jobEnded(outcome);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_progress->watchRunner(worker, realRecorder);
    worker->start(QThread::InheritPriority);
    m_progress->exec();
}
