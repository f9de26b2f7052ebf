#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Short media files made on the spot with ffmpeg's lavfi sources.
namespace media {

// A test-pattern video of the given size, frame rate and length; with a sine tone
// when withAudio. Returns the path, or empty when ffmpeg failed.
QString makeClip(const QString &path, const QString &size, const QString &rate, double seconds,
                 bool withAudio, const QStringList &codecArgs = {});
// A stereo tone.
QString makeTone(const QString &path, double seconds, int sampleRate = 44100);
// The same with tags ("title", "artist", "album", ...), as a player or ripper writes them.
QString makeTaggedTone(const QString &path, double seconds, const QMap<QString, QString> &tags);
// ffprobe's facts of the first video stream ("codec_name", "width", ...), plus
// "frames": the number of video packets, counted over the whole file.
QVariantMap videoFacts(const QString &file);
// Runs a program and returns its standard output ("" on failure).
QByteArray runTool(const QString &program, const QStringList &args, int timeoutMs = 120000);
// CD samples (44.1 kHz stereo, 16-bit little-endian) of a sweep no two stretches of which
// are alike, so a sample lost or moved shows.
QByteArray sweepSamples(int seconds);
// cdrdao's own reading of a CUE sheet (show-toc), run in the sheet's folder as the
// names in it are relative; "" when cdrdao refused it.
QString cdrdaoReading(const QString &sheet);
// A video CD's image as vcdimager makes it from a six-second PAL clip: folder/video.bin
// (raw XA Mode 2 sectors: the ISO 9660 track, then the MPEG track after its pause) and
// folder/video.cue. Returns the sheet's path, or "" when ffmpeg or vcdimager failed.
QString videoCdImage(const QString &folder);
// bytes into the file at path, its folders made; the path, or "" on failure.
QString putFile(const QString &path, const QByteArray &bytes);

} // namespace media
