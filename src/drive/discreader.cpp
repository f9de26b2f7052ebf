#include "drive/discreader.h"

#include "drive/mmc/mmc.h"
#include "drive/recorder.h"

DiscReader::DiscReader(Recorder &recorder) : m_recorder(&recorder) {}

DiscReader::DiscReader(const QString &imageFile) : m_image(imageFile)
{
    if (!m_image.open(QIODevice::ReadOnly))
        m_openError = Result::ImageUnreadable;
}

QByteArray DiscReader::readSectors(quint32 lba, int count, ResultCode *why)
{
    *why = m_openError;
    if (Result::failed(m_openError) || count <= 0)
        return QByteArray();
    const qint64 wanted = qint64(count) * 2048;
    if (!m_recorder) {
        if (!m_image.seek(qint64(lba) * 2048)) {
            *why = Result::ImageUnreadable;
            return QByteArray();
        }
        QByteArray data = m_image.read(wanted);
        // Past the end of the image: as a disc past its written end.
        if (data.size() != wanted) {
            *why = Result::fromErrno(EIO);
            return QByteArray();
        }
        return data;
    }
    ScsiResult r;
    *why = m_recorder->runWaiting(mmc::read10(lba, quint16(count)), {}, &r);
    if (Result::failed(*why))
        return QByteArray();
    if (r.data.size() < wanted) {
        *why = Result::Unexpected;
        return QByteArray();
    }
    return r.data.left(int(wanted));
}

QByteArray DiscReader::readAudioSectors(quint32 lba, int count, ResultCode *why)
{
    *why = m_recorder ? Result::Ok : Result::MediumNotSupported;
    if (!m_recorder || count <= 0)
        return QByteArray();
    ScsiResult r;
    *why = m_recorder->runWaiting(mmc::readCdAudio(lba, quint16(count)), {}, &r);
    if (Result::failed(*why))
        return QByteArray();
    return r.data.left(count * kAudioSectorBytes);
}

QByteArray DiscReader::readRawSectors(quint32 lba, int count, ResultCode *why)
{
    *why = m_openError;
    if (Result::failed(m_openError) || count <= 0)
        return QByteArray();
    const qint64 wanted = qint64(count) * kAudioSectorBytes;
    QByteArray data;
    if (!m_recorder) {
        if (m_image.seek(qint64(lba) * kAudioSectorBytes))
            data = m_image.read(wanted);
    } else {
        ScsiResult r;
        *why = m_recorder->runWaiting(mmc::readCdRaw(lba, quint16(count)), {}, &r);
        if (Result::failed(*why))
            return QByteArray();
        data = r.data;
    }
    if (data.size() < wanted) {
        *why = m_recorder ? Result::Unexpected : Result::fromErrno(EIO);
        return QByteArray();
    }
    return data.left(int(wanted));
}

QByteArray DiscReader::readBytes(qint64 offset, qint64 length, ResultCode *why)
{
    const quint32 first = quint32(offset / 2048);
    const qint64 skip = offset - qint64(first) * 2048;
    const int sectors = int((skip + length + 2047) / 2048);
    const QByteArray data = readSectors(first, sectors, why);
    return data.isEmpty() ? data : data.mid(int(skip), int(length));
}
