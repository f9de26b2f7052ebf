#pragma once
#include <QString>

// What a page needs to know about a file before burning it: whether the task can use
// it at all, and how long it plays.
struct MediaFacts
{
    bool known = false;    // false when the probe library is missing: nothing is claimed
    bool hasVideo = false;
    bool hasAudio = false;
    qint64 durationMs = 0; // the longer of the video and audio streams
    double displayAspect = 0; // the picture's width over its height as shown; 0 unknown
    // Tags, where the file has them.
    QString title, performer, album, albumPerformer;
};

// Blocking; any thread. One file, read through libmediainfo.
MediaFacts probeMedia(const QString &path);

enum class MediaNeed { Video, Audio };
// Why a file cannot be used for the task, in plain words; empty when it can (or when
// nothing is known about it).
QString unusableReason(const MediaFacts &facts, MediaNeed need);
