#include "drive/linux/sgtransport.h"

#include "app/logging.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

SgTransport::SgTransport(int fd, const QString &node, int siblingFd)
    : m_fd(fd), m_node(node), m_siblingFd(siblingFd) {}

SgTransport::~SgTransport()
{
    ::close(m_fd);
    if (m_siblingFd >= 0)
        ::close(m_siblingFd);
}

QString SgTransport::genericSibling(const QString &node, const QString &sysfsRoot, const QString &devRoot)
{
    const QString name = QFileInfo(node).fileName();
    const QStringList generic = QDir(sysfsRoot + QStringLiteral("/class/block/") + name
                                     + QStringLiteral("/device/scsi_generic"))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return generic.size() == 1 ? devRoot + QLatin1Char('/') + generic.first() : QString();
}

SgTransport *SgTransport::open(const QString &node, int *error, TransportAccess access, const QString &sysfsRoot,
                               const QString &devRoot)
{
    const int exclusive = access == TransportAccess::Exclusive ? O_EXCL : 0;
    const int fd = ::open(node.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | exclusive | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        if (errno == EBUSY)
            qCWarning(lcDrive) << "cannot open" << node
                       << ": device busy - the disc is mounted or another program uses the drive";
        else if (errno == EACCES || errno == EPERM)
            qCWarning(lcDrive) << "cannot open" << node << ":" << strerror(*error)
                       << "- the user must be in the 'cdrom' group to use the recorder";
        else
            qCWarning(lcDrive) << "cannot open" << node << ":" << strerror(*error);
        return nullptr;
    }
    int sibling = -1;
    const QString generic = access == TransportAccess::Exclusive ? genericSibling(node, sysfsRoot, devRoot) : QString();
    if (!generic.isEmpty()) {
        sibling = ::open(generic.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_EXCL | O_CLOEXEC);
        if (sibling < 0 && errno == EBUSY) {
            qCWarning(lcDrive) << "cannot open" << generic << ": another program holds the drive";
            ::close(fd);
            *error = EBUSY;
            return nullptr;
        }
        if (sibling < 0) {
            const int why = errno; // the stream below may change it
            qCDebug(lcDrive) << "not holding" << generic << ":" << strerror(why);
        }
    }
    *error = 0;
    return new SgTransport(fd, node, sibling);
}

namespace {
constexpr int kDidNoConnect = 0x01, kDidTimeOut = 0x03, kDidBadTarget = 0x04, kDidSoftError = 0x0B,
              kDidTransportFailfast = 0x0F;
constexpr int kDriverTimeOut = 0x06;
constexpr int kDriverSense = 0x08; // sense came with the status: not a failure of its own
constexpr int kSoftErrorRetries = 3;
} // namespace

SgTransport::Completion SgTransport::classify(int hostStatus, int driverStatus, int *error)
{
    *error = 0;
    if (hostStatus == kDidSoftError)
        return Completion::Retry;
    if (hostStatus != 0) {
        // No connection, a target that is gone, a transport that gave up (a USB
        // recorder unplugged mid-command): the drive is gone, not the disc bad.
        const bool gone = hostStatus == kDidNoConnect || hostStatus == kDidBadTarget
                          || hostStatus == kDidTransportFailfast;
        *error = hostStatus == kDidTimeOut ? ETIMEDOUT : gone ? ENODEV : EIO;
        return Completion::Failed;
    }
    const int driver = driverStatus & ~kDriverSense & 0xFF;
    if (driver != 0) {
        *error = (driver & 0x0F) == kDriverTimeOut ? ETIMEDOUT : EIO;
        return Completion::Failed;
    }
    return Completion::Delivered;
}

ScsiResult SgTransport::execute(const ScsiCommand &command, const QByteArray &payload)
{
    ScsiResult result;
    for (int attempt = 0;; ++attempt) {
        result = executeOnce(command, payload);
        if (result.transportError != EAGAIN || attempt >= kSoftErrorRetries)
            break;
        qCWarning(lcDrive) << "SG_IO soft error on" << m_node << "- sending the command again";
    }
    if (result.transportError == EAGAIN)
        result.transportError = EIO;
    return result;
}

ScsiResult SgTransport::executeOnce(const ScsiCommand &command, const QByteArray &payload)
{
    ScsiResult result;
    unsigned char sense[64] = {};
    QByteArray buffer;
    sg_io_hdr_t io;
    memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.cmd_len = quint8(command.cdb.size());
    io.cmdp = reinterpret_cast<unsigned char *>(const_cast<char *>(command.cdb.constData()));
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = unsigned(command.timeoutMs);
    switch (command.direction) {
    case DataDirection::None:
        io.dxfer_direction = SG_DXFER_NONE;
        break;
    case DataDirection::In:
        buffer = QByteArray(command.dataLength, '\0');
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.dxfer_len = unsigned(buffer.size());
        io.dxferp = buffer.data();
        break;
    case DataDirection::Out:
        buffer = payload;
        io.dxfer_direction = SG_DXFER_TO_DEV;
        io.dxfer_len = unsigned(buffer.size());
        io.dxferp = buffer.data();
        break;
    }

    if (ioctl(m_fd, SG_IO, &io) < 0) {
        result.transportError = errno;
        qCWarning(lcDrive) << "SG_IO failed on" << m_node << ":" << strerror(result.transportError);
        return result;
    }
    // host_status: the adapter lost the device (unplugged drive, time-out, reset);
    // driver_status: the sg driver's own verdict. A soft host error is worth a retry.
    int error = 0;
    switch (classify(io.host_status, io.driver_status, &error)) {
    case Completion::Retry:
        result.transportError = EAGAIN;
        return result;
    case Completion::Failed:
        result.transportError = error;
        qCWarning(lcDrive) << "SG_IO host status" << io.host_status << "driver status"
                   << io.driver_status << "on" << m_node;
        return result;
    case Completion::Delivered:
        break;
    }
    result.status = io.status & 0xFE;
    if (io.sb_len_wr > 0)
        result.sense = SenseData::decode(QByteArray(reinterpret_cast<char *>(sense), io.sb_len_wr));
    // Some drivers deliver sense with a GOOD status byte; only a real error counts.
    if (result.status == 0 && result.sense.valid && result.sense.key > 0x01)
        result.status = 2;
    if (command.direction == DataDirection::In) {
        buffer.resize(qMax(0, buffer.size() - io.resid));
        result.data = buffer;
    }
    return result;
}
