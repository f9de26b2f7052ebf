#include "jobs/datadiscjob.h"
#include "jobs/sectorcopy.h"
#include "jobs/appendpoint.h"
#include "jobs/writespeed.h"
#include "app/translate.h"

#include "drive/discreader.h"

#include "app/logging.h"
#include "app/sleepinhibitor.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "iso/fsimage/filesystemimage.h"
#include "iso/isobuilder.h"
#include "iso/isoreader.h"
#include "jobs/copies.h"
#include "jobs/leftout.h"
#include "jobs/readahead.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <memory>
#include <optional>

namespace jobs {

void DataDiscJob::addSource(FileSystemImage &layout, int index)
{
    const QString source = m_params.sources.at(index);
    SourceResult &result = m_sources[index];
    const QFileInfo info(source);
    if (!info.exists()) {
        result.leftOut << LeftOut{source, info.isSymLink() ? LeftOutReason::DanglingLink : LeftOutReason::Vanished};
        return;
    }
    // Two sources of one name (two folders called "photos") both go on the disc: the
    // later one under a free name, which its row tells.
    // A file keeps its extension ("report (2).pdf"), so it still opens with its program.
    const QString own = info.fileName();
    const int dot = info.isDir() ? -1 : own.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? own.left(dot) : own, extension = dot > 0 ? own.mid(dot) : QString();
    QString name = own;
    for (int n = 2; layout.root()->nameTaken(name); ++n)
        name = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
    if (name != own)
        result.renamedTo = name;
    if (info.isDir()) {
        if (Result::failed(layout.root()->addDirectory(name, QFile::encodeName(name)))) {
            result.leftOut << LeftOut{source, LeftOutReason::Unreadable};
            return;
        }
        TreeOptions options;
        options.includeHidden = m_params.includeHidden;
        addFolderTree(layout.root()->item(name), source, &result.leftOut, options);
    } else if (!info.isFile()) {
        result.leftOut << LeftOut{source, LeftOutReason::SpecialFile};
    } else if (Result::failed(layout.root()->addFileNative(name, QFile::encodeName(source)))) {
        result.leftOut << LeftOut{source, LeftOutReason::Unreadable};
    }
}

namespace {
bool under(const QString &path, const QStringList &roots)
{
    return std::any_of(roots.begin(), roots.end(), [&path](const QString &root) {
        return path == root || path.startsWith(root + QLatin1Char('/'));
    });
}
} // namespace

std::optional<Outcome> DataDiscJob::findAppendPoint(Recorder &recorder)
{
    auto at = std::make_unique<AppendPoint>();
    if (std::optional<Outcome> refused = readAppendPoint(recorder, at.get(), true))
        return cancelRequested() ? failed(refused->text, refused->code) : *refused;
    if (!at->blank)
        m_append = std::move(at);
    return std::nullopt;
}

QString DataDiscJob::addFilesOnDisc(FileSystemImage &layout)
{
    for (const isoread::Node &n : m_append->tree.nodes) {
        const QString top = n.path.section(QLatin1Char('/'), 0, 0);
        if (under(n.path, m_params.hiddenOnDisc) || m_params.replacedOnDisc.contains(top))
            continue;
        const int slash = n.path.lastIndexOf(QLatin1Char('/'));
        FsiDirectoryItem *in = layout.root();
        if (slash > 0)
            for (const QString &part : n.path.left(slash).split(QLatin1Char('/')))
                in = in ? in->item(part) : nullptr;
        if (!in)
            return QLatin1Char('/') + n.path; // its folder could not be kept
        // A name's own bytes where they are not UTF-8 (Latin-1, Shift-JIS): two such
        // names are two files, not one taken twice.
        const QByteArray own = n.rawName.isEmpty() ? n.name.toUtf8() : n.rawName;
        ResultCode code = Result::Ok;
        if (n.folder) {
            code = in->addDirectory(n.name, own);
            if (!Result::failed(code) && n.modified > 0)
                in->item(n.name, own)->setModified(QDateTime::fromSecsSinceEpoch(n.modified, Qt::UTC));
        } else if (!n.linkTarget.isEmpty()) {
            code = in->addSymlink(n.name, own, n.linkTarget);
        } else {
            // Kept as one run: a big file's pieces must follow each other on the disc.
            quint32 next = n.extents.isEmpty() ? 0 : n.extents.first().lba;
            for (const isoread::Extent &e : n.extents) {
                if (e.lba != next)
                    return QLatin1Char('/') + n.path;
                next = e.lba + (e.bytes + 2047) / 2048;
            }
            code = in->addFileOnDisc(n.name, own, n.extents.isEmpty() ? 0 : n.extents.first().lba, n.size, n.modified,
                                     n.mode & 0111);
        }
        if (Result::failed(code)) {
            qCWarning(lcJobs) << "the disc's" << n.path << "could not be kept:" << resultText(code);
            return QLatin1Char('/') + n.path;
        }
    }
    return QString();
}

QString DataDiscJob::movedOnDisc(Recorder &recorder)
{
    isoread::Tree now;
    if (!isoread::readTree(dataSectorsOf(recorder), m_append->overwritable ? 0 : m_append->start, &now))
        return QStringLiteral("/");
    // By the name's own bytes too: names in other encodings may read alike as text.
    const auto key = [](const isoread::Node &n) -> QString { return n.path + QChar(0) + QString::fromLatin1(n.rawName.toHex()); };
    QHash<QString, quint32> where;
    for (const isoread::Node &n : now.nodes)
        if (!n.folder && !n.extents.isEmpty())
            where.insert(key(n), n.extents.first().lba);
    for (const isoread::Node &n : m_append->tree.nodes) {
        if (n.folder || !n.linkTarget.isEmpty() || n.extents.isEmpty() || under(n.path, m_params.hiddenOnDisc)
            || m_params.replacedOnDisc.contains(n.path.section(QLatin1Char('/'), 0, 0)))
            continue;
        // In the new tree at its place, and its first and last sectors readable.
        const quint32 first = n.extents.first().lba;
        const quint32 last = n.extents.last().lba + qMax<quint32>(1, (n.extents.last().bytes + 2047) / 2048) - 1;
        if (where.value(key(n), 0xFFFFFFFFu) != first || dataSectorsOf(recorder)(first, 1).size() != 2048
            || dataSectorsOf(recorder)(last, 1).size() != 2048)
            return QLatin1Char('/') + n.path;
    }
    return QString();
}

namespace {
constexpr qint64 kChunkBytes = 64 * 1024; // compared one at a time: a difference is found where it is

quint64 digest(QCryptographicHash &hash)
{
    const QByteArray d = hash.result();
    hash.reset();
    return qFromLittleEndian<quint64>(d.constData());
}

// Passes the image through to the writer and keeps a short checksum of every 64 KiB it
// took, so the read-back can say where the disc differs without a copy of the image.
class Checksummed : public QIODevice
{
public:
    Checksummed(QIODevice &inner, std::function<bool()> cancelled)
        : m_inner(inner), m_cancelled(std::move(cancelled)), m_hash(QCryptographicHash::Md5)
    {
        QIODevice::open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 size() const override { return m_inner.size(); }
    // Call once everything was read.
    const std::vector<quint64> &chunks()
    {
        if (m_inChunk > 0) {
            m_chunks.push_back(digest(m_hash));
            m_inChunk = 0;
        }
        return m_chunks;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // A stop request ends the stream: the writer stops at the next block.
        if (m_cancelled())
            return -1;
        const qint64 n = m_inner.read(data, maxSize);
        for (qint64 at = 0; at < n;) {
            const qint64 take = qMin(n - at, kChunkBytes - m_inChunk);
            m_hash.addData(data + at, int(take));
            m_inChunk += take;
            at += take;
            if (m_inChunk == kChunkBytes) {
                m_chunks.push_back(digest(m_hash));
                m_inChunk = 0;
            }
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_inner;
    std::function<bool()> m_cancelled;
    QCryptographicHash m_hash;
    qint64 m_inChunk = 0;
    std::vector<quint64> m_chunks;
};

// Reads the written bytes back (from the drive, or from the virtual recorder's file) and
// compares them chunk by chunk; firstBad gets the byte offset of the first chunk that
// differs or that the disc cannot give (-1: none). A drive that is gone, holds no disc,
// stops answering or is held by another program leaves firstBad at -1 with its code: the
// check could not be made, which says nothing against the disc. Anything else the drive
// refuses (a medium error, an address past the end of what was written) is the disc's.
ResultCode compareBack(const std::function<QByteArray(qint64 offset, qint64 length, ResultCode *)> &read,
                       qint64 bytes, const std::vector<quint64> &sent, const std::function<bool()> &cancelled,
                       const std::function<void(qint64)> &progress, qint64 *firstBad)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    *firstBad = -1;
    for (qint64 offset = 0, k = 0; offset < bytes; offset += kChunkBytes, ++k) {
        if (cancelled())
            return Result::Cancelled;
        const qint64 length = qMin(kChunkBytes, bytes - offset);
        ResultCode code = Result::Ok;
        const QByteArray back = read(offset, length, &code);
        if (back.size() != length || size_t(k) >= sent.size()) {
            if (code == Result::DriveGone || code == Result::NoMedium || code == Result::DriveNotResponding
                || code == Result::DriveBusy || code == Result::PermissionDenied)
                return code;
            *firstBad = offset;
            return Result::failed(code) ? code : Result::ImageUnreadable;
        }
        hash.addData(back);
        if (digest(hash) != sent[size_t(k)]) {
            *firstBad = offset;
            return Result::Ok;
        }
        progress(offset + length);
    }
    return Result::Ok;
}
} // namespace

// A disc's file system at sector 16: an ISO 9660 volume descriptor, or the volume
// recognition sequence of a UDF-only one ("BEA01", "BOOT2" before it, then NSR02/NSR03).
static bool holdsDiscFileSystem(QFile &image)
{
    if (!image.seek(16 * 2048))
        return false;
    const QByteArray descriptor = image.read(6);
    const bool found = descriptor.size() == 6
                       && (descriptor.mid(1, 5) == "CD001" || descriptor.mid(1, 5) == "BEA01"
                           || descriptor.mid(1, 5) == "BOOT2" || descriptor.mid(1, 4) == "NSR0");
    return image.seek(0) && found;
}

Outcome DataDiscJob::run(JobObserver &observer)
{
    const QString burnFailed = Velmora::tr("刻录失败！");
    if (!m_params.drive.valid())
        return failed(burnFailed, Result::RecorderNotFound);
    const RecorderHold drive(m_params.drive, VirtualTask::Data);
    if (!drive.valid())
        return failed(burnFailed, Result::DriveInUse);
    const bool toVirtual = m_params.drive.isVirtual;
    m_sources = QVector<SourceResult>(m_params.sources.size());
    if (m_params.append) {
        // The virtual recorder's disc is a new one every time; an image or another
        // disc's sectors were laid out for a disc's start, not for a later session.
        if (toVirtual || !m_params.imageFile.isEmpty() || m_params.sourceDrive.valid())
            return failed(burnFailed, Result::MediumNotSupported);
        observer.stageText(Velmora::tr("正在读取光盘上已有的文件"));
        ResultCode code = Result::Ok;
        // A disc with files is one the desktop has mounted.
        std::unique_ptr<Recorder> probe = DriveModel::openRecorder(m_params.drive, &code, RecorderAccess::Unmounting);
        if (!probe)
            return failed(burnFailed, code);
        if (const std::optional<Outcome> refused = findAppendPoint(*probe))
            return *refused;
    }

    // What goes on the disc: an image file as it is, or the sources' image made as the
    // drive takes it (its data read from the sources on demand).
    std::unique_ptr<QIODevice> image;
    std::unique_ptr<FileSystemImageResult> made;
    if (m_params.sourceDrive.valid()) {
        // Shared: the desktop has the original mounted.
        ResultCode code = Result::Ok;
        m_sourceRecorder = DriveModel::openRecorder(m_params.sourceDrive, &code, RecorderAccess::Shared);
        if (!m_sourceRecorder)
            return failed(burnFailed, code);
        quint16 profile = mmc::profile::None;
        (void)m_sourceRecorder->loadedProfile(&profile, 30'000); // unknown: DVD's slowest speed when reading again
        m_sourceReader = std::make_unique<SectorCopy>(*m_sourceRecorder, profile, m_params.skipUnreadable, cancelCheck());
        auto stream = std::make_unique<DiscSectorStream>(*m_sourceReader, m_params.sourceFirst, m_params.sourceSectors);
        m_sourceStream = stream.get();
        image = std::move(stream);
    } else if (!m_params.imageFile.isEmpty()) {
        auto file = std::make_unique<QFile>(m_params.imageFile);
        if (!file->open(QIODevice::ReadOnly))
            return failed(burnFailed, Result::ImageUnreadable);
        // Any file would go onto the disc as it is and read back alike, a CUE sheet's text
        // too: only a disc's file system is burnt as an image, refused before the drive
        // is touched otherwise.
        if (!m_params.sectorsOfADisc && !holdsDiscFileSystem(*file))
            return failed(Velmora::tr("刻录失败：%1 不是光盘映像").arg(QFileInfo(m_params.imageFile).fileName()),
                          Result::NotADiscImage);
        image = std::move(file);
    } else {
        observer.stageText(Velmora::tr("正在整理文件"));
        FileSystemImage layout;
        (void)layout.setDefaultsForMedium(1); // a known type: always taken
        // A later session carries on ISO 9660 with Rock Ridge and Joliet; a UDF bridge
        // describes one session, so the new tree goes without one (readers then take the
        // Joliet or Rock Ridge tree, which holds every file).
        const int systems = fileSystemsFor(m_params.fileSystem) & (m_append ? ~int(FileSystemImage::UDF) : ~0);
        const QString label = m_append && m_params.volumeLabel.isEmpty() ? m_append->tree.volumeName : m_params.volumeLabel;
        if (Result::failed(layout.setFileSystemsToCreate(systems)) || Result::failed(layout.setVolumeName(label.left(16)))
            || (m_append && Result::failed(layout.setSessionStart(m_append->start))))
            return failed(burnFailed, Result::Unexpected);
        if (m_append) {
            const QString lost = addFilesOnDisc(layout);
            if (!lost.isEmpty())
                return Outcome::failure(Velmora::tr("刻录失败：光盘上原有的 %1 无法保留在新的目录中，光盘没有写入").arg(lost),
                                        Result::Unexpected);
        }
        for (int i = 0; i < m_params.sources.size(); ++i)
            addSource(layout, i);
        ResultCode code = Result::Ok;
        made = layout.createResultImage(&code);
        if (!made)
            return failed(burnFailed, code);
        // A source on a hung share is walked away from when the user stops.
        made->setCancelCheck(cancelCheck());
        image = made->imageStream();
    }
    // Each copy from the same layout (or image file): nothing is made twice.
    const qint64 neededSectors = (image->size() + 2047) / 2048;
    bool first = true;
    Outcome outcome = runCopies(m_append ? 1 : m_params.copies, m_params.drive, neededSectors, observer, cancelCheck(),
                     [this] { setStage(Stage::Preparing); }, [&]() -> Outcome {
        if (!first) {
            if (made) {
                image = made->imageStream();
            } else if (m_sourceReader) {
                auto stream = std::make_unique<DiscSectorStream>(*m_sourceReader, m_params.sourceFirst, m_params.sourceSectors);
                m_sourceStream = stream.get();
                image = std::move(stream);
            } else {
                auto file = std::make_unique<QFile>(m_params.imageFile);
                if (!file->open(QIODevice::ReadOnly))
                    return failed(burnFailed, Result::ImageUnreadable);
                image = std::move(file);
            }
        }
        first = false;
        return burnOnce(observer, *image, made.get(), toVirtual);
    }, Velmora::tr("刻录成功！校验通过"), burnFailed);
    m_sourceStream = nullptr; // went with image
    return outcome;
}

DataDiscJob::DataDiscJob(DataDiscParams params) : m_params(std::move(params)) {}

DataDiscJob::~DataDiscJob() = default;

QVector<quint32> DataDiscJob::sourceUnreadable() const
{
    return m_sourceReader ? m_sourceReader->unreadable : QVector<quint32>();
}

Outcome DataDiscJob::burnOnce(JobObserver &observer, QIODevice &image, FileSystemImageResult *made, bool toVirtual)
{
    const QString burnFailed = Velmora::tr("刻录失败！");
    const qint64 bytes = image.size();
    // Read ahead of the drive (growisofs keeps a ring buffer of the same size).
    ReadAhead ahead(image, 32 << 20);
    Checksummed sent(ahead, cancelCheck());

    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(m_params.drive, &code, RecorderAccess::Unmounting);
    if (!recorder)
        return failed(burnFailed, code);
    setStage(Stage::WritingDisc);
    observer.stageText(Velmora::tr("正在写入光盘"));
    QString speedNote;
    std::optional<Outcome::WrittenAt> written;
    {
        // Awake and with the tray shut from the first write until the disc is closed,
        // a failed one too.
        std::optional<SleepInhibitor> awake;
        if (!toVirtual)
            awake.emplace(Velmora::tr("正在刻录光盘"));
        Recorder::TrayLock tray(*recorder);
        // Image files have no speed, unless the virtual recorder was asked to write like a drive.
        const bool likeADrive = !toVirtual || DriveModel::virtualRecorderPaced();
        if (likeADrive)
            speedNote = applyWriteSpeed(*recorder, m_params.writeSpeed);
        int formatted = -1;
        // Bytes: written, then (with the check) compared, over one bar. The words say
        // the speed in x of the disc (an image file has none) and the drive's buffer.
        const qint64 handled = m_params.verify ? 2 * bytes : bytes;
        quint16 profile = mmc::profile::None;
        if (likeADrive)
            (void)recorder->currentProfile(&profile); // unknown: speeds in MB/s
        Recorder *writer = recorder.get();
        DataSession session;
        session.leaveOpen = !m_params.closeDisc;
        // The disc the tree was read from, still: another one put in meanwhile would get
        // a tree pointing at sectors of the first.
        if (m_append && dataSectorsOf(*recorder)(m_append->treeAt + 16, 1) != m_append->descriptor)
            return Outcome::failure(Velmora::tr("刻录失败：光驱中的光盘已更换，请重新开始"), Result::MediumNotSupported);
        if (m_append) {
            session.append = true;
            session.start = m_append->start;
            if (m_append->overwritable && made) {
                // The new descriptors, for sector 16 on.
                auto whole = made->imageStream();
                QByteArray descriptors;
                for (int k = 0; k < 8 && whole->seek((16 + k) * 2048); ++k) {
                    const QByteArray sector = whole->read(2048);
                    descriptors += sector;
                    if (sector.size() != 2048 || quint8(sector.at(0)) == 255)
                        break;
                }
                session.descriptors = descriptors;
            }
        }
        code = recorder->writeDataImage(sent, [&observer, handled, bytes, profile, writer, likeADrive, &ahead](qint64 done, qint64) {
            Progress progress{done, handled};
            progress.activity = Activity::Writing;
            progress.amount = done;
            progress.amountTotal = bytes;
            progress.profile = profile;
            progress.blockBytes = 2048;
            progress.readAhead = ahead.fillPercent();
            if (likeADrive)
                progress.driveBuffer = writer->driveBufferFill();
            observer.progress(progress);
        }, [&observer, &formatted](quint16 done) {
            // A new BD-RE is formatted first, which can take long: said with the drive's count.
            const int percent = int(done) * 100 / 65536;
            if (percent != formatted)
                observer.stageText(Velmora::tr("正在格式化光盘（%1%）").arg(formatted = percent));
        }, session);
        // A disc left half written is closed, so the drive gives it back readable (a
        // disc meant to stay open only its session, not for good).
        if (Result::failed(code) && !toVirtual)
            (void)recorder->finishInterruptedWrite(Recorder::Writer::ThisRecorder, session.leaveOpen || session.append);
        if (!Result::failed(code) && likeADrive)
            written = writtenAt(*recorder);
        if (!Result::failed(code) && recorder->closedInsteadOfOpen())
            speedNote += Velmora::tr("（这张光盘只能一次写完，已关闭，不能再添加文件）");
    }
    // Nothing reads the sources any more: a source that failed can be asked why. An
    // original being read again slowly over a scratch is not waited for once the
    // recorder has failed.
    if (Result::failed(code) && m_sourceReader)
        m_sourceReader->abort();
    ahead.stop();
    // Blamed only where the stream ran dry: the read-ahead may have met a scratch ahead
    // of a recorder that failed on its own.
    if (code == Result::ImageUnreadable && m_sourceStream && m_sourceStream->why() != Result::Ok
        && m_sourceStream->why() != Result::Cancelled && !cancelRequested()) {
        // The original could not be read on: the copy stops unfinished, and says where.
        const ResultCode why = m_sourceStream->why();
        if (!m_params.skipUnreadable && !m_sourceReader->unreadable.isEmpty()) {
            const quint32 sector = m_sourceReader->unreadable.last();
            const QStringList files = filesHolding(*m_sourceRecorder, {sector});
            const QString where = files.isEmpty() ? Velmora::tr("第 %1 扇区").arg(sector) : files.join(Velmora::tr("、"));
            return Outcome::failure(Velmora::tr("刻录失败：原盘上 %1 无法读取，光盘未能写完").arg(where), why);
        }
        return Outcome::failure(Velmora::tr("刻录失败：无法读取原盘（%1），光盘未能写完").arg(resultText(why)), why);
    }
    if (Result::failed(code)) {
        // A source that changed, vanished or could not be read while it was burnt is named.
        const QString failedSource = made ? made->failedSource() : QString();
        if (!cancelRequested() && !failedSource.isEmpty()) {
            const ResultCode why = made->failedSourceReason();
            return Outcome::failure(why == Result::SourceReadFailed
                                        ? Velmora::tr("刻录失败：无法读取 %1").arg(failedSource)
                                        : Velmora::tr("刻录失败：%1 在刻录时被修改").arg(failedSource),
                                    why);
        }
        return toVirtual ? failedOnVirtual(burnFailed, code) : failed(burnFailed, code);
    }
    const QStringList exported = toVirtual ? DriveModel::current()->virtualRecorderExports() : QStringList();
    // Sources slower than the drive cost time, not the disc: said beside the success
    // (the virtual recorder never waits for anything).
    const int starved = toVirtual ? 0 : recorder->starvedWrites();
    const QString slower = starved > 0 ? Velmora::tr("（但文件读取跟不上刻录速度，刻录机暂停等待过 %1 次，"
                                                         "刻录用时较长，光盘不受影响）").arg(starved)
                                       : QString();
    if (toVirtual && !exported.isEmpty()) {
        // Every copy's image is named, the earlier ones too.
        m_exportedNames << QFileInfo(exported.last()).fileName();
        observer.resultAt(virtualRecorderFolder(), m_exportedNames);
    }
    // Done. Sources with entries that are not on the disc, or that went on under another
    // name, say so in their own rows, and the result says how many are missing (hidden
    // entries the user left out are named in the row, not counted); what the check could
    // not do and a source that could not keep up are noted beside it.
    const auto succeeded = [&](const QString &text, const QString &checkNote = QString()) {
        QList<LeftOut> missing;
        for (int i = 0; i < m_sources.size(); ++i) {
            const SourceResult &source = m_sources.at(i);
            if (source.leftOut.isEmpty() && source.renamedTo.isEmpty())
                continue;
            const QList<LeftOut> mine = missingOf(source.leftOut);
            QStringList detail;
            if (!source.renamedTo.isEmpty())
                detail << Velmora::tr("光盘上已有同名项目，改名为 %1").arg(source.renamedTo);
            if (!source.leftOut.isEmpty())
                detail << Velmora::tr("未刻录：") << leftOutLines(source.leftOut);
            ItemResult row{Status::Succeeded, QString(), detail.join(QLatin1Char('\n')), 0};
            if (!mine.isEmpty()) {
                row.status = Status::SucceededWithNotes;
                row.text = Velmora::tr("刻录成功！但有 %1 个文件未刻录").arg(mine.size());
            } else if (!source.renamedTo.isEmpty()) {
                row.status = Status::SucceededWithNotes;
                row.text = Velmora::tr("刻录成功！已改名为 %1").arg(source.renamedTo);
            } else {
                row.text = text + checkNote;
            }
            observer.itemEnded(i, row);
            missing += mine;
        }
        // Never "校验通过" over a disc that lacks what the user gave.
        const QString said = missing.isEmpty() ? text + checkNote
                                               : Velmora::tr("刻录成功！但有 %1 个文件未刻录").arg(missing.size())
                                                     + checkNote;
        Outcome outcome = slower.isEmpty() && missing.isEmpty() && speedNote.isEmpty()
                              ? Outcome::success(said)
                              : Outcome::successWithNotes(said + slower + speedNote);
        outcome.leftOut = missing;
        outcome.underrunPauses = starved;
        outcome.writtenAt = written;
        return outcome;
    };
    if (!m_params.verify)
        return succeeded(Velmora::tr("刻录成功！"));

    // The check: every sector read back and compared with what was sent.
    setStage(Stage::Preparing);
    observer.stageText(Velmora::tr("正在校验"));
    const std::vector<quint64> &chunks = sent.chunks();
    const auto progress = [&observer, bytes](qint64 done) {
        Progress progress{bytes + done, 2 * bytes};
        progress.activity = Activity::Checking;
        progress.amount = done;
        progress.amountTotal = bytes;
        observer.progress(progress);
    };
    qint64 bad = -1;
    // The virtual recorder hands its disc out as a file: that file is what is read. A real
    // disc is read through the recorder that wrote it: the desktop mounts a new disc at
    // once, and a second exclusive open would then be refused.
    DiscReader disc = toVirtual ? DiscReader(exported.value(exported.size() - 1)) : DiscReader(*recorder);
    // An added session lies where it was written, not at the disc's start.
    const qint64 base = m_append ? qint64(m_append->start) * 2048 : 0;
    code = compareBack([&disc, base](qint64 offset, qint64 length, ResultCode *why) {
        return disc.readBytes(base + offset, length, why);
    }, bytes, chunks, cancelCheck(), progress, &bad);
    if (m_append && bad < 0 && !Result::failed(code) && code != Result::Cancelled) {
        const QString moved = movedOnDisc(*recorder);
        if (!moved.isEmpty())
            return Outcome::failure(Velmora::tr("校验失败：光盘上原有的 %1 在新的目录中找不到了").arg(moved), Result::Ok);
    }
    if (code == Result::Cancelled)
        return succeeded(Velmora::tr("刻录成功！"), Velmora::tr("（校验已取消）"));
    if (bad < 0 && !Result::failed(code))
        return succeeded(Velmora::tr("刻录成功！校验通过"));
    // The check could not run (the drive went away or refused to read): the burn itself
    // went through.
    if (bad < 0)
        return succeeded(Velmora::tr("刻录成功！"),
                         Velmora::tr("（未能校验：%1）").arg(resultText(code)));
    // Say where: the file that holds the first bytes that differ, or its sector.
    const QString where = made ? made->sourceAt(bad) : QString();
    qCWarning(lcJobs) << "the disc differs from what was written at byte" << bad << where;
    return Outcome::failure(where.isEmpty() ? Velmora::tr("校验失败：第 %1 扇区起与写入的数据不同").arg(bad / 2048)
                                            : Velmora::tr("校验失败：%1 与写入的数据不同").arg(where),
                            Result::failed(code) ? code : Result::Ok);
}

} // namespace jobs
