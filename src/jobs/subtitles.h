#pragma once
#include "jobs/dvdformat.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Subtitles from the .srt and .ass files people keep beside their videos, made into DVD
// subpictures: each line drawn as a picture (white with a dark outline, in a font with
// Chinese) that spumux puts into the title at its time.
namespace jobs::subtitles {

// A subtitle file for a video and the language its name gives ("film.zh.srt": "zh"),
// as the two-letter code DVD players show; "" where the name gives none.
struct Track
{
    QString path;
    QString language;
};

// The .srt, .ass and .ssa files beside video that carry its name ("film.srt",
// "film.zh.srt", "film.en.ass"), the one without a language first, then by name.
QList<Track> tracksBeside(const QString &video);
// The language a subtitle file's name gives for a video of that base name.
QString languageOf(const QString &subtitlePath, const QString &videoBaseName);
// Whether a path names a subtitle file by its suffix.
bool isSubtitleFile(const QString &path);

// The file's text, whatever it was saved in: UTF-8, UTF-16 (with or without its byte
// order mark), or the Chinese code pages of older Windows programs (GBK/GB18030, Big5).
QString decodeText(const QByteArray &bytes);

struct Cue
{
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text; // lines separated by '\n', tags removed
};

// The cues of an .srt (or, with ass, an .ass/.ssa) text in time order; lines that make
// no sense are passed over.
QList<Cue> parseSrt(const QString &text);
QList<Cue> parseAss(const QString &text);
// A subpicture stream shows one picture at a time: cues that overlap (two languages in
// separate lines at the same times, a sign over the dialogue) are cut where any starts or
// ends, and each stretch shows every line then on screen, in the file's order.
QList<Cue> oneAtATime(const QList<Cue> &cues);
// Reads and parses a subtitle file by its suffix, one cue at a time; empty when it
// cannot be read.
QList<Cue> readFile(const QString &path);

// A cue as a subpicture: the stored frame (720 wide), transparent but for the text near
// the bottom, in three colours (text, outline, transparent) without smoothing, as a
// subpicture holds at most four.
QImage drawCue(const QString &text, TvStandard standard, FrameAspect aspect);

// spumux's time: "HH:MM:SS.hh".
QString spumuxTime(qint64 ms);

} // namespace jobs::subtitles
