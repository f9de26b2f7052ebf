#include "drive/sim/simulateddrive.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

#include <cerrno>

using namespace mmc;

namespace {
// What readers look for at sector 16: an ISO 9660 primary volume descriptor.
QByteArray isoVolumeDescriptor()
{
    QByteArray pvd(2048, '\0');
    pvd.replace(0, 7, "\x01" "CD001" "\x01", 7);
    return pvd;
}

constexpr quint32 kCdCapacity = 359847;    // 80-minute CD-R
constexpr quint32 kDvdCapacity = 2295104;  // single-layer DVD±R
constexpr quint8 kCheckCondition = 2;
} // namespace

SimulatedDrive::SimulatedDrive(const QString &node, Medium medium, const QString &storageDir)
    : m_node(node)
{
    if (storageDir.isEmpty()) {
        m_ownStorage = std::make_unique<QTemporaryDir>();
        m_storage = m_ownStorage->path();
    } else {
        m_storage = storageDir;
        QDir().mkpath(m_storage);
    }
    loadMedium(medium);
}

SimulatedDrive::~SimulatedDrive()
{
    QMutexLocker lock(&m_mutex);
    clearTracks();
}

SimulatedDrive::MediumInfo SimulatedDrive::infoFor(Medium medium)
{
    switch (medium) {
    case Medium::None: return {profile::None, 0, false};
    case Medium::BlankCdR: return {profile::CdR, kCdCapacity, false};
    case Medium::BlankCdRw:
    case Medium::FinalizedCdRw: return {profile::CdRw, kCdCapacity, true};
    case Medium::PressedCdRom: return {profile::CdRom, kCdCapacity, false};
    case Medium::BlankDvdR: return {profile::DvdRSeq, kDvdCapacity, false};
    case Medium::DvdPlusRwEmpty:
    case Medium::DvdPlusRwWithIso: return {profile::DvdPlusRw, kDvdCapacity, true};
    case Medium::VirtualBlank: return {profile::CdRw, kDvdCapacity, true};
    }
    return {};
}

void SimulatedDrive::loadMedium(Medium medium)
{
    QMutexLocker lock(&m_mutex);
    clearTracks();
    m_medium = medium;
    m_info = infoFor(medium);
    m_discStatus = 0;
    m_sessions = 0;
    m_blankRemaining = -1;
    m_params = WriteParameters();
    switch (medium) {
    case Medium::FinalizedCdRw:
    case Medium::PressedCdRom:
        preloadIso(300);
        m_discStatus = 2;
        m_sessions = 1;
        break;
    case Medium::DvdPlusRwEmpty:
    case Medium::DvdPlusRwWithIso:
        // Formatted overwritable media: one track over the whole disc.
        addClosedTrack(QStringLiteral("/disc.bin"));
        if (medium == Medium::DvdPlusRwWithIso)
            writeBlocks(m_tracks[0], 16, isoVolumeDescriptor());
        m_tracks[0].blocks = m_info.capacity;
        m_discStatus = 2;
        m_sessions = 1;
        break;
    default:
        break;
    }
}

void SimulatedDrive::addClosedTrack(const QString &fileName)
{
    Track track;
    track.number = 1;
    track.closed = true;
    track.file = m_storage + fileName;
    QFile(track.file).open(QIODevice::WriteOnly | QIODevice::Truncate);
    m_tracks << track;
}

void SimulatedDrive::preloadIso(quint32 sectors)
{
    addClosedTrack(QStringLiteral("/track01.bin"));
    writeBlocks(m_tracks[0], 16, isoVolumeDescriptor());
    m_tracks[0].blocks = sectors;
}

void SimulatedDrive::setRemoved(bool removed) { QMutexLocker l(&m_mutex); m_removed = removed; }
void SimulatedDrive::setBlankPolls(int polls) { QMutexLocker l(&m_mutex); m_blankPolls = qMax(1, polls); }
void SimulatedDrive::setReportsProgress(bool r) { QMutexLocker l(&m_mutex); m_reportsProgress = r; }
void SimulatedDrive::setBusyWrites(int n) { QMutexLocker l(&m_mutex); m_busyWrites = n; }
void SimulatedDrive::setBusyAfterSync(int n) { QMutexLocker l(&m_mutex); m_busyAfterSync = n; }
void SimulatedDrive::setRemovedAfterWrites(int n) { QMutexLocker l(&m_mutex); m_writesUntilRemoved = n; }

void SimulatedDrive::setExportFolder(const QString &folder)
{
    QMutexLocker l(&m_mutex);
    m_exportFolder = folder;
}

quint16 SimulatedDrive::profile() const { QMutexLocker l(&m_mutex); return m_info.profile; }
int SimulatedDrive::discStatus() const { QMutexLocker l(&m_mutex); return m_discStatus; }
QVector<SimulatedDrive::Track> SimulatedDrive::tracks() const { QMutexLocker l(&m_mutex); return m_tracks; }
QStringList SimulatedDrive::exportedFiles() const { QMutexLocker l(&m_mutex); return m_exported; }
QVector<QByteArray> SimulatedDrive::commandLog() const { QMutexLocker l(&m_mutex); return m_log; }
void SimulatedDrive::clearCommandLog() { QMutexLocker l(&m_mutex); m_log.clear(); }

QByteArray SimulatedDrive::readSectors(quint32 lba, int count) const
{
    QMutexLocker l(&m_mutex);
    QByteArray out(count * 2048, '\0');
    for (const Track &t : m_tracks) {
        if (t.blockSize != 2048)
            continue;
        for (int i = 0; i < count; ++i) {
            const quint32 at = lba + quint32(i);
            if (at >= t.start && at < t.start + t.blocks)
                out.replace(i * 2048, 2048, readStored(t, at - t.start, 1));
        }
    }
    return out;
}

void SimulatedDrive::clearTracks()
{
    for (const Track &t : qAsConst(m_tracks))
        QFile::remove(t.file);
    m_tracks.clear();
}

bool SimulatedDrive::sequential() const { return profile::isSequentialWritable(m_info.profile); }
bool SimulatedDrive::overwritable() const { return profile::isOverwritable(m_info.profile); }

SimulatedDrive::Track *SimulatedDrive::openTrack()
{
    if (!m_tracks.isEmpty() && !m_tracks.last().closed)
        return &m_tracks.last();
    return nullptr;
}

quint32 SimulatedDrive::nextWritable() const
{
    if (m_tracks.isEmpty())
        return 0;
    const Track &last = m_tracks.last();
    return last.start + last.blocks;
}

void SimulatedDrive::writeBlocks(Track &track, quint32 offsetBlocks, const QByteArray &data)
{
    QFile file(track.file);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(qint64(offsetBlocks) * track.blockSize)
        || file.write(data) != data.size())
        qWarning() << "simulated drive: cannot store" << track.file;
}

QByteArray SimulatedDrive::readStored(const Track &track, quint32 offsetBlocks, int count) const
{
    QByteArray out(count * track.blockSize, '\0');
    QFile file(track.file);
    if (file.open(QIODevice::ReadOnly) && file.seek(qint64(offsetBlocks) * track.blockSize)) {
        const QByteArray got = file.read(out.size());
        out.replace(0, got.size(), got);
    }
    return out;
}

ScsiResult SimulatedDrive::good(const QByteArray &data) const
{
    ScsiResult r;
    r.data = data;
    return r;
}

ScsiResult SimulatedDrive::check(quint8 key, quint8 asc, quint8 ascq) const
{
    ScsiResult r;
    r.status = kCheckCondition;
    r.sense = SenseData::decode(fixedSense(key, asc, ascq));
    return r;
}

ScsiResult SimulatedDrive::replyTruncated(const QByteArray &data, int allocation) const
{
    return good(data.left(allocation));
}

void SimulatedDrive::advanceBlank()
{
    if (m_blankRemaining > 0)
        --m_blankRemaining;
    if (m_blankRemaining == 0) {
        m_blankRemaining = -1;
        clearTracks();
        m_discStatus = 0;
        m_sessions = 0;
    }
}

ScsiResult SimulatedDrive::execute(const ScsiCommand &command, const QByteArray &payload)
{
    QMutexLocker lock(&m_mutex);
    m_log << command.cdb;
    if (m_removed) {
        ScsiResult gone;
        gone.transportError = ENODEV;
        return gone;
    }
    const quint8 opcode = command.cdb.isEmpty() ? 0xFF : quint8(command.cdb[0]);
    if (opcode == op::Write10 && m_writesUntilRemoved >= 0 && m_writesUntilRemoved-- == 0) {
        m_removed = true;
        ScsiResult gone;
        gone.transportError = ENODEV;
        return gone;
    }

    // While an immediate blank runs only status questions are answered.
    if (m_blankRemaining >= 0) {
        const std::optional<quint16> progress =
            m_reportsProgress ? std::optional<quint16>(quint16(
                (m_blankTotal - m_blankRemaining) * 65536 / (m_blankTotal + 1)))
                              : std::nullopt;
        if (opcode == op::TestUnitReady) {
            ScsiResult r;
            r.status = kCheckCondition;
            r.sense = SenseData::decode(fixedSense(SenseKey::NotReady, 0x04, 0x07, progress));
            advanceBlank();
            return r;
        }
        if (opcode == op::RequestSense) {
            const QByteArray s = fixedSense(SenseKey::NotReady, 0x04, 0x07, progress);
            advanceBlank();
            return replyTruncated(s, quint8(command.cdb[4]));
        }
        if (opcode != op::Inquiry && opcode != op::GetConfiguration)
            return check(SenseKey::NotReady, 0x04, 0x07);
    }

    switch (opcode) {
    case op::Inquiry:
        return inquiry(command);
    case op::GetConfiguration:
        return getConfiguration(command);
    case op::RequestSense:
        return requestSense(command);
    default:
        break;
    }

    if (m_medium == Medium::None) {
        if (opcode == op::TestUnitReady || opcode == op::ReadDiscInformation
            || opcode == op::ReadTrackInformation || opcode == op::Read10
            || opcode == op::Write10 || opcode == op::Blank || opcode == op::CloseTrackSession
            || opcode == op::SynchronizeCache || opcode == op::ModeSense10
            || opcode == op::ModeSelect10)
            return check(SenseKey::NotReady, 0x3A, 0x00);
    }

    switch (opcode) {
    case op::TestUnitReady:
        if (m_busyPolls > 0) {
            --m_busyPolls;
            return check(SenseKey::NotReady, 0x04, 0x08);
        }
        return good();
    case op::ReadDiscInformation:
        return readDiscInformation(command);
    case op::ReadTrackInformation:
        return readTrackInformation(command);
    case op::ModeSense10:
        return modeSense(command);
    case op::ModeSelect10:
        return modeSelect(command, payload);
    case op::Write10:
        return write(command, payload);
    case op::Read10:
        return read(command);
    case op::SynchronizeCache:
        m_busyPolls = m_busyAfterSync;
        return good();
    case op::CloseTrackSession:
        return closeTrackSession(command);
    case op::Blank:
        return blank(command);
    default:
        return check(SenseKey::IllegalRequest, 0x20, 0x00);
    }
}

ScsiResult SimulatedDrive::inquiry(const ScsiCommand &c)
{
    QByteArray d(36, '\0');
    d[0] = 0x05; // CD/DVD device
    d[1] = char(0x80); // removable
    d[2] = 0x05;
    d[3] = 0x32;
    d[4] = 31;
    d.replace(8, 8, "VELMORA ");
    d.replace(16, 16, m_exportFolder.isEmpty() ? "SIMULATED DRIVE " : "IMAGE RECORDER  ");
    d.replace(32, 4, "1.00");
    return replyTruncated(d, be16(c.cdb, 3));
}

ScsiResult SimulatedDrive::requestSense(const ScsiCommand &c)
{
    const QByteArray s = m_medium == Medium::None ? fixedSense(SenseKey::NotReady, 0x3A, 0x00)
                                                  : fixedSense(SenseKey::NoSense, 0, 0);
    return replyTruncated(s, quint8(c.cdb[4]));
}

ScsiResult SimulatedDrive::getConfiguration(const ScsiCommand &c)
{
    // Header, then feature 0000h (profile list) naming the current profile.
    QByteArray d(8 + 4 + 4, '\0');
    putBe32(d, 0, quint32(d.size() - 4));
    putBe16(d, 6, m_info.profile);
    d[8 + 2] = 0x03; // version 0, persistent, current
    d[8 + 3] = 4;
    putBe16(d, 12, m_info.profile);
    d[14] = m_info.profile == profile::None ? 0 : 0x01;
    return replyTruncated(d, be16(c.cdb, 7));
}

ScsiResult SimulatedDrive::readDiscInformation(const ScsiCommand &c)
{
    QByteArray d(34, '\0');
    putBe16(d, 0, 32);
    const Track *open = openTrack();
    const int sessionState = m_discStatus == 2 ? 3 : (open ? 1 : 0);
    const bool notBlank = !m_tracks.isEmpty();
    // On an open disc the last track of the last session is the one being written,
    // or the invisible track that the next write starts.
    int lastTrack = m_tracks.size();
    if (m_discStatus != 2 && !open)
        lastTrack += 1;
    const int status = (notBlank && m_discStatus == 0) ? 1 : m_discStatus;
    d[2] = char((m_info.erasable ? 0x10 : 0) | (sessionState << 2) | status);
    d[3] = 1;
    d[4] = char(qMax(1, m_sessions + (m_discStatus == 2 ? 0 : 1)));
    d[5] = char(m_tracks.isEmpty() ? 1 : m_tracks.first().number);
    d[6] = char(lastTrack);
    d[7] = 0x20; // unrestricted use
    return replyTruncated(d, be16(c.cdb, 7));
}

ScsiResult SimulatedDrive::readTrackInformation(const ScsiCommand &c)
{
    const int addressType = quint8(c.cdb[1]) & 0x03;
    const quint32 address = be32(c.cdb, 2);
    if (addressType > 1)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);

    QByteArray d(36, '\0');
    putBe16(d, 0, 34);
    const Track *found = nullptr;
    for (const Track &t : qAsConst(m_tracks)) {
        const bool match = addressType == 1 ? quint32(t.number) == address
                                            : (address >= t.start && address < t.start + qMax<quint32>(t.blocks, 1));
        if (match)
            found = &t;
    }
    const bool wantsInvisible = addressType == 1 && (address == 0xFF
                                                     || address == quint32(m_tracks.size() + 1));
    if (found && !(address == 0xFF)) {
        d[2] = char(found->number);
        d[3] = char(found->session);
        d[5] = char(found->trackMode);
        d[6] = char(found->trackMode == 0 ? 0x0F : 0x01);
        const bool open = !found->closed && sequential();
        d[7] = open ? 0x01 : 0x00;
        putBe32(d, 8, found->start);
        putBe32(d, 12, open ? found->start + found->blocks : 0);
        putBe32(d, 16, open ? m_info.capacity - (found->start + found->blocks) : 0);
        putBe32(d, 24, found->blocks);
        return replyTruncated(d, be16(c.cdb, 7));
    }
    if (wantsInvisible || (addressType == 1 && address == 0xFF)) {
        if (m_discStatus == 2 || overwritable() || !sequential()) {
            if (overwritable() && !m_tracks.isEmpty()) {
                const Track &t = m_tracks.first();
                d[2] = 1; d[3] = 1; d[5] = 4; d[6] = 0x01;
                putBe32(d, 8, 0);
                putBe32(d, 24, t.blocks);
                d[7] = 0x01;
                putBe32(d, 12, 0);
                putBe32(d, 16, m_info.capacity);
                return replyTruncated(d, be16(c.cdb, 7));
            }
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        }
        if (const Track *open = openTrack()) {
            d[2] = char(open->number);
            d[3] = char(open->session);
            d[5] = char(open->trackMode);
            d[6] = 0x01;
            d[7] = 0x01;
            putBe32(d, 8, open->start);
            putBe32(d, 12, open->start + open->blocks);
            putBe32(d, 16, m_info.capacity - (open->start + open->blocks));
            putBe32(d, 24, open->blocks);
        } else {
            const quint32 nwa = nextWritable();
            d[2] = char(m_tracks.size() + 1);
            d[3] = char(m_sessions + 1);
            d[5] = 0x04;
            d[6] = char(0x40 | 0x0F); // blank, data mode unknown
            d[7] = 0x01;
            putBe32(d, 8, nwa);
            putBe32(d, 12, nwa);
            putBe32(d, 16, m_info.capacity - nwa);
            putBe32(d, 24, m_info.capacity - nwa);
        }
        return replyTruncated(d, be16(c.cdb, 7));
    }
    return check(SenseKey::IllegalRequest, 0x24, 0x00);
}

ScsiResult SimulatedDrive::modeSense(const ScsiCommand &c)
{
    if ((quint8(c.cdb[2]) & 0x3F) != 0x05)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    QByteArray list = encodeWriteParametersList(m_params);
    putBe16(list, 0, quint16(list.size() - 2));
    return replyTruncated(list, be16(c.cdb, 7));
}

ScsiResult SimulatedDrive::modeSelect(const ScsiCommand &c, const QByteArray &payload)
{
    if (!(quint8(c.cdb[1]) & 0x10) || payload.size() != be16(c.cdb, 7))
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    WriteParameters p;
    if (!decodeWriteParameters(payload, &p))
        return check(SenseKey::IllegalRequest, 0x26, 0x00);
    if (overwritable()) // no write parameters on overwritable media; accepted and unused
        return good();
    const bool cd = profile::isCd(m_info.profile);
    const bool audio = p.trackMode == 0 || p.trackMode == 2 || p.trackMode == 1 || p.trackMode == 3;
    bool valid = true;
    if (cd) {
        valid = (p.writeType == 1 || p.writeType == 2)
                && (audio ? p.dataBlockType == 0 : (p.dataBlockType == 8 || p.dataBlockType >= 10));
    } else {
        // DVD-R has no track-at-once: incremental (packet, variable) or disc-at-once.
        valid = (p.writeType == 0 || p.writeType == 2) && !audio && p.dataBlockType == 8;
    }
    if (!valid)
        return check(SenseKey::IllegalRequest, 0x26, 0x00);
    m_params = p;
    return good();
}

ScsiResult SimulatedDrive::write(const ScsiCommand &c, const QByteArray &payload)
{
    const quint32 lba = be32(c.cdb, 2);
    const quint16 blocks = be16(c.cdb, 7);
    if (!sequential() && !overwritable())
        return check(SenseKey::IllegalRequest, 0x30, 0x00); // pressed medium
    if (m_busyWrites > 0) {
        --m_busyWrites;
        return check(SenseKey::NotReady, 0x04, 0x08);
    }
    if (overwritable()) {
        if (payload.size() != blocks * 2048)
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        if (quint64(lba) + blocks > m_info.capacity)
            return check(SenseKey::IllegalRequest, 0x21, 0x00);
        writeBlocks(m_tracks[0], lba, payload);
        return good();
    }
    if (m_discStatus == 2)
        return check(SenseKey::IllegalRequest, 0x21, 0x02);
    const int blockSize = m_params.blockSize();
    if (payload.size() != blocks * blockSize)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    if (lba != nextWritable())
        return check(SenseKey::IllegalRequest, 0x21, 0x02);
    if (quint64(lba) + blocks > m_info.capacity)
        return check(SenseKey::IllegalRequest, 0x21, 0x00);
    Track *track = openTrack();
    if (!track) {
        Track t;
        t.number = m_tracks.size() + 1;
        t.session = m_sessions + 1;
        t.start = lba;
        t.blockSize = blockSize;
        t.trackMode = (m_params.trackMode & 0x04) ? 4 : 0;
        t.file = m_storage + QStringLiteral("/track%1.bin").arg(t.number, 2, 10, QLatin1Char('0'));
        QFile(t.file).open(QIODevice::WriteOnly | QIODevice::Truncate);
        m_tracks << t;
        track = &m_tracks.last();
    } else if (track->blockSize != blockSize) {
        return check(SenseKey::IllegalRequest, 0x64, 0x00); // illegal mode for this track
    }
    writeBlocks(*track, lba - track->start, payload);
    track->blocks += blocks;
    return good();
}

ScsiResult SimulatedDrive::read(const ScsiCommand &c)
{
    const quint32 lba = be32(c.cdb, 2);
    const quint16 blocks = be16(c.cdb, 7);
    if (quint64(lba) + blocks > m_info.capacity)
        return check(SenseKey::IllegalRequest, 0x21, 0x00);
    QByteArray out;
    for (quint32 at = lba; at < lba + blocks; ++at) {
        const Track *in = nullptr;
        for (const Track &t : qAsConst(m_tracks))
            if (at >= t.start && at < t.start + t.blocks)
                in = &t;
        if (!in) {
            if (!overwritable())
                return check(SenseKey::IllegalRequest, 0x21, 0x00);
            out += QByteArray(2048, '\0');
        } else if (in->blockSize != 2048) {
            return check(SenseKey::IllegalRequest, 0x64, 0x00); // audio sectors
        } else {
            out += readStored(*in, at - in->start, 1);
        }
    }
    return good(out);
}

// An audio disc becomes one WAV file per track, holding the samples exactly as they
// reached the disc, and a CUE sheet that plays them in order.
void SimulatedDrive::exportAudio(const QString &stamp)
{
    QString cue;
    int number = 0;
    QString base = m_exportFolder + QStringLiteral("/audiocd-") + stamp;
    for (int n = 2; QFileInfo::exists(base + QStringLiteral(".cue")); ++n)
        base = m_exportFolder + QStringLiteral("/audiocd-%1-%2").arg(stamp).arg(n);
    for (const Track &t : qAsConst(m_tracks)) {
        if (t.blockSize != 2352)
            continue;
        ++number;
        const QString name = QFileInfo(base).fileName() + QStringLiteral("-%1.wav").arg(number, 2, 10, QLatin1Char('0'));
        QFile wav(m_exportFolder + QLatin1Char('/') + name);
        QFile samples(t.file);
        if (!wav.open(QIODevice::WriteOnly) || !samples.open(QIODevice::ReadOnly))
            continue;
        const quint32 bytes = t.blocks * 2352u;
        char h[44] = {};
        memcpy(h, "RIFF", 4);
        qToLittleEndian<quint32>(36 + bytes, h + 4);
        memcpy(h + 8, "WAVEfmt ", 8);
        qToLittleEndian<quint32>(16, h + 16);
        qToLittleEndian<quint16>(1, h + 20);         // PCM
        qToLittleEndian<quint16>(2, h + 22);         // stereo
        qToLittleEndian<quint32>(44100, h + 24);
        qToLittleEndian<quint32>(44100 * 4, h + 28);
        qToLittleEndian<quint16>(4, h + 32);
        qToLittleEndian<quint16>(16, h + 34);
        memcpy(h + 36, "data", 4);
        qToLittleEndian<quint32>(bytes, h + 40);
        wav.write(h, sizeof h);
        for (qint64 left = bytes; left > 0;) {
            const QByteArray chunk = samples.read(qMin<qint64>(left, 1 << 20));
            if (chunk.isEmpty())
                break;
            wav.write(chunk);
            left -= chunk.size();
        }
        m_exported << wav.fileName();
        cue += QStringLiteral("FILE \"%1\" WAVE\n  TRACK %2 AUDIO\n    INDEX 01 00:00:00\n")
                   .arg(name)
                   .arg(number, 2, 10, QLatin1Char('0'));
    }
    if (number == 0)
        return;
    QFile sheet(base + QStringLiteral(".cue"));
    if (sheet.open(QIODevice::WriteOnly)) {
        sheet.write(cue.toUtf8());
        m_exported << sheet.fileName();
    }
}

void SimulatedDrive::closeSession()
{
    for (Track &t : m_tracks)
        t.closed = true;
    m_sessions += 1;
    m_discStatus = m_params.multiSession == 0 ? 2 : 1;

    if (m_exportFolder.isEmpty())
        return;
    QDir().mkpath(m_exportFolder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    exportAudio(stamp);
    for (const Track &t : qAsConst(m_tracks)) {
        if (t.blockSize != 2048)
            continue;
        QString target = m_exportFolder + QStringLiteral("/disc-%1.iso").arg(stamp);
        for (int n = 2; QFileInfo::exists(target); ++n)
            target = m_exportFolder + QStringLiteral("/disc-%1-%2.iso").arg(stamp).arg(n);
        QFile file(t.file);
        if (file.open(QIODevice::ReadWrite)) {
            file.resize(qint64(t.blocks) * 2048);
            file.close();
        }
        if (QFile::rename(t.file, target) || QFile::copy(t.file, target))
            m_exported << target;
    }
    // The next burn finds a fresh blank disc, as after changing discs.
    clearTracks();
    m_discStatus = 0;
    m_sessions = 0;
    m_params = WriteParameters();
}

ScsiResult SimulatedDrive::closeTrackSession(const ScsiCommand &c)
{
    const int function = quint8(c.cdb[2]) & 0x07;
    if (overwritable())
        return good();
    if (!sequential())
        return check(SenseKey::IllegalRequest, 0x30, 0x00);
    if (function == 1) {
        Track *open = openTrack();
        if (!open || open->number != be16(c.cdb, 4))
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        open->closed = true;
        return good();
    }
    if (function == 2 || function == 3 || function == 5 || function == 6) {
        if (m_tracks.isEmpty() || m_discStatus == 2)
            return check(SenseKey::IllegalRequest, 0x2C, 0x00); // nothing to close
        closeSession();
        return good();
    }
    return check(SenseKey::IllegalRequest, 0x24, 0x00);
}

ScsiResult SimulatedDrive::blank(const ScsiCommand &c)
{
    const int type = quint8(c.cdb[1]) & 0x07;
    const bool immediate = quint8(c.cdb[1]) & 0x10;
    if (overwritable())
        return check(SenseKey::IllegalRequest, 0x20, 0x00); // BLANK is not for this medium
    if (!profile::isBlankable(m_info.profile))
        return check(SenseKey::IllegalRequest, 0x30, 0x00);
    if (type != 0 && type != 1)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    if (immediate) {
        m_blankTotal = m_blankPolls;
        m_blankRemaining = m_blankPolls;
        return good();
    }
    clearTracks();
    m_discStatus = 0;
    m_sessions = 0;
    return good();
}
