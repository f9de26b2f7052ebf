#include "drive/sim/simulateddrive.h"

#include "app/discsizes.h"
#include "app/newfile.h"

#include "drive/mmc/cdsector.h"
#include "drive/mmc/cdtext.h"
#include "drive/sim/simpages.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QThread>
#include <QtEndian>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include <algorithm>
#include <cerrno>
#include <cstdio>

using namespace mmc;

namespace {
// What readers look for at sector 16: an ISO 9660 primary volume descriptor.
QByteArray isoVolumeDescriptor()
{
    QByteArray pvd(2048, '\0');
    pvd.replace(0, 7, "\x01" "CD001" "\x01", 7);
    return pvd;
}

constexpr quint32 kCdCapacity = quint32(discsize::kCd80Sectors);
constexpr quint32 kDvdCapacity = quint32(discsize::kDvdSectors);
constexpr quint32 kBdCapacity = quint32(discsize::kBdSectors);
// A single-layer BD-R's spare areas when formatted: the default (format 00h: an inner
// and an outer spare area), and the least and most format 32h takes.
constexpr quint32 kBdDefaultSpare = 393216;
constexpr quint32 kBdLeastSpare = 131072;
constexpr quint32 kBdMostSpare = 655360;
constexpr quint8 kCheckCondition = 2;
constexpr quint8 kLinkSize = 16;           // what the drive reports in feature 21h
constexpr int kPageLength = 0x36;          // page 05h as most drives have it

// Commands a drive answers whatever its state: identity, status and configuration.
// A drive spinning a disc up still says what it is and what it can do (growisofs and
// dvd+rw-mediainfo ask GET CONFIGURATION and page 2Ah first and give up otherwise).
bool alwaysAnswered(quint8 opcode)
{
    return opcode == op::Inquiry || opcode == op::RequestSense || opcode == op::GetConfiguration
           || opcode == op::ModeSense10 || opcode == op::GetEventStatus || opcode == op::MechanismStatus;
}
} // namespace

SimulatedDrive::Quirks SimulatedDrive::strictQuirks()
{
    Quirks q;
    q.attentionOnLoad = true;
    q.becomingReadyMs = 30;
    q.notReportableCommands = 2;
    q.busyCloses = 1;
    q.negativeCdNwa = true;
    q.blankMs = 40;
    q.closeMs = 20;
    q.syncMs = 10;
    q.formatMs = 30;
    q.refuseCloseAfterFlush = true;
    q.streamingRangeChecked = true;
    return q;
}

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
    if (!m_persistent)
        clearTracks();
}

// Wall-clock milliseconds: a drive kept in a folder is busy or becoming ready across
// the processes that open it.
qint64 SimulatedDrive::now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString SimulatedDrive::statePath() const
{
    return m_storage + QStringLiteral("/state.json");
}

void SimulatedDrive::setPersistent(bool persistent)
{
    QMutexLocker l(&m_mutex);
    m_persistent = persistent;
}

bool SimulatedDrive::loadState()
{
    QMutexLocker l(&m_mutex);
    QFile file(statePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    if (o.isEmpty())
        return false;
    m_medium = Medium(o.value(QStringLiteral("medium")).toInt());
    m_faultWriteIn = o.value(QStringLiteral("faultWriteIn")).toInt();
    m_busyWrites = o.value(QStringLiteral("busyWrites")).toInt();
    m_unplug = o.value(QStringLiteral("unplug")).toInt();
    m_mounted = o.value(QStringLiteral("mounted")).toBool();
    m_faultSense = quint32(o.value(QStringLiteral("faultSense")).toDouble(0x030C00));
    const QJsonObject info = o.value(QStringLiteral("info")).toObject();
    m_info.profile = quint16(info.value(QStringLiteral("profile")).toInt());
    m_info.capacity = quint32(info.value(QStringLiteral("capacity")).toDouble());
    m_info.erasable = info.value(QStringLiteral("erasable")).toBool();
    m_info.formatted = info.value(QStringLiteral("formatted")).toBool();
    m_info.incremental = info.value(QStringLiteral("incremental")).toBool();
    m_discStatus = o.value(QStringLiteral("discStatus")).toInt();
    m_sessions = o.value(QStringLiteral("sessions")).toInt();
    m_tracks.clear();
    for (const QJsonValue &v : o.value(QStringLiteral("tracks")).toArray()) {
        const QJsonObject t = v.toObject();
        Track track;
        track.number = t.value(QStringLiteral("number")).toInt();
        track.session = t.value(QStringLiteral("session")).toInt();
        track.start = quint32(t.value(QStringLiteral("start")).toDouble());
        track.blocks = quint32(t.value(QStringLiteral("blocks")).toDouble());
        track.blockSize = t.value(QStringLiteral("blockSize")).toInt();
        track.trackMode = t.value(QStringLiteral("trackMode")).toInt();
        track.closed = t.value(QStringLiteral("closed")).toBool();
        track.file = m_storage + QLatin1Char('/') + t.value(QStringLiteral("file")).toString();
        track.pregap = quint32(t.value(QStringLiteral("pregap")).toDouble());
        track.isrc = t.value(QStringLiteral("isrc")).toString().toLatin1();
        m_tracks << track;
    }
    decodeWriteParameters(QByteArray::fromHex(o.value(QStringLiteral("params")).toString().toLatin1()), &m_params);
    m_paramsSet = o.value(QStringLiteral("paramsSet")).toBool();
    m_backgroundFormat = o.value(QStringLiteral("backgroundFormat")).toInt();
    m_roState = o.value(QStringLiteral("roState")).toInt();
    m_roEnd = quint32(o.value(QStringLiteral("roEnd")).toDouble());
    m_reserved = quint32(o.value(QStringLiteral("reserved")).toDouble());
    m_trayLocked = o.value(QStringLiteral("trayLocked")).toBool();
    m_speedAsked = quint32(o.value(QStringLiteral("speedAsked")).toDouble());
    m_speedUsed = quint32(o.value(QStringLiteral("speedUsed")).toDouble());
    m_speedCommand = o.value(QStringLiteral("speedCommand")).toString();
    m_pace = o.value(QStringLiteral("pace")).toInt();
    m_readRate = o.value(QStringLiteral("readRate")).toInt();
    m_bufferLevel = qint64(o.value(QStringLiteral("bufferLevel")).toDouble());
    m_bufferAt = qint64(o.value(QStringLiteral("bufferAt")).toDouble());
    m_underruns = o.value(QStringLiteral("underruns")).toInt();
    m_bufferDry = o.value(QStringLiteral("bufferDry")).toBool();
    m_trayOpen = o.value(QStringLiteral("trayOpen")).toBool();
    m_saoNext = qint64(o.value(QStringLiteral("saoNext")).toDouble());
    m_saoEnd = qint64(o.value(QStringLiteral("saoEnd")).toDouble());
    m_saoText = o.value(QStringLiteral("saoText")).toBool();
    m_cdText = QByteArray::fromHex(o.value(QStringLiteral("cdText")).toString().toLatin1());
    m_cdTextComplete = o.value(QStringLiteral("cdTextComplete")).toBool();
    m_catalog = o.value(QStringLiteral("catalog")).toString().toLatin1();
    m_discType = o.value(QStringLiteral("discType")).toInt();
    m_readyAt = qint64(o.value(QStringLiteral("readyAt")).toDouble());
    m_notReportableLeft = o.value(QStringLiteral("notReportableLeft")).toInt();
    m_closeBusyLeft = o.value(QStringLiteral("closeBusyLeft")).toInt(-1);
    m_recentClose = o.value(QStringLiteral("recentClose")).toBool();
    m_attention.reset();
    if (o.contains(QStringLiteral("attention"))) {
        const int a = o.value(QStringLiteral("attention")).toInt();
        m_attention = std::make_pair(quint8(a >> 8), quint8(a));
    }
    const QJsonObject busy = o.value(QStringLiteral("busy")).toObject();
    m_busy = Busy();
    m_busy.ascq = quint8(busy.value(QStringLiteral("ascq")).toInt());
    m_busy.polls = busy.value(QStringLiteral("polls")).toInt();
    m_busy.totalPolls = busy.value(QStringLiteral("totalPolls")).toInt();
    m_busy.until = qint64(busy.value(QStringLiteral("until")).toDouble());
    m_busy.started = qint64(busy.value(QStringLiteral("started")).toDouble());
    m_busy.blanking = busy.value(QStringLiteral("blanking")).toBool();
    m_busy.blankType = busy.value(QStringLiteral("blankType")).toInt();
    const QJsonObject q = o.value(QStringLiteral("quirks")).toObject();
    m_quirks.attentionOnLoad = q.value(QStringLiteral("attentionOnLoad")).toBool();
    m_quirks.becomingReadyMs = q.value(QStringLiteral("becomingReadyMs")).toInt();
    m_quirks.notReportableCommands = q.value(QStringLiteral("notReportableCommands")).toInt();
    m_quirks.busyCloses = q.value(QStringLiteral("busyCloses")).toInt();
    m_quirks.negativeCdNwa = q.value(QStringLiteral("negativeCdNwa")).toBool();
    m_quirks.blankMs = q.value(QStringLiteral("blankMs")).toInt();
    m_quirks.closeMs = q.value(QStringLiteral("closeMs")).toInt();
    m_quirks.syncMs = q.value(QStringLiteral("syncMs")).toInt();
    m_quirks.formatMs = q.value(QStringLiteral("formatMs")).toInt();
    m_quirks.noSessionAtOnce = q.value(QStringLiteral("noSessionAtOnce")).toBool();
    m_quirks.refuseCloseAfterFlush = q.value(QStringLiteral("refuseCloseAfterFlush")).toBool();
    m_quirks.noUnderrunProtection = q.value(QStringLiteral("noUnderrunProtection")).toBool();
    m_quirks.writeOffsetSamples = q.value(QStringLiteral("writeOffsetSamples")).toInt();
    m_quirks.readOffsetSamples = q.value(QStringLiteral("readOffsetSamples")).toInt();
    m_quirks.concealedLba = qint64(q.value(QStringLiteral("concealedLba")).toDouble(-1));
    m_quirks.leadInAtAtipOnly = q.value(QStringLiteral("leadInAtAtipOnly")).toBool();
    return true;
}

// Written whole to a temporary file and renamed, so a reader never sees half a state.
bool SimulatedDrive::saveState() const
{
    const QByteArray json = stateJson();
    const QString temp = statePath() + QStringLiteral(".new");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(json) < 0 || !file.flush())
        return false;
    file.close();
    return ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(statePath()).constData()) == 0;
}

QByteArray SimulatedDrive::stateJson() const
{
    QMutexLocker l(&m_mutex);
    QJsonObject o;
    o.insert(QStringLiteral("medium"), int(m_medium));
    o.insert(QStringLiteral("info"), QJsonObject{{QStringLiteral("profile"), m_info.profile},
                                                 {QStringLiteral("capacity"), double(m_info.capacity)},
                                                 {QStringLiteral("erasable"), m_info.erasable},
                                                 {QStringLiteral("formatted"), m_info.formatted},
                                                 {QStringLiteral("incremental"), m_info.incremental}});
    o.insert(QStringLiteral("discStatus"), m_discStatus);
    o.insert(QStringLiteral("faultWriteIn"), m_faultWriteIn);
    o.insert(QStringLiteral("busyWrites"), m_busyWrites);
    o.insert(QStringLiteral("unplug"), m_unplug);
    o.insert(QStringLiteral("mounted"), m_mounted);
    o.insert(QStringLiteral("faultSense"), double(m_faultSense));
    o.insert(QStringLiteral("sessions"), m_sessions);
    QJsonArray tracks;
    for (const Track &t : m_tracks)
        tracks.append(QJsonObject{{QStringLiteral("number"), t.number},
                                  {QStringLiteral("session"), t.session},
                                  {QStringLiteral("start"), double(t.start)},
                                  {QStringLiteral("blocks"), double(t.blocks)},
                                  {QStringLiteral("blockSize"), t.blockSize},
                                  {QStringLiteral("trackMode"), t.trackMode},
                                  {QStringLiteral("closed"), t.closed},
                                  {QStringLiteral("file"), QFileInfo(t.file).fileName()},
                                  {QStringLiteral("pregap"), double(t.pregap)},
                                  {QStringLiteral("isrc"), QString::fromLatin1(t.isrc)}});
    o.insert(QStringLiteral("tracks"), tracks);
    o.insert(QStringLiteral("params"), QString::fromLatin1(encodeWriteParametersList(m_params).toHex()));
    o.insert(QStringLiteral("paramsSet"), m_paramsSet);
    o.insert(QStringLiteral("backgroundFormat"), m_backgroundFormat);
    o.insert(QStringLiteral("roState"), m_roState);
    o.insert(QStringLiteral("roEnd"), double(m_roEnd));
    o.insert(QStringLiteral("reserved"), double(m_reserved));
    o.insert(QStringLiteral("trayLocked"), m_trayLocked);
    o.insert(QStringLiteral("speedAsked"), double(m_speedAsked));
    o.insert(QStringLiteral("speedUsed"), double(m_speedUsed));
    o.insert(QStringLiteral("speedCommand"), m_speedCommand);
    o.insert(QStringLiteral("pace"), m_pace);
    o.insert(QStringLiteral("readRate"), m_readRate);
    o.insert(QStringLiteral("bufferLevel"), double(m_bufferLevel));
    o.insert(QStringLiteral("bufferAt"), double(m_bufferAt));
    o.insert(QStringLiteral("underruns"), m_underruns);
    o.insert(QStringLiteral("bufferDry"), m_bufferDry);
    o.insert(QStringLiteral("readyAt"), double(m_readyAt));
    o.insert(QStringLiteral("notReportableLeft"), m_notReportableLeft);
    o.insert(QStringLiteral("closeBusyLeft"), m_closeBusyLeft);
    o.insert(QStringLiteral("recentClose"), m_recentClose);
    if (m_attention)
        o.insert(QStringLiteral("attention"), (m_attention->first << 8) | m_attention->second);
    o.insert(QStringLiteral("busy"), QJsonObject{{QStringLiteral("ascq"), m_busy.ascq},
                                                 {QStringLiteral("polls"), m_busy.polls},
                                                 {QStringLiteral("totalPolls"), m_busy.totalPolls},
                                                 {QStringLiteral("until"), double(m_busy.until)},
                                                 {QStringLiteral("started"), double(m_busy.started)},
                                                 {QStringLiteral("blanking"), m_busy.blanking},
                                                 {QStringLiteral("blankType"), m_busy.blankType}});
    o.insert(QStringLiteral("quirks"), QJsonObject{{QStringLiteral("attentionOnLoad"), m_quirks.attentionOnLoad},
                                                   {QStringLiteral("becomingReadyMs"), m_quirks.becomingReadyMs},
                                                   {QStringLiteral("notReportableCommands"), m_quirks.notReportableCommands},
                                                   {QStringLiteral("busyCloses"), m_quirks.busyCloses},
                                                   {QStringLiteral("negativeCdNwa"), m_quirks.negativeCdNwa},
                                                   {QStringLiteral("blankMs"), m_quirks.blankMs},
                                                   {QStringLiteral("closeMs"), m_quirks.closeMs},
                                                   {QStringLiteral("syncMs"), m_quirks.syncMs},
                                                   {QStringLiteral("formatMs"), m_quirks.formatMs},
                                                   {QStringLiteral("noSessionAtOnce"), m_quirks.noSessionAtOnce},
                                                   {QStringLiteral("refuseCloseAfterFlush"), m_quirks.refuseCloseAfterFlush},
                                                   {QStringLiteral("noUnderrunProtection"), m_quirks.noUnderrunProtection},
                                                   {QStringLiteral("writeOffsetSamples"), m_quirks.writeOffsetSamples},
                                                   {QStringLiteral("readOffsetSamples"), m_quirks.readOffsetSamples},
                                                   {QStringLiteral("concealedLba"), double(m_quirks.concealedLba)},
                                                   {QStringLiteral("leadInAtAtipOnly"), m_quirks.leadInAtAtipOnly}});
    o.insert(QStringLiteral("trayOpen"), m_trayOpen);
    o.insert(QStringLiteral("saoNext"), double(m_saoNext));
    o.insert(QStringLiteral("saoEnd"), double(m_saoEnd));
    o.insert(QStringLiteral("saoText"), m_saoText);
    o.insert(QStringLiteral("cdText"), QString::fromLatin1(m_cdText.toHex()));
    o.insert(QStringLiteral("cdTextComplete"), m_cdTextComplete);
    o.insert(QStringLiteral("catalog"), QString::fromLatin1(m_catalog));
    o.insert(QStringLiteral("discType"), m_discType);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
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
    case Medium::BlankDvdPlusR: return {profile::DvdPlusR, kDvdCapacity, false};
    case Medium::BlankDvdRw: return {profile::DvdRwSeq, kDvdCapacity, true};
    case Medium::QuickBlankedDvdRw: return {profile::DvdRwSeq, kDvdCapacity, true, true, false};
    case Medium::DvdRwRestricted: return {profile::DvdRwRestricted, kDvdCapacity, true};
    case Medium::NewDvdPlusRw: return {profile::DvdPlusRw, kDvdCapacity, true, false};
    case Medium::BlankBdR: return {profile::BdRSrm, kBdCapacity, false, false};
    case Medium::NewBdRe: return {profile::BdRe, kBdCapacity, true, false};
    }
    return {};
}

namespace {
const QList<QPair<QString, SimulatedDrive::Medium>> &namedMedia()
{
    using M = SimulatedDrive::Medium;
    static const QList<QPair<QString, M>> list{
        {QStringLiteral("none"), M::None},
        {QStringLiteral("cd-r"), M::BlankCdR},
        {QStringLiteral("cd-rw"), M::BlankCdRw},
        {QStringLiteral("cd-rw-iso"), M::FinalizedCdRw},
        {QStringLiteral("cd-rom"), M::PressedCdRom},
        {QStringLiteral("dvd-r"), M::BlankDvdR},
        {QStringLiteral("dvd+r"), M::BlankDvdPlusR},
        {QStringLiteral("dvd-rw"), M::BlankDvdRw},
        {QStringLiteral("dvd-rw-quick"), M::QuickBlankedDvdRw},
        {QStringLiteral("dvd-rw-ro"), M::DvdRwRestricted},
        {QStringLiteral("dvd+rw"), M::NewDvdPlusRw},
        {QStringLiteral("dvd+rw-formatted"), M::DvdPlusRwEmpty},
        {QStringLiteral("bd-r"), M::BlankBdR},
        {QStringLiteral("bd-re"), M::NewBdRe},
    };
    return list;
}
} // namespace

std::optional<SimulatedDrive::Medium> SimulatedDrive::mediumNamed(const QString &name)
{
    for (const auto &m : namedMedia())
        if (m.first == name)
            return m.second;
    return std::nullopt;
}

QStringList SimulatedDrive::mediumNames()
{
    QStringList names;
    for (const auto &m : namedMedia())
        names << m.first;
    return names;
}

quint32 SimulatedDrive::capacityOf(Medium medium)
{
    return infoFor(medium).capacity;
}

quint16 SimulatedDrive::profileOf(Medium medium)
{
    return infoFor(medium).profile;
}

void SimulatedDrive::loadMedium(Medium medium)
{
    QMutexLocker lock(&m_mutex);
    clearTracks();
    m_medium = medium;
    m_mounted = false;
    m_storeError = 0;
    m_info = infoFor(medium);
    m_discStatus = 0;
    m_sessions = 0;
    m_busy = Busy();
    m_params = WriteParameters();
    m_paramsSet = false;
    m_reserved = 0;
    m_roState = 0;
    m_roEnd = 0;
    m_backgroundFormat = m_info.formatted ? 3 : 0;
    m_closeBusyLeft = -1;
    m_trayOpen = false;
    m_trayLocked = false;
    m_speedAsked = m_speedUsed = 0;
    m_speedCommand.clear();
    m_bufferLevel = 0;
    m_bufferDry = false;
    m_underruns = 0;
    m_saoNext = m_saoEnd = 0;
    m_saoText = m_cdTextComplete = false;
    m_cdText.clear();
    m_catalog.clear();
    m_discType = 0;
    m_unreadable.clear(); // another disc, without the last one's scratches
    m_css = false;
    if (m_quirks.attentionOnLoad)
        m_attention = std::make_pair(quint8(0x28), quint8(0x00));
    m_readyAt = now() + m_quirks.becomingReadyMs;
    m_notReportableLeft = m_quirks.notReportableCommands;
    switch (medium) {
    case Medium::FinalizedCdRw:
    case Medium::PressedCdRom:
        preloadIso(300);
        m_discStatus = 2;
        m_sessions = 1;
        break;
    case Medium::DvdPlusRwEmpty:
    case Medium::DvdPlusRwWithIso:
    case Medium::DvdRwRestricted:
    case Medium::NewDvdPlusRw:
    case Medium::NewBdRe:
        // Overwritable media: one track over the whole disc; the never-formatted ones
        // refuse to be written or read until FORMAT UNIT.
        addClosedTrack(QStringLiteral("/disc.bin"));
        if (medium == Medium::DvdPlusRwWithIso)
            (void)writeBlocks(m_tracks[0], 16, isoVolumeDescriptor());
        m_tracks[0].blocks = m_info.capacity;
        m_discStatus = m_info.formatted ? 2 : 0;
        m_sessions = m_info.formatted ? 1 : 0;
        break;
    default:
        break;
    }
}

void SimulatedDrive::setQuirks(const Quirks &quirks)
{
    QMutexLocker l(&m_mutex);
    m_quirks = quirks;
}

void SimulatedDrive::setCapacity(quint32 blocks)
{
    QMutexLocker l(&m_mutex);
    m_info.capacity = blocks;
}

void SimulatedDrive::reset()
{
    QMutexLocker l(&m_mutex);
    m_attention = std::make_pair(quint8(0x29), quint8(0x00));
}

bool SimulatedDrive::discComplete() const
{
    QMutexLocker l(&m_mutex);
    if (overwritable())
        return m_info.formatted && (m_info.profile != profile::DvdRwRestricted || m_roState != 1)
               && (m_info.profile != profile::DvdPlusRw || m_backgroundFormat == 3);
    return m_discStatus == 2;
}

bool SimulatedDrive::trayLocked() const { QMutexLocker l(&m_mutex); return m_trayLocked; }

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
    (void)writeBlocks(m_tracks[0], 16, isoVolumeDescriptor());
    m_tracks[0].blocks = sectors;
}

void SimulatedDrive::setRemoved(bool removed) { QMutexLocker l(&m_mutex); m_removed = removed; }
void SimulatedDrive::unplug() { QMutexLocker l(&m_mutex); m_unplug = qMax(m_unplug, 1); }
void SimulatedDrive::plugIn() { QMutexLocker l(&m_mutex); m_unplug = 0; }
bool SimulatedDrive::unplugged() const { QMutexLocker l(&m_mutex); return m_unplug > 0; }
void SimulatedDrive::setMounted(bool mounted) { QMutexLocker l(&m_mutex); m_mounted = mounted; }
void SimulatedDrive::openedByHost() { QMutexLocker l(&m_mutex); m_attention.reset(); }
void SimulatedDrive::lastHostClosed() { QMutexLocker l(&m_mutex); m_trayLocked = false; }
bool SimulatedDrive::mounted() const { QMutexLocker l(&m_mutex); return m_mounted; }
void SimulatedDrive::setBlankPolls(int polls) { QMutexLocker l(&m_mutex); m_blankPolls = qMax(1, polls); }
void SimulatedDrive::setReportsProgress(bool r) { QMutexLocker l(&m_mutex); m_reportsProgress = r; }
void SimulatedDrive::setBusyWrites(int n) { QMutexLocker l(&m_mutex); m_busyWrites = n; }
void SimulatedDrive::setWriteFault(int nth, quint8 key, quint8 asc, quint8 ascq)
{
    QMutexLocker l(&m_mutex);
    m_faultWriteIn = nth;
    m_faultSense = (quint32(key) << 16) | (quint32(asc) << 8) | ascq;
}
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
int SimulatedDrive::storeError() const { QMutexLocker l(&m_mutex); return m_storeError; }
QVector<QByteArray> SimulatedDrive::commandLog() const { QMutexLocker l(&m_mutex); return m_log; }
void SimulatedDrive::clearCommandLog() { QMutexLocker l(&m_mutex); m_log.clear(); }

QByteArray SimulatedDrive::readSectors(quint32 lba, int count) const
{
    QMutexLocker l(&m_mutex);
    QByteArray out(count * 2048, '\0');
    for (const Track &t : m_tracks) {
        if (t.blockSize != 2048 && t.blockSize != 2336)
            continue;
        for (int i = 0; i < count; ++i) {
            const quint32 at = lba + quint32(i);
            if (at >= t.start && at < t.start + t.blocks)
                out.replace(i * 2048, 2048, readStored(t, at - t.start, 1).mid(t.blockSize == 2336 ? 8 : 0, 2048));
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
    const quint32 end = last.start + last.blocks;
    // A CD's closed session is followed by its lead-out and the next session's lead-in
    // and pre-gap: 6750 + 4500 + 150 after the first session, 2250 + 4500 + 150 after
    // later ones.
    if (last.closed && profile::isCd(m_info.profile) && last.session <= m_sessions)
        return end + (m_sessions == 1 ? 11400 : 6900);
    // Track at once on CD: after a closed track come its run-out, a link block, the
    // next track's run-in and the pause the drive writes before that track.
    if (last.closed && profile::isCd(m_info.profile))
        return end + kTaoTrackGapSectors;
    return end;
}

bool SimulatedDrive::fixedPacketMedium() const
{
    return m_info.profile == profile::DvdRSeq || m_info.profile == profile::DvdRwSeq
           || m_info.profile == profile::DvdRDlSeq;
}

bool SimulatedDrive::writeBlocks(Track &track, quint32 offsetBlocks, const QByteArray &data)
{
    const int fd = ::open(QFile::encodeName(track.file).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    bool ok = fd >= 0;
    qint64 at = qint64(offsetBlocks) * track.blockSize;
    const char *from = data.constData();
    qint64 left = data.size();
    while (ok && left > 0) {
        const ssize_t put = ::pwrite(fd, from, size_t(left), at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            ok = false;
            break;
        }
        from += put;
        left -= put;
        at += put;
    }
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        m_storeError = errno;
    } else if (!ok) {
        m_storeError = error;
    }
    if (!ok)
        qWarning() << "simulated drive: cannot store" << track.file << strerror(m_storeError);
    return ok;
}

bool SimulatedDrive::createTrackFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::close(fd) != 0) {
        m_storeError = errno;
        qWarning() << "simulated drive: cannot create" << path << strerror(m_storeError);
        return false;
    }
    return true;
}

ScsiResult SimulatedDrive::storeFailed(int error)
{
    if (error != 0)
        m_storeError = error;
    return check(SenseKey::MediumError, 0x0C, 0x00); // write error
}

QByteArray SimulatedDrive::audioSectorOnDisc(qint64 lba) const
{
    for (const Track &t : qAsConst(m_tracks))
        if (t.blockSize == 2352 && lba >= t.start && lba < qint64(t.start) + t.blocks)
            return readStored(t, quint32(lba - t.start), 1);
    return QByteArray(2352, '\0');
}

bool SimulatedDrive::xaCodesHold(qint64 lba, const QByteArray &stored)
{
    // A form 1 sector written with codes that do not match its data reads as a sector
    // the drive cannot correct; form 2 has no correction to fail.
    if (quint8(stored.at(2)) & 0x20)
        return true;
    return cdsector::mode2(lba, stored) == rawMode2Sector(lba, stored);
}

QByteArray SimulatedDrive::rawMode2Sector(qint64 lba, const QByteArray &stored)
{
    QByteArray raw = cdsector::syncAndHeader(lba, 2);
    raw.append(stored);
    return raw;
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

std::optional<quint16> SimulatedDrive::busyProgress() const
{
    if (!m_reportsProgress)
        return std::nullopt;
    double done = 0;
    // Work that takes time moves with the clock; work counted in polls with the polls.
    if (m_busy.until > 0) {
        const double span = double(qMax<qint64>(1, m_busy.until - m_busy.started));
        done = qMin(0.99, double(now() - m_busy.started) / span);
    } else if (m_busy.totalPolls > 0) {
        done = double(m_busy.totalPolls - m_busy.polls) / (m_busy.totalPolls + 1);
    }
    return quint16(done * 65536);
}

void SimulatedDrive::finishBlank(int type)
{
    clearTracks();
    m_discStatus = 0;
    m_sessions = 0;
    m_paramsSet = false;
    m_reserved = 0;
    m_saoNext = m_saoEnd = 0;
    m_saoText = m_cdTextComplete = false;
    m_cdText.clear();
    m_catalog.clear();
    m_discType = 0;
    // A restricted-overwrite DVD-RW goes back to sequential recording.
    if (m_info.profile == profile::DvdRwRestricted) {
        m_medium = type == 0 ? Medium::BlankDvdRw : Medium::QuickBlankedDvdRw;
        m_info = infoFor(m_medium);
    }
    // A minimal blank leaves a DVD-RW that only takes disc-at-once writing.
    if (m_info.profile == profile::DvdRwSeq)
        m_info.incremental = type == 0;
}

// One status poll while a long operation runs; it ends when both its polls and its
// time have run out.
void SimulatedDrive::advanceBusy()
{
    if (m_busy.polls > 0)
        --m_busy.polls;
    if (m_busy.until > 0 && now() >= m_busy.until)
        m_busy.until = 0;
    if (!m_busy.active()) {
        if (m_busy.blanking)
            finishBlank(m_busy.blankType);
        m_busy = Busy();
    }
}

// Starts a long operation. With IMMED the drive stays busy on its own; without it the
// command itself takes the time, and fails in the transport if its time-out is shorter.
bool SimulatedDrive::startLong(const ScsiCommand &c, bool immediate, quint8 ascq, int ms,
                               int polls, ScsiResult *timedOut)
{
    if (!immediate) {
        if (ms > 0 && c.timeoutMs > 0 && ms > c.timeoutMs) {
            QThread::msleep(ulong(c.timeoutMs));
            timedOut->transportError = ETIMEDOUT;
            return false;
        }
        if (ms > 0)
            QThread::msleep(ulong(ms));
        return true;
    }
    m_busy = Busy();
    m_busy.ascq = ascq;
    m_busy.polls = polls;
    m_busy.totalPolls = polls;
    m_busy.started = now();
    m_busy.until = ms > 0 ? m_busy.started + ms : 0;
    return true;
}

// Unit attention, becoming ready and "cause not reportable" after a medium change.
ScsiResult SimulatedDrive::loadState(quint8 opcode)
{
    ScsiResult none;
    none.status = 0xFF; // marker: nothing to report
    if (alwaysAnswered(opcode))
        return none;
    if (m_attention) {
        const auto [asc, ascq] = *m_attention;
        m_attention.reset();
        return check(SenseKey::UnitAttention, asc, ascq);
    }
    if (m_medium == Medium::None)
        return none;
    if (now() < m_readyAt)
        return check(SenseKey::NotReady, 0x04, 0x01);
    if (m_notReportableLeft > 0) {
        --m_notReportableLeft;
        return check(SenseKey::NotReady, 0x04, 0x00);
    }
    return none;
}

ScsiResult SimulatedDrive::execute(const ScsiCommand &command, const QByteArray &payload)
{
    QMutexLocker lock(&m_mutex);
    m_log << command.cdb;
    if (m_removed || m_unplug == 2) {
        ScsiResult gone;
        gone.transportError = ENODEV;
        return gone;
    }
    if (m_unplug == 1) {
        // The command on the wire when the cable went: lost, not answered.
        m_unplug = 2;
        ScsiResult lost;
        lost.transportError = ECONNABORTED;
        return lost;
    }
    const quint8 opcode = command.cdb.isEmpty() ? 0xFF : quint8(command.cdb[0]);
    // New work ends the time right after a close.
    if (opcode == op::Write10 || opcode == op::SynchronizeCache || opcode == op::Blank || opcode == op::FormatUnit
        || opcode == op::ReserveTrack || opcode == op::SendCueSheet)
        m_recentClose = false;
    if (opcode == op::Write10 && m_writesUntilRemoved >= 0 && m_writesUntilRemoved-- == 0) {
        m_removed = true;
        ScsiResult gone;
        gone.transportError = ENODEV;
        return gone;
    }

    if (opcode == op::RequestSense && m_attention) {
        const auto [asc, ascq] = *m_attention;
        m_attention.reset();
        return replyTruncated(fixedSense(SenseKey::UnitAttention, asc, ascq), quint8(command.cdb[4]));
    }
    const ScsiResult state = loadState(opcode);
    if (state.status != 0xFF)
        return state;

    // While a long operation runs only status questions are answered.
    if (m_busy.active()) {
        const std::optional<quint16> progress = busyProgress();
        const quint8 ascq = m_busy.ascq;
        if (opcode == op::TestUnitReady || opcode == op::RequestSense) {
            const QByteArray s = fixedSense(SenseKey::NotReady, 0x04, ascq, progress);
            advanceBusy();
            if (opcode == op::RequestSense)
                return replyTruncated(s, quint8(command.cdb[4]));
            ScsiResult r;
            r.status = kCheckCondition;
            r.sense = SenseData::decode(s);
            return r;
        }
        if (opcode != op::Inquiry && opcode != op::GetConfiguration)
            return check(SenseKey::NotReady, 0x04, ascq);
    }

    switch (opcode) {
    case op::Inquiry:
        return inquiry(command);
    case op::GetConfiguration:
        return getConfiguration(command);
    case op::RequestSense:
        return requestSense(command);
    case op::PreventAllowRemoval:
        m_trayLocked = quint8(command.cdb[4]) & 0x01;
        return good();
    default:
        break;
    }

    // Commands about the drive itself work with an empty tray; the rest need a disc.
    switch (opcode) {
    case op::ModeSense10:
        return modeSense(command);
    case op::ModeSelect10:
        return modeSelect(command, payload);
    case op::StartStopUnit:
        return startStopUnit(command);
    case op::MechanismStatus:
        return mechanismStatus(command);
    case op::GetEventStatus:
        return eventStatus(command);
    case op::SetCdSpeed:
    case op::SetStreaming:
        return setSpeed(command, payload);
    case op::GetPerformance:
        return getPerformance(command);
    case op::ReadBufferCapacity:
        return readBufferCapacity(command);
    default:
        break;
    }
    static const quint8 known[] = {op::TestUnitReady, op::ReadDiscInformation, op::ReadTrackInformation,
                                   op::Read10, op::Write10, op::Blank, op::CloseTrackSession,
                                   op::SynchronizeCache, op::FormatUnit, op::ReadFormatCapacities,
                                   op::ReserveTrack, op::ReadCapacity, op::ReadToc, op::ReadCd,
                                   op::ReadDiscStructure, op::SendOpcInformation, op::SendCueSheet,
                                   0x42, 0x45, 0x47, 0x4B, 0x4E};
    if (std::find(std::begin(known), std::end(known), opcode) == std::end(known))
        return check(SenseKey::IllegalRequest, 0x20, 0x00);
    if (m_medium == Medium::None || m_trayOpen)
        return check(SenseKey::NotReady, 0x3A, m_trayOpen ? 0x02 : 0x01);

    switch (opcode) {
    case op::TestUnitReady:
        return good();
    case op::ReadDiscInformation:
        return readDiscInformation(command);
    case op::ReadTrackInformation:
        return readTrackInformation(command);
    case op::Write10: {
        const ScsiResult r = write(command, payload);
        // A CD takes every sector whole, 2352 bytes, whatever of them a data sector fills.
        if (r.ok())
            bufferTake(profile::isCd(m_info.profile) ? qint64(be16(command.cdb, 7)) * 2352 : qint64(payload.size()));
        return r;
    }
    case op::Read10:
    case op::ReadCd: {
        const ScsiResult r = opcode == op::Read10 ? read(command) : readCd(command);
        // A drive that reads at a given rate: the reply comes when its bytes would have.
        if (r.ok() && m_readRate > 0 && !r.data.isEmpty()) {
            const unsigned long ms = static_cast<unsigned long>(qint64(r.data.size()) / m_readRate);
            lock.unlock();
            QThread::msleep(ms);
        }
        return r;
    }
    case op::SynchronizeCache:
        return synchronizeCache(command);
    case op::CloseTrackSession: {
        const ScsiResult r = closeTrackSession(command);
        m_recentClose = r.ok();
        return r;
    }
    case op::Blank:
        return blank(command);
    case op::FormatUnit:
        return formatUnit(command, payload);
    case op::ReadFormatCapacities:
        return readFormatCapacities(command);
    case op::ReserveTrack:
        return reserveTrack(command);
    case op::ReadCapacity:
        return readCapacity(command);
    case op::ReadToc:
        return readToc(command);
    case op::ReadDiscStructure:
        return readDiscStructure(command);
    case op::SendOpcInformation:
        return sequential() || overwritable() ? good() : check(SenseKey::IllegalRequest, 0x30, 0x00);
    case op::SendCueSheet:
        return sendCueSheet(command, payload);
    case 0x45: // PLAY AUDIO(10)
    case 0x47: // PLAY AUDIO MSF
    case 0x4B: // PAUSE/RESUME
    case 0x4E: // STOP PLAY/SCAN
        return playAudio(command);
    case 0x42: // READ SUB-CHANNEL
        return readSubChannel(command);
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
    const QByteArray s = m_medium == Medium::None || m_trayOpen ? fixedSense(SenseKey::NotReady, 0x3A, m_trayOpen ? 0x02 : 0x01)
                                                  : fixedSense(SenseKey::NoSense, 0, 0);
    return replyTruncated(s, quint8(c.cdb[4]));
}

simpages::MediumState SimulatedDrive::mediumState() const
{
    simpages::MediumState m;
    m.profile = m_info.profile;
    m.capacity = m_info.capacity;
    m.formatted = m_info.formatted;
    m.incremental = m_info.incremental;
    m.present = m_medium != Medium::None && !m_trayOpen;
    m.sessionAtOnce = !m_quirks.noSessionAtOnce;
    m.css = m_css;
    return m;
}

ScsiResult SimulatedDrive::getConfiguration(const ScsiCommand &c)
{
    const int rt = quint8(c.cdb[1]) & 0x03;
    QByteArray d(8, '\0');
    d += simpages::features(mediumState(), rt, be16(c.cdb, 2));
    putBe32(d, 0, quint32(d.size() - 4));
    putBe16(d, 6, m_info.profile);
    return replyTruncated(d, be16(c.cdb, 7));
}

ScsiResult SimulatedDrive::readDiscInformation(const ScsiCommand &c)
{
    QByteArray d(34, '\0');
    putBe16(d, 0, 32);
    const Track *open = openTrack();
    // The last session is incomplete while it holds any track, open or closed.
    bool inLastSession = false;
    for (const Track &t : qAsConst(m_tracks))
        inLastSession = inLastSession || t.session > m_sessions;
    int sessionState = m_discStatus == 2 ? 3 : ((open || inLastSession) && m_saoEnd == 0 ? 1 : 0);
    const bool notBlank = !m_tracks.isEmpty() && m_saoEnd == 0;
    // On an open disc the last track of the last session is the one being written,
    // or the invisible track that the next write starts.
    int lastTrack = m_tracks.size();
    if (m_discStatus != 2 && !open)
        lastTrack += 1;
    // An overwritable disc is one session of one track, formatted or not: a never-
    // formatted one is blank with an empty session, not an open disc awaiting a track.
    if (overwritable()) {
        lastTrack = 1;
        sessionState = m_info.formatted ? 3 : 0;
    }
    const int status = (notBlank && m_discStatus == 0 && !overwritable()) ? 1 : m_discStatus;
    d[2] = char((m_info.erasable ? 0x10 : 0) | (sessionState << 2) | status);
    d[3] = 1;
    d[4] = char(qMax(1, m_sessions + (m_discStatus == 2 ? 0 : 1)));
    // The first track of the last session: the one being written, or on an appendable
    // disc the invisible track the next session starts with (growisofs -M reads it).
    int firstInLast = m_tracks.size() + 1;
    for (int i = m_tracks.size() - 1; i >= 0 && m_tracks.at(i).session > m_sessions; --i)
        firstInLast = m_tracks.at(i).number;
    if (m_discStatus == 2 || overwritable()) {
        const int lastSession = m_tracks.isEmpty() ? 1 : m_tracks.last().session;
        firstInLast = 1;
        for (const Track &t : qAsConst(m_tracks))
            if (t.session == lastSession) {
                firstInLast = t.number;
                break;
            }
    }
    d[5] = char(firstInLast);
    d[6] = char(lastTrack);
    d[7] = char(0x20 | (m_info.profile == profile::DvdPlusRw ? m_backgroundFormat : 0));
    if (profile::isCd(m_info.profile) && status == 0) {
        // A blank CD's lead-in start and last possible lead-out start, as in its ATIP
        // (where writers of CD-TEXT begin).
        const QByteArray atip = simpages::atip(mediumState());
        d[17] = atip[8]; d[18] = atip[9]; d[19] = atip[10];
        d[21] = atip[12]; d[22] = atip[13]; d[23] = atip[14];
    }
    return replyTruncated(d, be16(c.cdb, 7));
}

ScsiResult SimulatedDrive::readTrackInformation(const ScsiCommand &c)
{
    const int addressType = quint8(c.cdb[1]) & 0x03;
    const quint32 address = be32(c.cdb, 2);
    if (addressType > 1)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    // The invisible track is a CD and DVD+R notion; DVD-R and BD-R drives refuse it.
    if (addressType == 1 && address == 0xFF && profile::nwaFromLastTrack(m_info.profile))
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
    if (found && !(address == 0xFF) && !overwritable()) {
        d[2] = char(found->number);
        d[3] = char(found->session);
        d[5] = char(found->trackMode);
        d[6] = char(found->trackMode == 0 ? 0x0F : 0x01);
        if (m_info.profile == profile::DvdRwRestricted) {
            d[6] = char(0x30 | 0x01); // packet, fixed, of 16 blocks (an ECC block)
            putBe32(d, 20, 16);
        }
        const bool open = !found->closed && sequential();
        d[7] = open ? 0x01 : 0x00;
        putBe32(d, 8, found->start);
        putBe32(d, 12, open ? found->start + found->blocks : 0);
        putBe32(d, 16, open ? m_info.capacity - (found->start + found->blocks) : 0);
        putBe32(d, 24, found->blocks);
        return replyTruncated(d, be16(c.cdb, 7));
    }
    // An overwritable disc's one track: writable from 0 over the whole disc, and
    // blank until it is first formatted.
    const bool overwriteTrack = overwritable() && (found || (addressType == 1 && address == 0xFF));
    if (overwriteTrack || wantsInvisible || (addressType == 1 && address == 0xFF)) {
        if (m_discStatus == 2 || overwritable() || !sequential()) {
            if (overwriteTrack && !m_tracks.isEmpty()) {
                const Track &t = m_tracks.first();
                d[2] = 1; d[3] = 1; d[5] = 4; d[6] = char(m_info.formatted ? 0x01 : 0x41);
                if (m_info.profile == profile::DvdRwRestricted) {
                    d[6] = char(0x30 | 0x01);
                    putBe32(d, 20, 16);
                }
                putBe32(d, 8, 0);
                putBe32(d, 24, t.blocks);
                d[7] = 0x01;
                putBe32(d, 12, 0);
                putBe32(d, 16, m_info.capacity);
                return replyTruncated(d, be16(c.cdb, 7));
            }
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        }
        const Track *open = m_saoEnd == 0 ? openTrack() : nullptr;
        if (open) {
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
            // With a cue sheet pending nothing is on the disc yet: still the blank one.
            const quint32 nwa = m_saoEnd != 0 ? 0 : nextWritable();
            // Some drives give the pre-gap start of a blank CD as its next address.
            const quint32 reported = ((m_tracks.isEmpty() || m_saoEnd != 0) && m_quirks.negativeCdNwa
                                      && profile::isCd(m_info.profile))
                                         ? quint32(-150) : nwa;
            d[2] = char(m_saoEnd != 0 ? 1 : m_tracks.size() + 1);
            d[3] = char(m_sessions + 1);
            d[5] = 0x04;
            d[6] = char(0x40 | 0x0F); // blank, data mode unknown
            d[7] = 0x01;
            // The invisible track starts at the next writable address; on a blank CD such
            // a drive gives the pre-gap's -150 as that address, the track still at 0.
            putBe32(d, 8, nwa);
            putBe32(d, 12, reported);
            const quint32 free = m_info.capacity > nwa ? m_info.capacity - nwa : 0;
            putBe32(d, 16, free);
            putBe32(d, 24, free);
        }
        return replyTruncated(d, be16(c.cdb, 7));
    }
    return check(SenseKey::IllegalRequest, 0x24, 0x00);
}

ScsiResult SimulatedDrive::modeSense(const ScsiCommand &c)
{
    // Pages 01h, 05h and 2Ah are the drive's own and always there (growisofs reads 05h
    // even with a DVD+R loaded); 3Fh: all of them. Selecting 05h is another matter, see
    // modeSelect().
    const int page = quint8(c.cdb[2]) & 0x3F;
    const bool pageControlValid = (quint8(c.cdb[2]) >> 6) != 3; // saved values: none
    const bool writePage = true;
    QByteArray write = encodeWriteParametersList(m_params).mid(8);
    write.append(QByteArray(2 + kPageLength - write.size(), '\0'));
    write[1] = char(kPageLength);
    QByteArray pages;
    if (page == 0x01 || page == 0x3F)
        pages += simpages::errorRecoveryPage();
    if ((page == 0x05 || page == 0x3F) && writePage)
        pages += write;
    if (page == 0x2A || page == 0x3F)
        pages += simpages::capabilitiesPage(m_trayLocked, !m_quirks.noUnderrunProtection, offeredSpeeds(),
                                            m_speedUsed);
    if (pages.isEmpty() || !pageControlValid)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    QByteArray list(8, '\0');
    list += pages;
    putBe16(list, 0, quint16(list.size() - 2));
    return replyTruncated(list, be16(c.cdb, 7));
}

ScsiResult SimulatedDrive::modeSelect(const ScsiCommand &c, const QByteArray &payload)
{
    if (!(quint8(c.cdb[1]) & 0x10) || payload.size() != be16(c.cdb, 7))
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    // A block descriptor alone sets the logical block length; 2048 is the one there is.
    const int descriptors = be16(payload, 6);
    if (descriptors == 8 && payload.size() == 16)
        return (be32(payload, 12) & 0xFFFFFF) == 2048 ? good() : check(SenseKey::IllegalRequest, 0x26, 0x00);
    WriteParameters p;
    if (!decodeWriteParameters(payload, &p))
        return check(SenseKey::IllegalRequest, 0x26, 0x00);
    // The page must come back whole, as the drive gave it.
    const int at = 8 + be16(payload, 6);
    const bool empty = m_medium == Medium::None;
    if (quint8(payload[at + 1]) != kPageLength || payload.size() != at + 2 + kPageLength)
        return check(SenseKey::IllegalRequest, 0x26, 0x00);
    // DVD+R/+RW, DVD-RAM and BD take the whole page and write as they always do
    // (growisofs selects it on DVD+R and stops if refused).
    if (!empty && !profile::usesWriteParametersPage(m_info.profile))
        return good();
    // With no disc a program learns which CD write types the drive takes.
    const bool cd = empty || profile::isCd(m_info.profile);
    const bool audio = p.trackMode == 0 || p.trackMode == 2 || p.trackMode == 1 || p.trackMode == 3;
    bool valid = true;
    if (cd && p.writeType == 2) {
        // Session at once: the cue sheet's data forms decide each track's sectors; drives
        // take whatever block type and track mode the page holds (cdrdao leaves the
        // drive's own, libburn sets audio's).
        valid = true;
    } else if (cd) {
        valid = p.writeType == 1
                && (audio ? p.dataBlockType == 0 : (p.dataBlockType == 8 || p.dataBlockType >= 10));
    } else if (p.writeType == 0) {
        // DVD-R incremental: variable packets, or fixed ones of one ECC block, with the
        // drive's link size, and only while the incremental feature is current.
        valid = m_info.incremental && !audio && p.dataBlockType == 8
                && (!p.fixedPacket || p.packetSize == 16) && p.linkSizeValid && p.linkSize == kLinkSize;
    } else {
        valid = p.writeType == 2 && !audio && p.dataBlockType == 8;
    }
    if (!valid || (p.bufferUnderrunFree && m_quirks.noUnderrunProtection))
        return check(SenseKey::IllegalRequest, 0x26, 0x00);
    m_params = p;
    m_paramsSet = true;
    return good();
}

ScsiResult SimulatedDrive::write(const ScsiCommand &c, const QByteArray &payload)
{
    const quint32 lba = be32(c.cdb, 2);
    const quint16 blocks = be16(c.cdb, 7);
    if (!sequential() && !overwritable())
        return check(SenseKey::IllegalRequest, 0x30, 0x00); // pressed medium
    if (m_faultWriteIn > 0 && --m_faultWriteIn == 0)
        return check(quint8(m_faultSense >> 16), quint8(m_faultSense >> 8), quint8(m_faultSense));
    if (m_busyWrites > 0) {
        --m_busyWrites;
        return check(SenseKey::NotReady, 0x04, 0x08);
    }
    if (overwritable()) {
        if (!m_info.formatted)
            return check(SenseKey::IllegalRequest, 0x30, 0x10); // medium not formatted
        if (payload.size() != blocks * 2048)
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        // Restricted overwrite takes whole ECC blocks only; DVD+RW and BD-RE drives
        // read, modify and write partial ones themselves (growisofs writes BD-RE in
        // 32 KiB).
        const quint32 unit = m_info.profile == profile::DvdRwRestricted ? 16 : 1;
        if (lba % unit || blocks % unit)
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        if (quint64(lba) + blocks > m_info.capacity)
            return check(SenseKey::IllegalRequest, 0x21, 0x00);
        if (m_info.profile == profile::DvdRwRestricted) {
            // Intermediate: the formatted area grows by writing on from its end;
            // partly formatted: nothing past the formatted end until a quick grow.
            if (m_roState == 1 && lba > m_roEnd)
                return check(SenseKey::IllegalRequest, 0x21, 0x02);
            if (m_roState == 2 && quint64(lba) + blocks > m_roEnd)
                return check(SenseKey::IllegalRequest, 0x21, 0x00);
            if (m_roState == 1)
                m_roEnd = qMax(m_roEnd, lba + blocks);
        }
        if (!writeBlocks(m_tracks[0], lba, payload))
            return storeFailed(0);
        return good();
    }
    if (m_discStatus == 2)
        return check(SenseKey::IllegalRequest, 0x21, 0x02);
    if (m_saoEnd != 0)
        return writeSessionAtOnce(lba, blocks, payload);
    if (profile::isCd(m_info.profile) && m_params.writeType == 2)
        return check(SenseKey::IllegalRequest, 0x2C, 0x00); // session at once needs its cue sheet
    // CD and DVD-R need their write parameters first; DAO needs its reservation.
    if (profile::usesWriteParametersPage(m_info.profile) && !m_paramsSet)
        return check(SenseKey::IllegalRequest, 0x2C, 0x00);
    const bool dao = fixedPacketMedium() && m_params.writeType == 2;
    if (dao && m_reserved == 0)
        return check(SenseKey::IllegalRequest, 0x2C, 0x00);
    const int blockSize = profile::usesWriteParametersPage(m_info.profile) ? m_params.blockSize() : 2048;
    // The drive takes as many bytes as the command names; a larger buffer behind it
    // (growisofs shortens its last disc-at-once write in the command only) is not read.
    if (payload.size() < blocks * blockSize)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    const QByteArray data = payload.left(blocks * blockSize);
    if (lba != nextWritable())
        return check(SenseKey::IllegalRequest, 0x21, 0x02);
    if (fixedPacketMedium() && m_params.writeType == 0 && m_params.fixedPacket && (lba % 16 || blocks % 16))
        return check(SenseKey::IllegalRequest, 0x24, 0x00); // whole packets only
    if (quint64(lba) + blocks > (dao ? m_reserved : m_info.capacity))
        return check(SenseKey::IllegalRequest, 0x21, 0x00);
    Track *track = openTrack();
    // A CD numbers its tracks 1 to 99; the hundredth has no place in its table of contents.
    if (!track && profile::isCd(m_info.profile) && m_tracks.size() >= 99)
        return check(SenseKey::IllegalRequest, 0x72, 0x05);
    if (!track) {
        Track t;
        t.number = m_tracks.size() + 1;
        t.session = m_sessions + 1;
        t.start = lba;
        t.blockSize = blockSize;
        t.trackMode = (m_params.trackMode & 0x04) || !profile::isCd(m_info.profile) ? 4 : 0;
        // Track at once, the codes of the Q sub-channel come from page 05h as the
        // track begins.
        if (profile::isCd(m_info.profile) && t.trackMode == 0) {
            t.isrc = m_params.isrc;
            if (!m_params.catalog.isEmpty())
                m_catalog = m_params.catalog;
        }
        t.file = m_storage + QStringLiteral("/track%1.bin").arg(t.number, 2, 10, QLatin1Char('0'));
        if (!createTrackFile(t.file))
            return storeFailed(0);
        m_tracks << t;
        track = &m_tracks.last();
    } else if (track->blockSize != blockSize) {
        return check(SenseKey::IllegalRequest, 0x64, 0x00); // illegal mode for this track
    }
    if (!writeBlocks(*track, lba - track->start, data))
        return storeFailed(0);
    track->blocks += blocks;
    return good();
}

void SimulatedDrive::setUnreadable(qint64 lba, int tries)
{
    m_unreadable.insert(lba, tries);
}

bool SimulatedDrive::readFails(qint64 lba, qint64 count)
{
    for (auto it = m_unreadable.lowerBound(lba); it != m_unreadable.end() && it.key() < lba + count; ++it) {
        if (it.value() == 0)
            continue;
        if (it.value() > 0)
            --it.value();
        return true;
    }
    return false;
}

ScsiResult SimulatedDrive::read(const ScsiCommand &c)
{
    const quint32 lba = be32(c.cdb, 2);
    const quint16 blocks = be16(c.cdb, 7);
    if (overwritable() && !m_info.formatted)
        return check(SenseKey::IllegalRequest, 0x30, 0x10);
    if (quint64(lba) + blocks > m_info.capacity)
        return check(SenseKey::IllegalRequest, 0x21, 0x00);
    if (readFails(lba, blocks))
        return check(SenseKey::MediumError, 0x11, 0x00);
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
        } else if (in->blockSize == 2336) {
            // XA Mode 2: form 1 sectors give their 2048 bytes after the sub-header;
            // form 2 ones (video, sound) have no such bytes to give.
            const QByteArray stored = readStored(*in, at - in->start, 1);
            if (quint8(stored.at(2)) & 0x20)
                return check(SenseKey::IllegalRequest, 0x64, 0x00);
            if (!xaCodesHold(at, stored))
                return check(SenseKey::MediumError, 0x11, 0x00);
            out += stored.mid(8, 2048);
        } else if (in->blockSize != 2048) {
            return check(SenseKey::IllegalRequest, 0x64, 0x00); // audio sectors
        } else {
            out += readStored(*in, at - in->start, 1);
        }
    }
    return good(out);
}

// An audio disc becomes one WAV file per track, holding the samples exactly as they
// reached the disc, and a CUE sheet that plays them in order: with the lead-in's
// CD-TEXT as TITLE and PERFORMER, and a pause before a track (disc at once) at the
// start of its own file as its INDEX 00, so that other programs burn the same disc.
// Data tracks before the audio, and a Mode 2 disc (a video CD) without any, go into
// one image the sheet names first.
bool SimulatedDrive::exportAudio(const QString &stamp)
{
    const cdtext::Album album = cdtext::parse(m_cdText);
    const auto texts = [](const cdtext::Entry &e, const QString &indent) -> QString {
        QString out;
        const auto quoted = [](QString text) -> QString { return QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1Char('\'')) + QLatin1Char('"'); };
        if (!e.title.isEmpty())
            out += indent + QStringLiteral("TITLE ") + quoted(e.title) + QLatin1Char('\n');
        if (!e.performer.isEmpty())
            out += indent + QStringLiteral("PERFORMER ") + quoted(e.performer) + QLatin1Char('\n');
        return out;
    };
    const auto msf = [](quint32 frames) -> QString {
        return QStringLiteral("%1:%2:%3").arg(frames / 75 / 60, 2, 10, QLatin1Char('0'))
            .arg(frames / 75 % 60, 2, 10, QLatin1Char('0')).arg(frames % 75, 2, 10, QLatin1Char('0'));
    };
    // A Mode 1 data disc goes out as an ISO image alone; anything else needs a sheet.
    if (std::all_of(m_tracks.begin(), m_tracks.end(), [](const Track &t) { return t.blockSize == 2048; }))
        return true;
    const bool withAudio = std::any_of(m_tracks.begin(), m_tracks.end(), [](const Track &t) { return t.blockSize == 2352; });
    // One free name for the whole disc: its sheet, its WAVs and its data tracks' image
    // share it, so none of them may be taken. The data tracks go into one image, as
    // they lie on the disc: Mode 1 as an ISO, Mode 2 in whole sectors.
    const auto fileOf = [withAudio](const QString &base, const Track &t) -> QString {
        if (t.blockSize == 2336 && !withAudio)
            return base + QStringLiteral(".bin");
        return base + QStringLiteral("-%1.%2").arg(t.number, 2, 10, QLatin1Char('0'))
                          .arg(t.blockSize == 2352 ? QStringLiteral("wav")
                                                   : t.blockSize == 2336 ? QStringLiteral("bin") : QStringLiteral("iso"));
    };
    const auto taken = [this, &fileOf](const QString &base) {
        if (QFileInfo::exists(m_exportFolder + QLatin1Char('/') + base + QStringLiteral(".cue")))
            return true;
        for (const Track &t : qAsConst(m_tracks))
            if (QFileInfo::exists(m_exportFolder + QLatin1Char('/') + fileOf(base, t)))
                return true;
        return false;
    };
    QString base;
    for (int n = 1; base.isEmpty() || taken(base); ++n)
        base = numberedName((withAudio ? QStringLiteral("audiocd-") : QStringLiteral("disc-")) + stamp, n);
    QString cue = m_catalog.isEmpty() ? QString() : QStringLiteral("CATALOG %1\n").arg(QString::fromLatin1(m_catalog));
    cue += texts(album.disc, QString());
    // Every file is whole or the export fails: none is named before all are written.
    std::vector<std::unique_ptr<NewFile>> made;
    QStringList names;
    const auto fail = [this](int error) {
        m_storeError = error;
        qWarning() << "virtual recorder: cannot write the disc's files into" << m_exportFolder << strerror(error);
        return false;
    };
    int dataTracks = 0;
    while (dataTracks < m_tracks.size() && m_tracks.at(dataTracks).blockSize != 2352)
        ++dataTracks;
    if (dataTracks > 0) {
        const Track &first = m_tracks.first();
        const bool mode2 = first.blockSize == 2336;
        const QString name = fileOf(base, first);
        auto image = std::make_unique<NewFile>();
        if (!image->create(m_exportFolder, name))
            return fail(image->error());
        cue += QStringLiteral("FILE \"%1\" BINARY\n").arg(name);
        for (int i = 0; i < dataTracks; ++i) {
            const Track &t = m_tracks.at(i);
            QFile sectors(t.file);
            if (!sectors.open(QIODevice::ReadOnly))
                return fail(EIO);
            for (quint32 done = 0; done < t.blocks;) {
                const quint32 n = qMin<quint32>(t.blocks - done, 256);
                const QByteArray chunk = sectors.read(qint64(n) * t.blockSize);
                if (chunk.size() != qint64(n) * t.blockSize)
                    return fail(EIO);
                QByteArray out;
                if (mode2) {
                    for (quint32 k = 0; k < n; ++k)
                        out += rawMode2Sector(t.start + done + k, chunk.mid(int(k) * 2336, 2336));
                } else {
                    out = chunk;
                }
                if (!image->write(out))
                    return fail(image->error());
                done += n;
            }
            // Its pause lies in the track before, which is of its kind: the file holds it.
            cue += QStringLiteral("  TRACK %1 %2\n").arg(t.number, 2, 10, QLatin1Char('0'))
                       .arg(mode2 ? QStringLiteral("MODE2/2352") : QStringLiteral("MODE1/2048"));
            if (i > 0 && t.pregap > 0)
                cue += QStringLiteral("    INDEX 00 ") + msf(t.start - t.pregap) + QLatin1Char('\n');
            cue += QStringLiteral("    INDEX 01 ") + msf(t.start) + QLatin1Char('\n');
        }
        made.push_back(std::move(image));
        names << name;
    }
    for (int i = dataTracks; i < m_tracks.size(); ++i) {
        const Track &t = m_tracks.at(i);
        const int number = t.number;
        const QString name = fileOf(base, t);
        auto wav = std::make_unique<NewFile>();
        QFile samples(t.file);
        if (!wav->create(m_exportFolder, name))
            return fail(wav->error());
        if (!samples.open(QIODevice::ReadOnly))
            return fail(EIO);
        // Each WAV from its own pause (kept at the end of the track before) to the next
        // one's: the form readers of sheets take (cdrdao refuses a pause at the end of
        // the file before).
        const Track *previous = i > 0 ? &m_tracks.at(i - 1) : nullptr;
        const Track *next = i + 1 < m_tracks.size() ? &m_tracks.at(i + 1) : nullptr;
        const quint32 lead = previous && previous->blockSize == 2352 && t.pregap <= previous->blocks ? t.pregap : 0;
        const quint32 tail = next && next->blockSize == 2352 && next->pregap <= t.blocks ? next->pregap : 0;
        const quint32 bytes = (lead + t.blocks - tail) * 2352u;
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
        if (!wav->write(h, sizeof h))
            return fail(wav->error());
        const auto copy = [&wav](QFile &from, qint64 at, qint64 length) {
            if (!from.seek(at))
                return EIO;
            for (qint64 left = length; left > 0;) {
                const QByteArray chunk = from.read(qMin<qint64>(left, 1 << 20));
                if (chunk.isEmpty())
                    return EIO;
                if (!wav->write(chunk))
                    return wav->error();
                left -= chunk.size();
            }
            return 0;
        };
        if (lead > 0) {
            QFile before(previous->file);
            if (!before.open(QIODevice::ReadOnly))
                return fail(EIO);
            if (const int error = copy(before, qint64(previous->blocks - lead) * 2352, qint64(lead) * 2352))
                return fail(error);
        }
        if (const int error = copy(samples, 0, qint64(t.blocks - tail) * 2352))
            return fail(error);
        made.push_back(std::move(wav));
        names << name;
        const QString track = QStringLiteral("  TRACK %1 AUDIO\n").arg(number, 2, 10, QLatin1Char('0'))
                              + texts(album.tracks.value(number - 1), QStringLiteral("    "))
                              + (t.isrc.isEmpty() ? QString() : QStringLiteral("    ISRC %1\n").arg(QString::fromLatin1(t.isrc)));
        const QString file = QStringLiteral("FILE \"%1\" WAVE\n").arg(name);
        // A pause after a track of another kind (data) is nowhere in the files: the sheet
        // asks for it.
        cue += file + track;
        if (lead > 0)
            cue += QStringLiteral("    INDEX 00 00:00:00\n    INDEX 01 ") + msf(lead) + QLatin1Char('\n');
        else if (number > 1 && t.pregap > 0)
            cue += QStringLiteral("    PREGAP ") + msf(t.pregap) + QStringLiteral("\n    INDEX 01 00:00:00\n");
        else
            cue += QStringLiteral("    INDEX 01 00:00:00\n");
    }
    auto sheet = std::make_unique<NewFile>();
    if (!sheet->create(m_exportFolder, base + QStringLiteral(".cue")) || !sheet->write(cue.toUtf8()))
        return fail(sheet->error());
    made.push_back(std::move(sheet));
    names << base + QStringLiteral(".cue");
    // Named in order, sheet last: a sheet is only ever there with its WAVs.
    QStringList named;
    for (size_t i = 0; i < made.size(); ++i) {
        const QString path = made[i]->commit(NewFile::Naming::Exact);
        if (path.isEmpty()) {
            for (const QString &done : qAsConst(named))
                QFile::remove(done);
            return fail(made[i]->error());
        }
        named << path;
    }
    m_exported << named;
    return true;
}

bool SimulatedDrive::closeSession()
{
    for (Track &t : m_tracks)
        t.closed = true;
    m_sessions += 1;
    m_discStatus = m_params.multiSession == 0 ? 2 : 1;
    m_paramsSet = false;
    m_reserved = 0;

    if (m_exportFolder.isEmpty())
        return true;
    if (!QFileInfo(m_exportFolder).isDir() && !QDir().mkpath(m_exportFolder)) {
        m_storeError = errno ? errno : EACCES;
        return false;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    bool ok = exportAudio(stamp);
    // A disc with audio went out as its sheet and files, a data track of it too.
    const bool withAudio = std::any_of(m_tracks.begin(), m_tracks.end(), [](const Track &t) { return t.blockSize == 2352; });
    for (const Track &t : qAsConst(m_tracks)) {
        if (!ok || t.blockSize != 2048 || withAudio)
            continue;
        const QString name = QStringLiteral("disc-%1.iso").arg(stamp);
        if (::truncate(QFile::encodeName(t.file).constData(), qint64(t.blocks) * 2048) != 0) {
            m_storeError = errno;
            ok = false;
            break;
        }
        // The work folder lies in the export folder: the disc is renamed into place; a
        // copy only where they are on different file systems.
        int error = 0;
        QString target = nameInto(t.file, m_exportFolder, name, &error);
        if (target.isEmpty() && error == EXDEV)
            target = copyInto(t.file, name, &error);
        if (target.isEmpty()) {
            m_storeError = error;
            qWarning() << "virtual recorder: cannot put the disc into" << m_exportFolder << strerror(error);
            ok = false;
            break;
        }
        m_exported << target;
    }
    // The next burn finds a fresh blank disc, as after changing discs (a failed export
    // too: what could not be kept is not kept half).
    clearTracks();
    m_discStatus = 0;
    m_sessions = 0;
    m_params = WriteParameters();
    return ok;
}

QString SimulatedDrive::copyInto(const QString &from, const QString &name, int *error)
{
    QFile source(from);
    NewFile copy;
    if (!source.open(QIODevice::ReadOnly)) {
        *error = EIO;
        return QString();
    }
    if (!copy.create(m_exportFolder, name)) {
        *error = copy.error();
        return QString();
    }
    for (;;) {
        const QByteArray chunk = source.read(4 << 20);
        if (chunk.isEmpty())
            break;
        if (!copy.write(chunk)) {
            *error = copy.error();
            return QString();
        }
    }
    // An empty read is the end, or a read that failed: the copy is only whole at the end.
    if (source.error() != QFileDevice::NoError || !source.atEnd()) {
        *error = EIO;
        return QString();
    }
    const QString path = copy.commit();
    if (path.isEmpty())
        *error = copy.error();
    return path;
}

ScsiResult SimulatedDrive::closeTrackSession(const ScsiCommand &c)
{
    const int function = quint8(c.cdb[2]) & 0x07;
    const bool immediate = quint8(c.cdb[1]) & 0x01;
    // Right after another operation some drives answer "in progress" first.
    // Right after another close (growisofs closes the track, then at once the session),
    // the drive is still finishing the first.
    if (m_closeBusyLeft < 0)
        m_closeBusyLeft = m_recentClose ? m_quirks.busyCloses : 0;
    if (m_closeBusyLeft > 0) {
        --m_closeBusyLeft;
        return check(SenseKey::NotReady, 0x04, 0x07);
    }
    m_closeBusyLeft = -1;

    ScsiResult timedOut;
    if (overwritable()) {
        if (!m_info.formatted)
            return check(SenseKey::IllegalRequest, 0x2C, 0x00);
        if (m_info.profile == profile::DvdPlusRw) {
            // 0: stop the background format; 2: finish it (the disc reads anywhere).
            if (function != 0 && function != 2)
                return check(SenseKey::IllegalRequest, 0x24, 0x00);
            if (!startLong(c, immediate, 0x07, m_quirks.closeMs, 0, &timedOut))
                return timedOut;
            m_backgroundFormat = function == 2 ? 3 : 1;
            return good();
        }
        if (m_info.profile == profile::DvdRwRestricted) {
            if (function != 1 && function != 2)
                return check(SenseKey::IllegalRequest, 0x24, 0x00);
            if (!startLong(c, immediate, 0x07, m_quirks.closeMs, 0, &timedOut))
                return timedOut;
            // Closing the intermediate state leaves the disc formatted as far as it was
            // written (whole, when written to the end).
            if (function == 2 && m_roState == 1) {
                m_roState = m_roEnd >= m_info.capacity ? 0 : 2;
                m_roEnd = (m_roEnd + 15) / 16 * 16;
            }
            return good();
        }
        return check(SenseKey::IllegalRequest, 0x24, 0x00); // BD-RE, DVD-RAM: nothing to close
    }
    if (!sequential())
        return check(SenseKey::IllegalRequest, 0x30, 0x00);
    if (function == 1) {
        Track *open = openTrack();
        // A CD track the flush already finished may still be closed (cdrecord does).
        const bool finished = !open && !m_tracks.isEmpty() && profile::isCd(m_info.profile)
                              && m_tracks.last().number == be16(c.cdb, 4) && m_discStatus == 0;
        if (finished)
            return m_quirks.refuseCloseAfterFlush ? check(SenseKey::IllegalRequest, 0x2C, 0x00) : good();
        if (!open || open->number != be16(c.cdb, 4) || open->blocks == 0)
            return check(SenseKey::IllegalRequest, 0x2C, 0x00); // no such track written
        if (!startLong(c, immediate, 0x07, m_quirks.closeMs, 0, &timedOut))
            return timedOut;
        // A DVD's track ends on a whole ECC block (16 sectors), a BD's on a whole cluster
        // (32): the drive fills the rest, and the next track begins after it.
        const quint32 unit = profile::isBd(m_info.profile) ? 32 : profile::isDvd(m_info.profile) ? 16 : 1;
        open->blocks = (open->blocks + unit - 1) / unit * unit;
        open->closed = true;
        return good();
    }
    // Close session (2); finalize a DVD+R (5, or 6 for compatibility); finalize a BD-R (6).
    const bool plusR = m_info.profile == profile::DvdPlusR || m_info.profile == profile::DvdPlusRDl;
    const bool bdR = m_info.profile == profile::BdRSrm;
    const bool valid = function == 2 || (function == 5 && plusR) || (function == 6 && (plusR || bdR));
    if (!valid)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    if (m_tracks.isEmpty() || m_discStatus == 2 || openTrack())
        return check(SenseKey::IllegalRequest, 0x2C, 0x00); // nothing (or an open track) to close
    if (!startLong(c, immediate, 0x07, m_quirks.closeMs, 0, &timedOut))
        return timedOut;
    // DVD+R and BD-R stay appendable after a plain session close; only finalizing
    // closes the disc, as their drives do.
    if ((plusR || bdR) && function == 2) {
        for (Track &t : m_tracks)
            t.closed = true;
        m_sessions += 1;
        m_discStatus = 1;
        return good();
    }
    if (!closeSession())
        return storeFailed(0);
    return good();
}

ScsiResult SimulatedDrive::synchronizeCache(const ScsiCommand &c)
{
    // What is in the buffer goes onto the disc first: with IMMED the drive answers at once
    // and is busy meanwhile; without, it answers when it is done.
    const bool immediate = quint8(c.cdb[1]) & 0x02;
    const int draining = bufferFlush();
    ScsiResult timedOut;
    if (!startLong(c, immediate, 0x08, m_quirks.syncMs + draining, immediate ? m_busyAfterSync : 0, &timedOut))
        return timedOut;
    if (!immediate && m_busyAfterSync > 0) {
        // The drive takes the flush, then stays busy writing for a few polls.
        m_busy = Busy();
        m_busy.ascq = 0x08;
        m_busy.polls = m_busy.totalPolls = m_busyAfterSync;
    }
    // Session at once: written to the lead-out, the flush finishes the disc.
    if (m_saoEnd != 0) {
        if (m_saoNext == m_saoEnd) {
            m_saoNext = m_saoEnd = 0;
            if (!closeSession())
                return storeFailed(0);
        }
        return good();
    }
    // Track at once on CD: the flush writes the run-out and finishes the track.
    Track *open = openTrack();
    if (open && profile::isCd(m_info.profile) && m_params.writeType == 1 && open->blocks > 0) {
        open->closed = true;
        return good();
    }
    // Disc-at-once: the reserved track written whole is the finished disc.
    if (m_reserved > 0 && open && open->start + open->blocks >= m_reserved && !closeSession())
        return storeFailed(0);
    return good();
}

ScsiResult SimulatedDrive::reserveTrack(const ScsiCommand &c)
{
    const quint32 blocks = be32(c.cdb, 5);
    // DVD+R and BD-R take a track's size before it is written (libburn reserves
    // every track there, without page 05h); it is written at the next address as usual.
    const bool plusOrBd = m_info.profile == profile::DvdPlusR || m_info.profile == profile::DvdPlusRDl
                          || m_info.profile == profile::BdRSrm;
    if (plusOrBd) {
        if (m_discStatus == 2 || openTrack())
            return check(SenseKey::IllegalRequest, 0x2C, 0x00);
        if (blocks == 0 || quint64(nextWritable()) + blocks > m_info.capacity)
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        return good();
    }
    if (!fixedPacketMedium() || m_params.writeType != 2 || !m_paramsSet)
        return check(SenseKey::IllegalRequest, 0x2C, 0x00);
    if (!m_tracks.isEmpty() || m_reserved > 0 || m_discStatus != 0)
        return check(SenseKey::IllegalRequest, 0x2C, 0x00);
    // Any size: the drive pads the last ECC block itself (growisofs reserves the exact
    // count in disc-at-once).
    if (blocks == 0 || blocks > m_info.capacity)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    m_reserved = blocks;
    return good();
}

ScsiResult SimulatedDrive::formatUnit(const ScsiCommand &c, const QByteArray &payload)
{
    if (!(quint8(c.cdb[1]) & 0x10) || payload.size() < 12)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    const bool immediate = quint8(payload[1]) & 0x02;
    const quint32 blocks = be32(payload, 4);
    const quint8 type = quint8(payload[8]) >> 2;
    bool valid = false;
    if (m_info.profile == profile::DvdPlusRw)
        valid = type == 0x26;
    else if (m_info.profile == profile::BdRe)
        valid = (type == 0x00 || type == 0x30) && blocks > 0 && blocks <= m_info.capacity;
    else if (m_info.profile == profile::BdRSrm)
        valid = (type == 0x00 || (type == 0x32 && blocks >= kBdCapacity - kBdMostSpare && blocks <= kBdCapacity - kBdLeastSpare))
                && m_discStatus == 0 && m_tracks.isEmpty();
    else if (m_info.profile == profile::DvdRwSeq || m_info.profile == profile::DvdRwRestricted)
        valid = type == 0x10 || type == 0x15 || (type == 0x13 && m_info.profile == profile::DvdRwRestricted && m_roState == 2);
    if (!valid)
        return check(SenseKey::IllegalRequest, 0x26, 0x00);
    if (m_info.profile == profile::DvdRwSeq || m_info.profile == profile::DvdRwRestricted) {
        ScsiResult timedOut;
        if (!startLong(c, immediate, 0x04, m_quirks.formatMs, 0, &timedOut))
            return timedOut;
        if (type != 0x13) { // a full or quick format starts the disc afresh
            clearTracks();
            m_medium = Medium::DvdRwRestricted;
            m_info = infoFor(m_medium);
            // One track over the whole disc, as a restricted-overwrite disc has.
            addClosedTrack(QStringLiteral("/disc.bin"));
            m_tracks[0].blocks = m_info.capacity;
            m_discStatus = 2;
            m_sessions = 1;
        }
        // Full: formatted whole. Quick: intermediate from LBA 0. Grow: intermediate
        // from the formatted end on.
        m_roState = type == 0x10 ? 0 : 1;
        m_roEnd = type == 0x13 ? m_roEnd : 0;
        return good();
    }
    // A BD-R formatted with spare areas stays a blank, sequentially written disc.
    if (m_info.profile == profile::BdRSrm) {
        ScsiResult timedOut;
        if (!startLong(c, immediate, 0x04, m_quirks.formatMs, 0, &timedOut))
            return timedOut;
        // The spare areas come out of the user data room: the default ones for 00h (its
        // block count is not asked), the size given for 32h.
        m_info.formatted = true;
        m_info.capacity = type == 0x00 ? kBdCapacity - kBdDefaultSpare : blocks;
        return good();
    }
    ScsiResult timedOut;
    if (!startLong(c, immediate, 0x04, m_quirks.formatMs, 0, &timedOut))
        return timedOut;
    m_info.formatted = true;
    m_discStatus = 2;
    m_sessions = 1;
    // DVD+RW formats in the background while it is written; closing finishes it.
    if (m_info.profile == profile::DvdPlusRw)
        m_backgroundFormat = 2;
    return good();
}

ScsiResult SimulatedDrive::readFormatCapacities(const ScsiCommand &c)
{
    QByteArray d(12, '\0');
    // A BD-R comes unformatted too, and takes spare areas while nothing is written on it.
    const bool unformatted = (overwritable() || m_info.profile == profile::BdRSrm) && !m_info.formatted;
    putBe32(d, 4, m_info.capacity);
    d[8] = char(unformatted ? 0x01 : 0x02);
    d[9] = 0x00; d[10] = 0x08; d[11] = 0x00; // block length 2048
    const auto offer = [&](quint32 blocks, quint8 type) {
        QByteArray f(8, '\0');
        putBe32(f, 0, blocks);
        f[4] = char(type << 2);
        d += f;
    };
    // Every rewritable or formattable medium lists at least one format (growisofs
    // insists on a list of 16 bytes or more).
    if (m_info.profile == profile::DvdPlusRw)
        offer(m_info.capacity, 0x26);
    if (m_info.profile == profile::BdRe) {
        offer(m_info.capacity, 0x00);
        offer(m_info.capacity, 0x30);
    }
    // A BD-R lists the default spare format (00h, libburn insists it comes first) and,
    // while nothing is recorded, the sizes of spare it can take (32h): as little and as
    // much as it allows. Spare areas given to a blank disc can be given again until the
    // first write (growisofs formats every blank BD-R it is given).
    if (m_info.profile == profile::BdRSrm)
        offer(kBdCapacity - kBdDefaultSpare, 0x00);
    if (m_info.profile == profile::BdRSrm && m_discStatus == 0 && m_tracks.isEmpty()) {
        offer(kBdCapacity - kBdLeastSpare, 0x32);
        offer(kBdCapacity - kBdDefaultSpare, 0x32);
        offer(kBdCapacity - kBdMostSpare, 0x32);
    }
    if (m_info.profile == profile::DvdRwRestricted || m_info.profile == profile::DvdRwSeq) {
        // Formats 10h and 15h in packets of 16 blocks, as drives list them; a restricted-
        // overwrite disc also says how far it is formatted (type 3, "unknown", while
        // intermediate) and offers a quick grow (13h) of what is left.
        const bool restricted = m_info.profile == profile::DvdRwRestricted;
        if (restricted) {
            putBe32(d, 4, m_roState == 2 ? m_roEnd : m_info.capacity);
            d[8] = char(m_roState == 1 ? 0x03 : 0x02);
        }
        const auto offerPacketed = [&](quint32 blocks, quint8 type) {
            offer(blocks, type);
            putBe32(d, d.size() - 4, (quint32(type) << 26) | 16);
        };
        offer(m_info.capacity, 0x00);
        offerPacketed(m_info.capacity, 0x10);
        if (restricted && m_roState != 1)
            offerPacketed(m_roState == 2 ? m_info.capacity - m_roEnd : 0, 0x13);
        offerPacketed(m_info.capacity, 0x15);
    }
    d[3] = char(d.size() - 4);
    return replyTruncated(d, be16(c.cdb, 7));
}

ScsiResult SimulatedDrive::blank(const ScsiCommand &c)
{
    const int type = quint8(c.cdb[1]) & 0x07;
    const bool immediate = quint8(c.cdb[1]) & 0x10;
    const bool restricted = m_info.profile == profile::DvdRwRestricted;
    if (overwritable() && !restricted)
        return check(SenseKey::IllegalRequest, 0x20, 0x00); // BLANK is not for this medium
    if (!profile::isBlankable(m_info.profile) && !restricted)
        return check(SenseKey::IllegalRequest, 0x30, 0x00);
    if (type != 0 && type != 1)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    ScsiResult timedOut;
    if (immediate) {
        startLong(c, true, 0x07, m_quirks.blankMs, m_blankPolls, &timedOut);
        m_busy.blanking = true;
        m_busy.blankType = type;
        return good();
    }
    if (!startLong(c, false, 0x07, m_quirks.blankMs, 0, &timedOut))
        return timedOut;
    finishBlank(type);
    return good();
}

ScsiResult SimulatedDrive::readCapacity(const ScsiCommand &)
{
    quint32 last = 0;
    if (overwritable())
        last = m_info.formatted ? m_info.capacity - 1 : 0;
    else if (!m_tracks.isEmpty())
        last = m_tracks.last().start + qMax<quint32>(m_tracks.last().blocks, 1) - 1;
    QByteArray d(8, '\0');
    putBe32(d, 0, last);
    putBe32(d, 4, 2048);
    return good(d);
}

ScsiResult SimulatedDrive::readToc(const ScsiCommand &c)
{
    const bool msf = quint8(c.cdb[1]) & 0x02;
    const int format = quint8(c.cdb[2]) & 0x0F;
    const int first = quint8(c.cdb[6]);
    const int allocation = be16(c.cdb, 7);
    const auto putAddress = [msf](QByteArray &d, int at, qint64 lba) {
        if (msf) {
            quint8 m, s, f;
            simpages::toMsf(lba, &m, &s, &f);
            d[at] = 0; d[at + 1] = char(m); d[at + 2] = char(s); d[at + 3] = char(f);
        } else {
            putBe32(d, at, quint32(lba));
        }
    };
    if (format == 4) {
        if (m_info.profile != profile::CdR && m_info.profile != profile::CdRw)
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        return replyTruncated(simpages::atip(mediumState()), allocation);
    }
    if (format == 5) {
        // The lead-in's CD-TEXT packs; a disc without any has just the header.
        QByteArray d(4, '\0');
        if (profile::isCd(m_info.profile) && m_saoEnd == 0)
            d += m_cdText;
        putBe16(d, 0, quint16(d.size() - 2));
        return replyTruncated(d, allocation);
    }
    // A CD's table of contents lists the tracks of closed sessions; DVD and BD drives
    // make one up from every closed track.
    // A never-formatted rewritable has no table to make one up from, like a blank disc.
    if (overwritable() && !m_info.formatted)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    QVector<const Track *> closed;
    const bool cd = profile::isCd(m_info.profile);
    for (const Track &t : qAsConst(m_tracks))
        if (t.closed && (!cd || (m_discStatus != 0 && t.session <= m_sessions)))
            closed << &t;
    if (closed.isEmpty())
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    const qint64 leadOut = overwritable() ? m_info.capacity : closed.last()->start + closed.last()->blocks;
    const auto control = [](const Track *t) { return char(0x10 | (t->blockSize == 2352 ? 0x00 : 0x04)); };
    QByteArray d(4, '\0');
    if (format == 0) {
        d[2] = char(closed.first()->number);
        d[3] = char(closed.last()->number);
        for (const Track *t : qAsConst(closed)) {
            if (t->number < first)
                continue;
            QByteArray e(8, '\0');
            e[1] = control(t);
            e[2] = char(t->number);
            putAddress(e, 4, t->start);
            d += e;
        }
        if (first > closed.last()->number && first != 0xAA)
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        QByteArray e(8, '\0');
        e[1] = control(closed.last());
        e[2] = char(0xAA);
        putAddress(e, 4, leadOut);
        d += e;
    } else if (format == 1) {
        d[2] = 1;
        d[3] = char(qMax(1, m_sessions));
        const Track *firstOfLast = closed.first();
        for (const Track *t : qAsConst(closed))
            if (t->session == closed.last()->session) { firstOfLast = t; break; }
        QByteArray e(8, '\0');
        e[1] = control(firstOfLast);
        e[2] = char(firstOfLast->number);
        putAddress(e, 4, firstOfLast->start);
        d += e;
    } else if (format == 2) {
        d[2] = 1;
        d[3] = char(qMax(1, m_sessions));
        const auto entry = [&](int session, quint8 point, char ctl, quint8 pm, quint8 ps, quint8 pf) {
            QByteArray e(11, '\0');
            e[0] = char(session);
            e[1] = ctl;
            e[3] = char(point);
            e[8] = char(pm); e[9] = char(ps); e[10] = char(pf);
            d += e;
        };
        // Each session's lead-in says its first and last track and where its lead-out
        // begins; session readers (libburn, xorriso) find the sessions by them.
        for (int session = closed.first()->session; session <= closed.last()->session; ++session) {
            QVector<const Track *> in;
            for (const Track *t : qAsConst(closed))
                if (t->session == session)
                    in << t;
            if (in.isEmpty())
                continue;
            const qint64 end = in.last() == closed.last() ? leadOut : qint64(in.last()->start) + in.last()->blocks;
            quint8 m, s, f;
            entry(session, 0xA0, control(in.first()), quint8(in.first()->number), quint8(m_discType), 0);
            entry(session, 0xA1, control(in.last()), quint8(in.last()->number), 0, 0);
            simpages::toMsf(end, &m, &s, &f);
            entry(session, 0xA2, control(in.last()), m, s, f);
            for (const Track *t : qAsConst(in)) {
                simpages::toMsf(t->start, &m, &s, &f);
                entry(session, quint8(t->number), control(t), m, s, f);
            }
        }
    } else {
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    }
    putBe16(d, 0, quint16(d.size() - 2));
    return replyTruncated(d, allocation);
}

ScsiResult SimulatedDrive::readCd(const ScsiCommand &c)
{
    const int sectorType = (quint8(c.cdb[1]) >> 2) & 0x07;
    const quint32 lba = be32(c.cdb, 2);
    const quint32 count = (quint32(quint8(c.cdb[6])) << 16) | (quint32(quint8(c.cdb[7])) << 8) | quint8(c.cdb[8]);
    const quint8 fields = quint8(c.cdb[9]);
    // Sub-channel: none, raw P-W (1) or the formatted Q (2). Rippers and cdrdao find
    // pre-gaps and index marks with them; cdrdao takes raw P-W where a drive has it, as
    // nearly all do. R-W carry nothing in the program area (CD-TEXT lies in the lead-in).
    const int subchannel = quint8(c.cdb[10]) & 0x07;
    if (subchannel != 0 && subchannel != 1 && subchannel != 2)
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    const auto subchannelOf = [this, subchannel](qint64 at) {
        return subchannel == 1 ? rawPw(at) : subchannel == 2 ? formattedQ(at) : QByteArray();
    };
    if (!profile::isCd(m_info.profile))
        return check(SenseKey::IllegalRequest, 0x30, 0x02);
    if (fields != 0 && readFails(lba, count))
        return check(SenseKey::MediumError, 0x11, 0x00);
    QByteArray out;
    for (quint32 at = lba; at < lba + count; ++at) {
        const Track *in = nullptr;
        const Track *next = nullptr;
        for (const Track &t : qAsConst(m_tracks)) {
            if (at >= t.start && at < t.start + t.blocks)
                in = &t;
            if (!next && t.start > at)
                next = &t;
        }
        if (!in) {
            // Between two tracks lie the link blocks and the next track's pre-gap,
            // which the drive wrote as silence (audio) or empty sectors (data).
            if (!next)
                return check(SenseKey::IllegalRequest, 0x21, 0x00);
            if (fields != 0)
                out += QByteArray(next->blockSize == 2352 ? 2352 : 2048, '\0');
            out += subchannelOf(at);
            continue;
        }
        if (fields == 0) {
            out += subchannelOf(at); // the sub-channel alone, as asked
            continue;
        }
        if (in->blockSize == 2352) {
            // Audio: the whole 2352 bytes are user data, whatever headers were asked.
            if (sectorType != 0 && sectorType != 1)
                return check(SenseKey::IllegalRequest, 0x64, 0x00);
            const qint64 shift = qint64(m_quirks.readOffsetSamples - m_quirks.writeOffsetSamples) * 4;
            QByteArray sector;
            if (shift == 0) {
                sector = readStored(*in, at - in->start, 1);
            } else {
                // The samples the drive reads here lie `shift` bytes further on the disc.
                const qint64 from = qint64(at) * 2352 + shift;
                const qint64 first = from >= 0 ? from / 2352 : -((-from + 2351) / 2352);
                const QByteArray two = audioSectorOnDisc(first) + audioSectorOnDisc(first + 1);
                sector = two.mid(int(from - first * 2352), 2352);
            }
            if (qint64(at) == m_quirks.concealedLba) {
                // Interpolated over the error: near the truth, not equal to it.
                for (int i = 0; i + 1 < sector.size(); i += 64)
                    sector[i] = char(quint8(sector[i]) ^ 0x01);
            }
            out += sector;
            out += subchannelOf(at);
        } else if (in->blockSize == 2336) {
            // XA Mode 2: the whole sector is kept but its sync and header, which come
            // from its address; the fields asked are cut from it as the sub-header
            // says the sector is laid out (form 1: 2048 bytes and error correction,
            // form 2: 2324 bytes and an EDC).
            const QByteArray stored = readStored(*in, at - in->start, 1);
            const QByteArray raw = rawMode2Sector(at, stored);
            const bool form2 = quint8(raw.at(18)) & 0x20;
            if (sectorType == 1 || sectorType == 2 || (sectorType == 4 && form2) || (sectorType == 5 && !form2))
                return check(SenseKey::IllegalRequest, 0x64, 0x00);
            if (!xaCodesHold(at, stored))
                return check(SenseKey::MediumError, 0x11, 0x00);
            const int headers = (fields >> 5) & 0x03;
            const bool formless = sectorType == 3;
            const int userFrom = formless ? 16 : 24;
            const int userEnd = formless ? 2352 : form2 ? 2348 : 2072;
            if (fields & 0x80)
                out += raw.left(12);
            if (headers & 0x01)
                out += raw.mid(12, 4);
            if ((headers & 0x02) && !formless)
                out += raw.mid(16, 8);
            if (fields & 0x10)
                out += raw.mid(userFrom, userEnd - userFrom);
            if (fields & 0x08)
                out += raw.mid(userEnd);
            out += subchannelOf(at);
        } else {
            // Mode 1: the drive reads the whole sector, its codes as it wrote them, and
            // gives the fields asked (it has no sub-header).
            if (sectorType != 0 && sectorType != 2)
                return check(SenseKey::IllegalRequest, sectorType == 1 ? 0x64 : 0x24, 0x00);
            const QByteArray raw = cdsector::mode1(at, readStored(*in, at - in->start, 1));
            if (fields & 0x80)
                out += raw.left(12);
            if ((fields >> 5) & 0x01)
                out += raw.mid(12, 4);
            if (fields & 0x10)
                out += raw.mid(16, 2048);
            if (fields & 0x08)
                out += raw.mid(2064);
            out += subchannelOf(at);
        }
    }
    return good(out);
}

SimulatedDrive::QPosition SimulatedDrive::qAt(qint64 lba) const
{
    QPosition q;
    q.relative = lba;
    for (int i = 0; i < m_tracks.size(); ++i) {
        const Track &t = m_tracks.at(i);
        const Track *next = i + 1 < m_tracks.size() ? &m_tracks.at(i + 1) : nullptr;
        if (lba < qint64(t.start) || lba >= qint64(t.start) + t.blocks)
            continue;
        q.track = t.number;
        q.index = 1;
        q.relative = lba - t.start;
        q.audio = t.trackMode == 0;
        if (next && next->pregap && lba >= qint64(next->start) - next->pregap) {
            // The next track's pre-gap (index 0): its time counts down to index 1.
            q.track = next->number;
            q.index = 0;
            q.relative = next->start - lba;
        }
    }
    bool inside = false;
    for (const Track &t : qAsConst(m_tracks))
        inside = inside || (lba >= qint64(t.start) && lba < qint64(t.start) + t.blocks);
    if (!inside) {
        // Before track 1, or between tracks written one at a time: the pause before the
        // next track.
        for (const Track &t : qAsConst(m_tracks)) {
            if (qint64(t.start) > lba) {
                q.track = t.number;
                q.index = 0;
                q.relative = t.start - lba;
                q.audio = t.trackMode == 0;
                break;
            }
        }
    }
    return q;
}

ScsiResult SimulatedDrive::playAudio(const ScsiCommand &c)
{
    if (!profile::isCd(m_info.profile) || m_tracks.isEmpty())
        return check(SenseKey::IllegalRequest, 0x64, 0x00); // no audio to play here
    const quint8 opcode = quint8(c.cdb[0]);
    if (opcode == 0x45) {
        m_playAt = qint32(be32(c.cdb, 2));
    } else if (opcode == 0x47) {
        m_playAt = (qint64(quint8(c.cdb[3])) * 60 + quint8(c.cdb[4])) * 75 + quint8(c.cdb[5]) - 150;
    }
    const Track *in = nullptr;
    for (const Track &t : qAsConst(m_tracks))
        if (m_playAt >= qint64(t.start) && m_playAt < qint64(t.start) + t.blocks)
            in = &t;
    if ((opcode == 0x45 || opcode == 0x47) && (!in || in->trackMode != 0))
        return check(SenseKey::IllegalRequest, 0x64, 0x00); // not an audio track
    return good();
}

ScsiResult SimulatedDrive::readSubChannel(const ScsiCommand &c)
{
    const bool msf = quint8(c.cdb[1]) & 0x02;
    const bool subQ = quint8(c.cdb[2]) & 0x40;
    const int format = quint8(c.cdb[3]);
    const int allocation = be16(c.cdb, 7);
    QByteArray d(4, '\0');
    d[1] = 0x15; // audio status: none to report
    if (!subQ)
        return replyTruncated(d, allocation);
    if (!profile::isCd(m_info.profile))
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    const auto address = [msf](QByteArray &out, int at, qint64 lba, bool relative) {
        if (!msf) {
            putBe32(out, at, quint32(qint32(lba)));
            return;
        }
        const qint64 frames = relative ? qAbs(lba) : lba + 150;
        out[at + 1] = char(frames / 75 / 60);
        out[at + 2] = char(frames / 75 % 60);
        out[at + 3] = char(frames % 75);
    };
    QByteArray data;
    if (format == 1) {
        // Where the head is: the track and index there, and the time within the track
        // (counting down to index 1 in a pre-gap).
        data = QByteArray(12, '\0');
        data[0] = 0x01;
        const QPosition q = qAt(m_playAt);
        data[1] = char(0x10 | (q.audio ? 0x00 : 0x04));
        data[2] = char(q.track);
        data[3] = char(q.index);
        address(data, 4, m_playAt, false);
        address(data, 8, q.index == 0 ? -q.relative : q.relative, true);
    } else if (format == 2 || format == 3) {
        // The catalog number or the asked track's ISRC where the disc has one, its valid
        // bit (MCVal, TCVal) set; clear otherwise.
        data = QByteArray(20, '\0');
        data[0] = char(format);
        QByteArray value = m_catalog;
        if (format == 3) {
            data[2] = c.cdb[6];
            value.clear();
            for (const Track &t : qAsConst(m_tracks))
                if (t.number == quint8(c.cdb[6])) {
                    data[1] = char(0x10 | (t.trackMode == 0 ? 0x00 : 0x04));
                    value = t.isrc;
                }
        }
        if (!value.isEmpty()) {
            data[4] = char(0x80);
            data.replace(5, value.size(), value);
        }
    } else {
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    }
    d += data;
    putBe16(d, 2, quint16(data.size()));
    return replyTruncated(d, allocation);
}

QByteArray SimulatedDrive::rawPw(qint64 lba) const
{
    // The 96 sub-channel symbols of the sector as they lie on the disc: each byte holds
    // one bit of each channel, P in bit 7, Q in bit 6; Q's twelve bytes run most
    // significant bit first, its CRC inverted as recorded.
    const QByteArray formatted = formattedQ(lba);
    QByteArray q = formatted.left(12);
    q[10] = char(~quint8(q[10]));
    q[11] = char(~quint8(q[11]));
    const bool pause = formatted.at(15) != 0;
    QByteArray d(96, '\0');
    for (int i = 0; i < 96; ++i) {
        const bool bit = quint8(q[i / 8]) & (0x80 >> (i % 8));
        d[i] = char((pause ? 0x80 : 0x00) | (bit ? 0x40 : 0x00));
    }
    return d;
}

QByteArray SimulatedDrive::formattedQ(qint64 lba) const
{
    // In BCD, as the disc holds it: real drives pass it on unconverted (cdrdao finds
    // "data format is BCD" on them and reads pre-gaps and CRCs from it that way).
    const auto bcd = [](qint64 v) { return char(((v / 10) << 4) | (v % 10)); };
    const QPosition q = qAt(lba);
    QByteArray d(16, '\0');
    d[0] = char((q.audio ? 0x00 : 0x40) | 0x01); // control, ADR 1: position
    d[1] = bcd(q.track);
    d[2] = bcd(q.index);
    d[3] = bcd(q.relative / 75 / 60);
    d[4] = bcd(q.relative / 75 % 60);
    d[5] = bcd(q.relative % 75);
    const qint64 absolute = lba + 150;
    d[7] = bcd(absolute / 75 / 60);
    d[8] = bcd(absolute / 75 % 60);
    d[9] = bcd(absolute % 75);
    // CRC-16 (x^16 + x^12 + x^5 + 1) over the ten bytes; drives give it corrected and
    // plain (cdrdao checks it so), not inverted as it lies on the disc.
    quint16 crc = 0;
    for (int i = 0; i < 10; ++i) {
        crc ^= quint16(quint8(d[i]) << 8);
        for (int b = 0; b < 8; ++b)
            crc = quint16(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    d[10] = char(crc >> 8);
    d[11] = char(crc);
    d[15] = char(q.index == 0 ? 0x80 : 0x00); // P: set in a pause
    return d;
}

ScsiResult SimulatedDrive::readBufferCapacity(const ScsiCommand &c)
{
    const qint64 free = kBufferBytes - drainBuffer();
    QByteArray d(12, '\0');
    putBe16(d, 0, 10);
    if (quint8(c.cdb[1]) & 0x01) {
        d[5] = 0;
        putBe32(d, 8, quint32(free / 2048)); // free blocks
    } else {
        putBe32(d, 4, quint32(kBufferBytes));
        putBe32(d, 8, quint32(free));
    }
    return replyTruncated(d, be16(c.cdb, 7));
}

quint32 SimulatedDrive::speedInUse() const
{
    return m_speedUsed ? m_speedUsed : offeredSpeeds().first();
}

// The level now, after what the drive wrote since it was last looked at.
qint64 SimulatedDrive::drainBuffer()
{
    const qint64 at = now();
    if (m_pace <= 0 || m_bufferLevel == 0) {
        m_bufferAt = at;
        return m_bufferLevel = 0;
    }
    // kB/s are bytes per millisecond.
    const qint64 drained = (at - m_bufferAt) * qint64(speedInUse()) * m_pace;
    m_bufferAt = at;
    if (drained >= m_bufferLevel) {
        m_bufferLevel = 0;
        m_bufferDry = true; // an underrun if more data follows before a flush
    } else {
        m_bufferLevel -= drained;
    }
    return m_bufferLevel;
}

void SimulatedDrive::bufferTake(qint64 bytes)
{
    if (m_pace <= 0)
        return;
    drainBuffer();
    // Ran dry before this write came: the drive's protection stopped and resumed.
    if (m_bufferDry)
        ++m_underruns;
    m_bufferDry = false;
    // A full buffer holds the WRITE until the drive has made room, as drives do.
    const qint64 over = m_bufferLevel + bytes - kBufferBytes;
    if (over > 0) {
        const qint64 perMs = qint64(speedInUse()) * m_pace;
        QThread::msleep(quint32((over + perMs - 1) / perMs));
        drainBuffer();
    }
    m_bufferLevel = qMin(kBufferBytes, m_bufferLevel + bytes);
}

int SimulatedDrive::bufferFlush()
{
    const bool empty = m_pace <= 0 || drainBuffer() == 0;
    m_bufferDry = false;
    if (empty)
        return 0;
    const qint64 perMs = qint64(speedInUse()) * m_pace;
    const int ms = int((m_bufferLevel + perMs - 1) / perMs);
    m_bufferLevel = 0;
    m_bufferAt = now();
    return ms;
}

void SimulatedDrive::setPace(int divisor)
{
    QMutexLocker l(&m_mutex);
    m_pace = qMax(0, divisor);
    m_bufferLevel = 0;
    m_bufferAt = now();
}

int SimulatedDrive::pace() const { QMutexLocker l(&m_mutex); return m_pace; }

void SimulatedDrive::setReadRate(int kBps)
{
    QMutexLocker l(&m_mutex);
    m_readRate = qMax(0, kBps);
}
int SimulatedDrive::underruns() const { QMutexLocker l(&m_mutex); return m_underruns; }

qint64 SimulatedDrive::bufferLevel() const
{
    QMutexLocker l(&m_mutex);
    return const_cast<SimulatedDrive *>(this)->drainBuffer();
}

QVector<quint32> SimulatedDrive::offeredSpeeds() const
{
    return simpages::writeSpeedsFor(m_medium == Medium::None ? profile::CdR : m_info.profile);
}

quint32 SimulatedDrive::writeSpeedAsked() const { QMutexLocker l(&m_mutex); return m_speedAsked; }
quint32 SimulatedDrive::writeSpeedUsed() const { QMutexLocker l(&m_mutex); return m_speedUsed; }
QString SimulatedDrive::lastSpeedCommand() const { QMutexLocker l(&m_mutex); return m_speedCommand; }

ScsiResult SimulatedDrive::setSpeed(const ScsiCommand &c, const QByteArray &payload)
{
    quint32 asked = 0;
    if (quint8(c.cdb[0]) == op::SetCdSpeed) {
        asked = be16(c.cdb, 4);
    } else {
        // One performance descriptor: so many kB written in so many milliseconds.
        if (quint8(c.cdb[8]) != 0x00 || payload.size() != be16(c.cdb, 9) || payload.size() < 28)
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        const quint32 size = be32(payload, 20), time = be32(payload, 24);
        if (time == 0)
            return check(SenseKey::IllegalRequest, 0x26, 0x00);
        if (m_quirks.streamingRangeChecked && m_medium != Medium::None && m_info.capacity
            && be32(payload, 8) > m_info.capacity - 1)
            return check(SenseKey::IllegalRequest, 0x26, 0x00);
        asked = quint32(qMin<quint64>(quint64(size) * 1000 / time, 0xFFFFFFFFu));
    }
    // The nearest speed offered at or below the one asked; below them all, the slowest.
    // 0xFFFF ("as fast as you can") and anything above the fastest is the fastest.
    const QVector<quint32> speeds = offeredSpeeds();
    quint32 used = speeds.last();
    for (quint32 speed : speeds) {
        if (speed <= asked) {
            used = speed;
            break;
        }
    }
    m_speedAsked = asked;
    m_speedUsed = used;
    m_speedCommand = quint8(c.cdb[0]) == op::SetCdSpeed ? QStringLiteral("SET CD SPEED") : QStringLiteral("SET STREAMING");
    return good();
}

ScsiResult SimulatedDrive::getPerformance(const ScsiCommand &c)
{
    const int type = quint8(c.cdb[10]);
    const QVector<quint32> speeds = offeredSpeeds();
    const quint32 speed = m_speedUsed ? m_speedUsed : speeds.first();
    const quint32 end = m_info.capacity ? m_info.capacity - 1 : 0;
    QByteArray d(8, '\0');
    QByteArray e(16, '\0');
    if (type == 0x00) {
        d[4] = char(quint8(c.cdb[1]) & 0x04 ? 0x02 : 0x00);
        putBe32(e, 0, 0);
        putBe32(e, 4, speed);
        putBe32(e, 8, end);
        putBe32(e, 12, speed);
    } else if (type == 0x03) {
        // One write speed descriptor per speed offered, fastest first. The length counts
        // them all, however few were asked for: that is how a program learns how many to
        // ask for (growisofs asks for one first).
        const int wanted = be16(c.cdb, 8);
        for (int i = 0; i < speeds.size(); ++i) {
            QByteArray w(16, '\0');
            w[0] = 0x02; // exact
            putBe32(w, 4, end);
            putBe32(w, 8, speeds.at(i));
            putBe32(w, 12, speeds.at(i));
            d += w;
        }
        putBe32(d, 0, quint32(d.size() - 4));
        return replyTruncated(d, wanted * 16 + 8);
    } else {
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    }
    if (be16(c.cdb, 8) > 0)
        d += e;
    putBe32(d, 0, quint32(d.size() - 4));
    return replyTruncated(d, be16(c.cdb, 8) * 16 + 8);
}

ScsiResult SimulatedDrive::mechanismStatus(const ScsiCommand &c)
{
    QByteArray d(8, '\0');
    d[1] = char(m_trayOpen ? 0x10 : 0x00);
    return replyTruncated(d, be16(c.cdb, 8));
}

ScsiResult SimulatedDrive::eventStatus(const ScsiCommand &c)
{
    if (!(quint8(c.cdb[1]) & 0x01))
        return check(SenseKey::IllegalRequest, 0x24, 0x00); // asynchronous: not offered
    QByteArray d(4, '\0');
    d[3] = 0x10; // media class only
    if (quint8(c.cdb[4]) & 0x10) {
        d[2] = 0x04;
        QByteArray e(4, '\0');
        e[1] = char((m_medium != Medium::None && !m_trayOpen ? 0x02 : 0x00) | (m_trayOpen ? 0x01 : 0x00));
        d += e;
    } else {
        d[2] = char(0x80); // no event available
    }
    putBe16(d, 0, quint16(d.size() - 2));
    return replyTruncated(d, be16(c.cdb, 7));
}

ScsiResult SimulatedDrive::startStopUnit(const ScsiCommand &c)
{
    const bool loadEject = quint8(c.cdb[4]) & 0x02;
    const bool start = quint8(c.cdb[4]) & 0x01;
    if (!loadEject)
        return good();
    if (!start) {
        if (m_trayLocked)
            return check(SenseKey::IllegalRequest, 0x53, 0x02); // removal prevented
        m_trayOpen = true;
        return good();
    }
    if (m_trayOpen) {
        m_trayOpen = false;
        m_readyAt = now() + m_quirks.becomingReadyMs;
        if (m_quirks.attentionOnLoad)
            m_attention = std::make_pair(quint8(0x28), quint8(0x00));
    }
    return good();
}

ScsiResult SimulatedDrive::readDiscStructure(const ScsiCommand &c)
{
    const quint8 format = quint8(c.cdb[7]);
    const int allocation = be16(c.cdb, 8);
    if (profile::isCd(m_info.profile))
        return check(SenseKey::IllegalRequest, 0x30, 0x02);
    if (format == 0xFF) {
        QByteArray d(4 + 4, '\0');
        putBe16(d, 0, 6);
        d[4] = 0x00;        // structure 00h
        d[5] = 0x40;        // readable
        putBe16(d, 6, profile::isBd(m_info.profile) ? 112 : 2048);
        return replyTruncated(d, allocation);
    }
    const QByteArray d = simpages::discStructure(mediumState(), format);
    if (d.isEmpty())
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    return replyTruncated(d, allocation);
}

// SEND CUE SHEET: the whole session's layout, 8 bytes an entry (CTL/ADR, track, index,
// data form, SCMS, absolute M:S:F from the start of the first pre-gap). The drive then
// takes every sector from the first pre-gap to the lead-out in one run and writes the
// lead-in and lead-out itself.
ScsiResult SimulatedDrive::sendCueSheet(const ScsiCommand &c, const QByteArray &payload)
{
    const int size = (quint8(c.cdb[6]) << 16) | (quint8(c.cdb[7]) << 8) | quint8(c.cdb[8]);
    if (!profile::isCd(m_info.profile) || m_params.writeType != 2 || !m_paramsSet || m_discStatus != 0
        || !m_tracks.isEmpty() || m_quirks.noSessionAtOnce)
        return check(SenseKey::IllegalRequest, 0x2C, 0x00);
    if (size != payload.size() || size % 8 || size < 24)
        return check(SenseKey::IllegalRequest, 0x26, 0x00);
    struct Entry { int track, index, form; qint64 lba; };
    QVector<Entry> entries;
    // The catalog number (ADR 2) and ISRCs (ADR 3) come as pairs of entries holding
    // their characters in ASCII: 13 digits, first in the sheet; 12 characters before a
    // track's index entries.
    QByteArray catalog;
    QMap<int, QByteArray> isrcs;
    for (int at = 0; at < size; at += 8) {
        const int adr = quint8(payload[at]) & 0x0F;
        if (adr == 2 || adr == 3) {
            if (at + 16 > size || (quint8(payload[at + 8]) & 0x0F) != adr)
                return check(SenseKey::IllegalRequest, 0x26, 0x00);
            if (adr == 2) {
                catalog = payload.mid(at + 1, 7) + payload.mid(at + 9, 6);
                static const QRegularExpression digits(QStringLiteral("^\\d{13}$"));
                if (!entries.isEmpty() || !digits.match(QString::fromLatin1(catalog)).hasMatch())
                    return check(SenseKey::IllegalRequest, 0x26, 0x00);
            } else {
                if (payload[at + 1] != payload[at + 9])
                    return check(SenseKey::IllegalRequest, 0x26, 0x00);
                isrcs.insert(quint8(payload[at + 1]), payload.mid(at + 2, 6) + payload.mid(at + 10, 6));
            }
            at += 8;
            continue;
        }
        const qint64 frames = (qint64(quint8(payload[at + 5])) * 60 + quint8(payload[at + 6])) * 75
                              + quint8(payload[at + 7]);
        // From 90:00:00 on the address lies in the lead-in, before LBA -150.
        const qint64 lba = frames >= 90 * 60 * 75 ? frames - 450'150 : frames - 150;
        entries.append({quint8(payload[at + 1]), quint8(payload[at + 2]), quint8(payload[at + 3]), lba});
    }
    if (entries.first().track != 0 || entries.last().track != 0xAA)
        return check(SenseKey::IllegalRequest, 0x26, 0x00);
    if (m_quirks.leadInAtAtipOnly && entries.first().lba != simpages::leadInStart())
        return check(SenseKey::IllegalRequest, 0x26, 0x00);
    const qint64 leadOut = entries.last().lba;
    QVector<Track> tracks;
    qint64 previous = entries[1].lba;
    qint64 pauseFrom = -1; // where the coming track's index 0 began
    for (int i = 1; i + 1 < entries.size(); ++i) {
        const Entry &e = entries[i];
        if (e.lba < previous || e.track < 1 || e.track > 99)
            return check(SenseKey::IllegalRequest, 0x26, 0x00);
        previous = e.lba;
        if (e.index == 0)
            pauseFrom = e.lba;
        if (e.index != 1)
            continue;
        // CD-DA, Mode 1 user data, or XA Mode 2: the 2336 bytes after the header.
        if (e.form != 0x00 && e.form != 0x10 && e.form != 0x20)
            return check(SenseKey::IllegalRequest, 0x26, 0x00);
        // A track runs to the next one's index 1, its pause included, where both are
        // of one kind; a pause in another mode (audio after data) is the next track's.
        const int blockSize = e.form == 0x00 ? 2352 : e.form == 0x20 ? 2336 : 2048;
        if (!tracks.isEmpty())
            tracks.last().blocks = quint32((tracks.last().blockSize != blockSize && pauseFrom >= 0 ? pauseFrom : e.lba)
                                           - tracks.last().start);
        Track t;
        t.number = e.track;
        t.session = 1;
        t.start = quint32(e.lba);
        t.blockSize = blockSize;
        t.trackMode = e.form == 0x00 ? 0 : 4;
        t.pregap = pauseFrom >= 0 ? quint32(e.lba - pauseFrom) : 0;
        t.isrc = isrcs.value(e.track);
        pauseFrom = -1;
        if (t.number != tracks.size() + 1)
            return check(SenseKey::IllegalRequest, 0x26, 0x00);
        tracks.append(t);
    }
    if (tracks.isEmpty() || leadOut <= qint64(tracks.last().start))
        return check(SenseKey::IllegalRequest, 0x26, 0x00);
    // Each track runs to the next one's index 1: the next pre-gap holds whatever the
    // host writes there (the end of a song on a live album), and rippers read it so.
    tracks.last().blocks = quint32(leadOut - tracks.last().start);
    if (leadOut > qint64(m_info.capacity))
        return check(SenseKey::IllegalRequest, 0x21, 0x00); // does not fit the disc
    for (Track &t : tracks) {
        t.file = m_storage + QStringLiteral("/track%1.bin").arg(t.number, 2, 10, QLatin1Char('0'));
        if (!createTrackFile(t.file))
            return storeFailed(0);
    }
    m_tracks = tracks;
    m_catalog = catalog;
    // The lead-in says what kind of disc this is as page 05h set it, whatever the
    // tracks are: a Mode 2 disc written with format 00h reads as a plain CD-ROM.
    m_discType = m_params.sessionFormat;
    // With CD-TEXT (lead-in data form 41h) the host writes from the start of the
    // lead-in: the text packs in 96-byte blocks up to the first pre-gap.
    m_saoText = entries.first().form & 0x40;
    m_cdText.clear();
    m_cdTextComplete = false;
    m_saoNext = m_saoText ? simpages::leadInStart() : entries[1].lba;
    m_saoEnd = leadOut;
    return good();
}

ScsiResult SimulatedDrive::writeSessionAtOnce(quint32 lba, quint16 blocks, const QByteArray &payload)
{
    if (qint64(qint32(lba)) != m_saoNext)
        return check(SenseKey::IllegalRequest, 0x21, 0x02);
    constexpr qint64 kFirstPregap = -150;
    if (m_saoNext < kFirstPregap) {
        // The lead-in: raw R-W sub-channel, four CD-TEXT packs of 24 six-bit bytes a
        // block, the list repeated. One cycle of it is kept (READ TOC format 5).
        if (payload.size() != blocks * 96 || m_saoNext + blocks > kFirstPregap)
            return check(SenseKey::IllegalRequest, 0x24, 0x00);
        for (int at = 0; at + 24 <= payload.size() && !m_cdTextComplete; at += 24) {
            const QByteArray pack = cdtext::packFromSubchannel(payload.constData() + at);
            if (!m_cdText.isEmpty() && pack == m_cdText.left(18))
                m_cdTextComplete = true;
            else
                m_cdText += pack;
        }
        m_saoNext += blocks;
        return good();
    }
    // The sectors the cue sheet gave the track a sector belongs to (its pause, index 0,
    // is its own): 2352 for audio, 2048 for mode 1 data. One WRITE is of one kind.
    const auto sectorBytes = [this](qint64 lba) {
        int size = m_tracks.isEmpty() ? 2352 : m_tracks.first().blockSize;
        for (const Track &t : qAsConst(m_tracks))
            if (lba >= qint64(t.start) - t.pregap)
                size = t.blockSize;
        return size;
    };
    const int blockSize = sectorBytes(m_saoNext);
    if (payload.size() != blocks * blockSize || (blocks > 0 && sectorBytes(m_saoNext + blocks - 1) != blockSize))
        return check(SenseKey::IllegalRequest, 0x24, 0x00);
    if (m_saoNext + blocks > m_saoEnd)
        return check(SenseKey::IllegalRequest, 0x21, 0x00);
    for (int i = 0; i < blocks; ++i) {
        const qint64 at = m_saoNext + i;
        for (Track &t : m_tracks) {
            if (at < qint64(t.start) || at >= qint64(t.start) + t.blocks)
                continue; // in no track: the first pre-gap, or a pause after a track of another kind
            if (t.blockSize != blockSize)
                return check(SenseKey::IllegalRequest, 0x64, 0x00);
            if (!writeBlocks(t, quint32(at - t.start), payload.mid(i * blockSize, blockSize)))
                return storeFailed(0);
        }
    }
    m_saoNext += blocks;
    return good();
}
