#pragma once
#include "app/discsizes.h"
#include <functional>
#include "app/resultcode.h"

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QVector>

class Recorder;

namespace audio {
constexpr int kSectorBytes = 2352;  // 1/75 s of 44.1 kHz 16-bit stereo
constexpr int kMinimumSectors = 300; // the shortest track a CD may hold: 4 seconds

// Sectors a track of pcmBytes takes: whole sectors, at least the minimum.
quint32 trackSectors(qint64 pcmBytes);
// Sectors a whole disc of these tracks takes in track-at-once: every track after the
// first also costs its pause and the link blocks.
quint64 discSectors(const QVector<qint64> &pcmBytes);

constexpr int kFirstPregapSectors = 150; // the 2 s before track 1 every CD has
constexpr int kPauseSectors = discsize::kCdPauseSectors; // the usual pause between tracks

// A disc-at-once disc: where each track's samples lie and where it starts. With a
// pause, every track begins on a sector of its own after that many sectors of silence;
// without one, the samples run on from track to track as they were cut (a live album
// or a mix plays without a break) and a track starts at the sector its first sample is
// in. A track shorter than four seconds is filled up to them.
struct DiscLayout
{
    struct Track
    {
        qint64 at = 0;     // where its samples begin, in bytes from LBA 0
        qint64 bytes = 0;
        quint32 start = 0; // its index 1
        quint32 pause = 0; // sectors of index 0 before start
        // From a CUE sheet: its ISRC (12 characters, or empty), its flags as the
        // sub-channel's control nibble (pre-emphasis 1, copy permitted 2, four channels
        // 8), and where its indexes past 1 begin.
        QByteArray isrc;
        quint8 control = 0;
        QVector<quint32> moreIndexes;
        // A data track (a mixed-mode disc's first ones): CD-ROM Mode 1, 2048 bytes of
        // user data a sector, the drive adding headers and error correction; or, with
        // mode2, CD-ROM XA Mode 2 (video CDs, game discs), the 2336 bytes after the
        // header as the image holds them, sub-header and error correction included.
        bool data = false;
        bool mode2 = false;
    };
    QVector<Track> tracks;
    quint32 leadOut = 0;   // sectors from LBA 0 the tracks take
    QByteArray catalog;    // the disc's media catalog number (13 digits), or empty
    // The track (0-based) a sector at or after LBA 0 belongs to.
    int trackAt(quint32 lba) const;
    // The data tracks at the start of the disc (they come before any audio, all of
    // one mode), and where they end: at the next track's pause, or the lead-out.
    int dataTracks() const;
    quint32 dataEnd() const;
    // What the host sends of each data sector: 2048 (Mode 1) or 2336 (Mode 2).
    int dataSectorBytes() const;
};
DiscLayout discAtOnceLayout(const QVector<qint64> &pcmBytes, int pauseSectors);
} // namespace audio

// The samples of a disc-at-once disc as one stream, as the drive takes it: the first
// pre-gap's silence (from LBA -150), then every WAV's samples where the layout puts them
// and silence between, to the lead-out. Seekable; read from the files on demand.
class DiscStream : public QIODevice
{
public:
    struct Source
    {
        QString path;
        qint64 offset = 0; // where its samples begin in the file
    };
    // A run of samples from one file: where on the disc (bytes from LBA 0; before it
    // for a first pre-gap that holds sound), how many, from where in the file, and
    // whether they are stored big-endian (a CUE sheet's MOTOROLA file).
    struct Piece
    {
        qint64 at = 0;
        qint64 bytes = 0;
        QString path;
        qint64 offset = 0;
        bool swapped = false;
    };
    // One source per track, its samples where the layout puts them.
    DiscStream(audio::DiscLayout layout, QVector<Source> sources);
    // Runs in disc order, not overlapping; silence wherever none is.
    DiscStream(audio::DiscLayout layout, QVector<Piece> pieces);
    static QVector<Piece> piecesOf(const audio::DiscLayout &layout, const QVector<Source> &sources);
    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    audio::DiscLayout m_layout;
    QVector<Piece> m_pieces;
    int m_openPiece = -1;
    QFile m_file;
};

// A mixed-mode disc's data tracks, as the drive takes them: sectors of sectorBytes
// (2048 for Mode 1, 2336 for Mode 2) from LBA -150 (the first pre-gap) to where the
// first audio track's pause begins; read from files that hold them as sent or raw
// (2352: the 16 bytes of sync and header, which the drive makes itself, left out),
// zeros where none.
class DataTrackStream : public QIODevice
{
public:
    struct Piece
    {
        qint64 lba = 0;      // the first sector's address
        qint64 sectors = 0;
        QString path;
        qint64 offset = 0;   // where the first sector begins in the file
        int fileSectorBytes = 2048;
    };
    DataTrackStream(qint64 sectors, QVector<Piece> pieces, int sectorBytes = 2048);
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_sectors * m_sectorBytes; }
    int sectorBytes() const { return m_sectorBytes; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_sectors;
    int m_sectorBytes;
    QVector<Piece> m_pieces;
    QFile m_file;
};

// What a track written at once carries in its sub-channel besides its samples: its
// control nibble (pre-emphasis 1, copy permitted 2), its ISRC and the disc's catalog
// number.
struct TrackCodes
{
    quint8 control = 0;
    QByteArray isrc;
    QByteArray catalog;
};

// Track-at-once audio writing on a recorder: blank CD in, one track per added stream
// of 16-bit little-endian stereo samples, closed disc out.
class AudioTrackWriter
{
public:
    void setRecorder(Recorder *recorder) { m_recorder = recorder; }

    [[nodiscard]] ResultCode currentProfile(quint16 *profile);
    // *supported: a CD-R or CD-RW is in the drive.
    [[nodiscard]] ResultCode isCurrentMediaSupported(bool *supported);
    // Checks that the medium is a blank CD the recorder can write audio to.
    [[nodiscard]] ResultCode prepareMedia();
    // Sectors still free for tracks (after prepareMedia).
    [[nodiscard]] ResultCode freeSectors(quint32 *sectors);
    // Writes pcmBytes of samples from pcm as the next track, padded with silence to
    // whole sectors and to at least four seconds.
    [[nodiscard]] ResultCode addAudioTrack(QIODevice &pcm, qint64 pcmBytes,
                             const std::function<void(qint64 done)> &written = {},
                             const TrackCodes &codes = {});
    // Closes the session: the disc plays in CD players.
    [[nodiscard]] ResultCode releaseMedia();

    // What the recorder can do with the loaded CD: disc at once, and CD-TEXT with it.
    void discAtOnceSupport(bool *discAtOnce, bool *cdText);
    // The whole disc in one pass, disc at once: the cue sheet, CD-TEXT in the lead-in
    // when packs are given, the stream from LBA -150 to the lead-out; the drive closes
    // the disc itself. written counts the stream's bytes.
    // Data tracks at the start are sent from data, in the layout's data sectors, and the
    // audio after them from stream; written then counts as if the data sectors were
    // 2352 bytes.
    [[nodiscard]] ResultCode writeDiscAtOnce(DiscStream &stream, const audio::DiscLayout &layout, const QByteArray &cdTextPacks,
                               const std::function<void(qint64 done)> &written = {}, QIODevice *data = nullptr);

    int tracksWritten() const { return m_tracks; }

private:
    Recorder *m_recorder = nullptr;
    int m_tracks = 0;
};
