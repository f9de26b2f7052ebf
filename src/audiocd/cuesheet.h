#pragma once
#include "audiocd/audiotrackwriter.h"
#include "drive/mmc/cdtext.h"

#include <QString>
#include <QStringList>
#include <QVector>

// CUE sheets: the text that describes a CD image — which files hold which tracks, in
// which form, with their pauses, indexes and texts — read into a disc we can write.
namespace cue {

enum class Mode {
    Audio,     // AUDIO: 2352-byte sectors of samples
    Mode1Cooked, // MODE1/2048
    Mode1Raw,  // MODE1/2352
    Mode2Raw,  // MODE2/2352
    Mode2Cooked, // MODE2/2336: the sector after its header
    Other,     // anything else a sheet may name (CDG, CDI/…)
};

enum class FileType {
    Binary,   // raw samples, little-endian
    Motorola, // raw samples, big-endian
    Audio,    // WAVE, AIFF, MP3, FLAC…: decoded to CD samples
};

struct File
{
    QString name; // as the sheet names it
    QString path; // found beside the sheet (letters' case as the folder has them)
    FileType type = FileType::Binary;
    int line = 0;
};

// Where an index lies: in which file, how many sectors (1/75 s) from its start.
struct Position
{
    int file = -1;
    qint64 frames = -1;
    int line = 0;
    bool valid() const { return file >= 0; }
};

struct Track
{
    int number = 0;
    int line = 0;
    Mode mode = Mode::Audio;
    QString modeName;          // as written, for messages
    Position index0, index1;
    QVector<Position> more;    // INDEX 02 onwards
    qint64 pregap = 0;         // PREGAP: sectors of silence the sheet does not hold
    qint64 postgap = 0;        // POSTGAP
    QString title, performer;
    QByteArray isrc;
    bool preEmphasis = false, copyPermitted = false, fourChannel = false;
    int sectorBytes() const;   // in its file
};

struct Sheet
{
    QString path;
    QString title, performer;
    QByteArray catalog;
    QVector<File> files;
    QVector<Track> tracks;
};

// Why a sheet cannot be written: the line it is about (0 for the sheet as a whole) and
// what is wrong, in the interface's words.
struct Problem
{
    int line = 0;
    QString what;
    QString text() const; // "第 12 行：…"
};

// Reads a sheet (UTF-8, with or without its mark, else GB18030, as Windows programs
// in China write them) and finds its files beside it. False with the problem when it
// is not a sheet we understand or names a file that is not there.
bool read(const QString &path, Sheet *sheet, Problem *problem);
bool parse(const QByteArray &text, const QString &folder, Sheet *sheet, Problem *problem);

// The disc a sheet makes, once every file's samples are known: where every track and
// index lies, the runs of samples from the files, and the texts for CD-TEXT.
struct Disc
{
    audio::DiscLayout layout;
    QVector<DiscStream::Piece> pieces;     // the audio tracks' samples
    QVector<DataTrackStream::Piece> data;  // the data tracks' sectors
    cdtext::Album text;
    bool hasText() const;
};

// Where a file's samples are: a BINARY or MOTOROLA file whole, a CD-format WAV's data
// chunk, or the WAV another file was decoded to.
struct Samples
{
    QString path;
    qint64 offset = 0;
    qint64 bytes = 0;
};

// Lays the sheet out on a disc. samples: one per file of the sheet (for a data track's
// file, its whole length). False with the problem, naming its line, when a track is of
// the wrong size or shorter than four seconds, or a kind of track this engine does not
// write: data other than CD-ROM Mode 1 (MODE1/2048, MODE1/2352 whose sectors are Mode 1)
// and Mode 2 (MODE2/2336, MODE2/2352 whose sectors are Mode 2), data after audio or
// of two modes, audio after data without the 2-second pause players and drives expect there.
bool layOut(const Sheet &sheet, const QVector<Samples> &samples, Disc *disc, Problem *problem);

} // namespace cue
