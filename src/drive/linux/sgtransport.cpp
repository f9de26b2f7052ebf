#include "drive/linux/sgtransport.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

SgTransport::SgTransport(int fd, const QString &node) : m_fd(fd), m_node(node) {}

SgTransport::~SgTransport()
{
    ::close(m_fd);
}

SgTransport *SgTransport::open(const QString &node, int *error)
{
    const int fd = ::open(node.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        if (errno == EACCES || errno == EPERM)
            qWarning() << "cannot open" << node << ":" << strerror(*error)
                       << "- the user must be in the 'cdrom' group to use the recorder";
        else
            qWarning() << "cannot open" << node << ":" << strerror(*error);
        return nullptr;
    }
    *error = 0;
    return new SgTransport(fd, node);
}

ScsiResult SgTransport::execute(const ScsiCommand &command, const QByteArray &payload)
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
        qWarning() << "SG_IO failed on" << m_node << ":" << strerror(errno);
        return result;
    }
    // host_status: the adapter lost the device (unplugged drive, time-out, reset).
    if (io.host_status != 0) {
        result.transportError = io.host_status == 0x03 /* DID_TIME_OUT */ ? ETIMEDOUT : EIO;
        qWarning() << "SG_IO host status" << io.host_status << "on" << m_node;
        return result;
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
