#pragma once
#include "app/resultcode.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class Recorder;

// Reads a written disc back for the check after a burn: data in 2048-byte sectors through
// the recorder that wrote it (READ(10), waiting out the drive's busy states) or from the
// file the virtual recorder handed its disc out as, and CD audio in 2352-byte sectors
// (READ CD) through the recorder. The one read-back path of the data, video and audio
// checks.
class DiscReader
{
public:
    // Reads through recorder, which the caller keeps open while this reads.
    explicit DiscReader(Recorder &recorder);
    // Reads the image file.
    explicit DiscReader(const QString &imageFile);

    // Why nothing can be read at all ("" reason: Ok).
    ResultCode openError() const { return m_openError; }
    // count sectors from lba; empty, with why set, when the disc does not give them all.
    QByteArray readSectors(quint32 lba, int count, ResultCode *why);
    // length bytes from offset (whole sectors read, the part asked for given).
    QByteArray readBytes(qint64 offset, qint64 length, ResultCode *why);
    // count audio sectors (2352 bytes each, as the drive delivers them) from lba: what the
    // drive gave, which a disc that differs can make shorter; empty, with why set, when
    // the drive refused. An image file holds a data disc: it has no audio sectors.
    QByteArray readAudioSectors(quint32 lba, int count, ResultCode *why);
    static constexpr int kAudioSectorBytes = 2352;
    // count whole data sectors (2352 bytes: sync, headers, user data, error correction)
    // from lba, as READ CD gives them, or from an image file of raw sectors (a .bin);
    // empty, with why set, when not all of them come.
    QByteArray readRawSectors(quint32 lba, int count, ResultCode *why);

private:
    Recorder *m_recorder = nullptr;
    QFile m_image;
    ResultCode m_openError = Result::Ok;
};
