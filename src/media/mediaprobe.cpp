#include "media/mediaprobe.h"
#include "app/translate.h"

#include "media/mediainforeader.h"

MediaFacts probeMedia(const QString &path)
{
    MediaFacts facts;
    MediaInfoReader info;
    if (!info.libraryAvailable())
        return facts;
    info.probe(path);
    facts.known = true;
    facts.hasVideo = info.width() > 0 && info.height() > 0;
    facts.hasAudio = info.audioDuration() > 0;
    facts.durationMs = qMax(info.videoDuration(), info.audioDuration());
    facts.displayAspect = facts.hasVideo ? info.displayAspect() : 0;
    facts.title = info.title();
    facts.performer = info.performer();
    facts.album = info.album();
    facts.albumPerformer = info.albumPerformer();
    return facts;
}

QString unusableReason(const MediaFacts &facts, MediaNeed need)
{
    if (!facts.known)
        return QString();
    if (need == MediaNeed::Video && !facts.hasVideo)
        return facts.hasAudio ? Velmora::tr("这个文件只有声音，没有视频画面，不能刻录成视频 DVD。")
                              : Velmora::tr("这个文件无法读取：文件可能已损坏，或不是视频文件。");
    if (need == MediaNeed::Audio && !facts.hasAudio)
        return Velmora::tr("这个文件无法读取：文件可能已损坏，或没有声音。");
    return QString();
}
