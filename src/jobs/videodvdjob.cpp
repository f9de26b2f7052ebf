#include "jobs/videodvdjob.h"
#include "app/translate.h"

#include "drive/discreader.h"

#include "app/logging.h"
#include "app/newfile.h"
#include "app/paths.h"
#include "app/sleepinhibitor.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "iso/isoreader.h"
#include "media/mediainforeader.h"
#include "tools/progressparsers.h"
#include "jobs/copies.h"
#include "jobs/writespeed.h"
#include "jobs/capacity.h"
#include "tools/toolrunner.h"

#include <QDateTime>
#include <QHash>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>

namespace jobs {

VideoDvdJob::VideoDvdJob(VideoDvdParams params)
    : m_params(std::move(params))
{
}

VideoDvdJob::~VideoDvdJob() = default;

void VideoDvdJob::report(Progress progress)
{
    if (m_observer)
        m_observer->progress(progress);
}

// The picture goes into the DVD frame whole, in its own shape: scaled so that its display
// aspect (its pixels' own aspect included; phone videos arrive already turned upright,
// as ffmpeg applies their rotation before any filter) is kept inside the frame's display
// aspect, then padded with black to the frame: bars at the sides for portrait and 4:3
// pictures in a 16:9 frame, above and below for wide ones. Then the frame's own pixel
// aspect and rate, as the standard wants them:
//   scale=w='if(gt(dar,D),W,trunc(W*dar/D/2)*2)':h='if(gt(dar,D),trunc(H*D/dar/2)*2,H)',
//   pad=W:H:(ow-iw)/2:(oh-ih)/2:black,setsar=S,fps=R
// The recorder for the check after growisofs: the desktop mounts a new DVD-Video at
// once, and the exclusive open then finds it busy; reading needs no exclusive hold.
static std::unique_ptr<Recorder> openReader(const DriveRef &drive, ResultCode *why)
{
    std::unique_ptr<Recorder> reader = DriveModel::openRecorder(drive, why);
    if (!reader && *why == Result::DriveBusy) {
        qCDebug(lcDvd) << "the new disc is in use (mounted by the desktop): reading it back without holding the drive";
        reader = DriveModel::openRecorder(drive, why, RecorderAccess::Shared);
    }
    return reader;
}

static QString shapeKeepingFilters(int width, int height, const char *frameAspect, const char *sar, const char *rate)
{
    const QString d = QLatin1String(frameAspect);
    return QStringLiteral("scale=w='if(gt(dar,%3),%1,trunc(%1*dar/(%3)/2)*2)':h='if(gt(dar,%3),trunc(%2*(%3)/dar/2)*2,%2)',"
                          "pad=%1:%2:(ow-iw)/2:(oh-ih)/2:black,setsar=%4,fps=%5")
        .arg(width)
        .arg(height)
        .arg(d, QLatin1String(sar), QLatin1String(rate));
}

static QStringList transcodeArguments(const QString &input, const QString &output, const char *target,
                                      const QString &filters, const char *aspect, const char *space,
                                      const char *primaries, const char *transfer, const SourceFacts &facts)
{
    QStringList arguments{QStringLiteral("-i"), input};
    // Every title has sound: silence of the picture's length where the source has none.
    if (!facts.hasAudio)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("anullsrc=channel_layout=stereo:sample_rate=48000");
    arguments << QStringLiteral("-target") << QLatin1String(target)
              << QStringLiteral("-vf") << filters
              << QStringLiteral("-aspect") << QLatin1String(aspect)
              << QStringLiteral("-c:v") << QStringLiteral("mpeg2video")
              << QStringLiteral("-b:v") << QStringLiteral("%1k").arg(facts.videoKbps)
              << QStringLiteral("-maxrate") << QStringLiteral("8000k")
              << QStringLiteral("-bufsize") << QStringLiteral("1835k")
              << QStringLiteral("-c:a") << QStringLiteral("ac3")
              << QStringLiteral("-b:a") << QStringLiteral("192k")
              << QStringLiteral("-ar") << QStringLiteral("48000")
              << QStringLiteral("-ac") << QStringLiteral("2")
              << QStringLiteral("-colorspace") << QLatin1String(space)
              << QStringLiteral("-color_primaries") << QLatin1String(primaries)
              << QStringLiteral("-color_trc") << QLatin1String(transfer)
              << QStringLiteral("-color_range") << QStringLiteral("tv");
    // The first picture and the chosen sound (the source's default track), the sound
    // padded with silence and both cut where the shorter ends: audio and video of one
    // length in every cell.
    arguments << QStringLiteral("-map") << QStringLiteral("0:v:0")
              << QStringLiteral("-map")
              << (facts.hasAudio ? QStringLiteral("0:a:%1").arg(qMax(0, facts.audioStream)) : QStringLiteral("1:a:0"))
              << QStringLiteral("-af") << QStringLiteral("apad") << QStringLiteral("-shortest");
    arguments << output;
    return arguments;
}

QStringList VideoDvdJob::buildNtscArguments(const QString &input, const QString &jobFolder,
                                            const QString &fileName, const SourceFacts &facts) const
{
    const QString output = jobFolder + QLatin1Char('/') + fileName;
    if (m_params.aspect == FrameAspect::Wide)
        return transcodeArguments(input, output, "ntsc-dvd", shapeKeepingFilters(720, 480, "16/9", "40/33", "30000/1001"),
                                  "16:9", "smpte170m", "smpte170m", "smpte170m", facts);
    return transcodeArguments(input, output, "ntsc-dvd", shapeKeepingFilters(720, 480, "4/3", "10/11", "30000/1001"),
                              "4:3", "smpte170m", "smpte170m", "smpte170m", facts);
}

QStringList VideoDvdJob::buildPalArguments(const QString &input, const QString &jobFolder,
                                           const QString &fileName, const SourceFacts &facts) const
{
    const QString output = jobFolder + QLatin1Char('/') + fileName;
    if (m_params.aspect == FrameAspect::Wide)
        return transcodeArguments(input, output, "pal-dvd", shapeKeepingFilters(720, 576, "16/9", "16/11", "25"),
                                  "16:9", "bt470bg", "bt470bg", "gamma28", facts);
    return transcodeArguments(input, output, "pal-dvd", shapeKeepingFilters(720, 576, "4/3", "12/11", "25"),
                              "4:3", "bt470bg", "bt470bg", "gamma28", facts);
}


QString compareDvdVideo(const std::function<QByteArray(quint32, int)> &read, const QString &videoTs,
                        const std::function<bool()> &cancelled, ResultCode *why)
{
    *why = Result::Ok;
    QList<isoread::Entry> onDisc;
    if (!isoread::listFolder(read, QStringLiteral("VIDEO_TS"), &onDisc)) {
        *why = Result::ImageUnreadable;
        return QStringLiteral("VIDEO_TS");
    }
    const QStringList authored = QDir(videoTs).entryList(QDir::Files, QDir::Name);
    for (const QString &name : authored) {
        const auto entry = std::find_if(onDisc.begin(), onDisc.end(), [&name](const isoread::Entry &e) {
            return e.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        QFile local(videoTs + QLatin1Char('/') + name);
        if (entry == onDisc.end() || !local.open(QIODevice::ReadOnly) || entry->size != local.size())
            return name;
        constexpr int kChunkSectors = 32;
        for (qint64 done = 0; done < entry->size; done += kChunkSectors * 2048) {
            if (cancelled && cancelled()) {
                *why = Result::Cancelled;
                return QString();
            }
            const qint64 length = qMin<qint64>(kChunkSectors * 2048, entry->size - done);
            const QByteArray back = read(entry->lba + quint32(done / 2048), int((length + 2047) / 2048));
            if (back.left(int(length)) != local.read(length))
                return name;
        }
    }
    return QString();
}

QString chapterTimes(qint64 durationMs)
{
    // A chapter at the start, then one every five minutes, so "next" always jumps.
    QStringList times{QStringLiteral("0")};
    for (qint64 at = 300; at * 1000 < durationMs; at += 300)
        times << QStringLiteral("%1:%2:%3").arg(at / 3600).arg(at / 60 % 60, 2, 10, QLatin1Char('0')).arg(at % 60, 2, 10, QLatin1Char('0'));
    return times.join(QLatin1Char(','));
}

void VideoDvdJob::setTranscodeState(qint64 convertedBefore, qint64 total, qint64 fileLength)
{
    m_convertedBefore = convertedBefore;
    m_convertTotal = total;
    m_fileLength = fileLength;
}

qint64 VideoDvdJob::playingHundredths() const
{
    qint64 total = 0;
    for (qint64 ms : m_durations)
        total += ms / 10;
    return total;
}

// Hundredths of a second converted, for the bar; the words say it in milliseconds.
Progress VideoDvdJob::converted(qint64 done, qint64 total)
{
    Progress progress{done, total};
    progress.activity = Activity::Converting;
    progress.amount = done * 10;
    progress.amountTotal = total * 10;
    return progress;
}

void VideoDvdJob::parseTranscodeProgress(const QString &text)
{
    const std::optional<qint64> elapsed = progress::transcodeTime(text);
    // A file of unknown length cannot be counted; ffmpeg's time past the probed length
    // (its last frames) is not the next file's share.
    if (!elapsed || m_convertTotal == 0 || m_fileLength == 0)
        return;
    const qint64 done = m_convertedBefore + qMin(*elapsed, m_fileLength);
    if (done <= m_convertTotal && done > m_lastProgress) {
        m_lastProgress = double(done);
        report(converted(done, m_convertTotal));
    }
}

void VideoDvdJob::parseWriteProgress(const QString &text)
{

    // growisofs counts bytes ("1234/5678 (21.7%)"; the "% done" of the file system
    // it builds on the way is not the disc's); genisoimage, for the virtual recorder,
    // only a share.
    if (!m_params.drive.isVirtual) {
        const std::optional<progress::Count> bytes = progress::writtenBytes(text);
        if (!bytes || bytes->done <= m_lastProgress || bytes->done > bytes->total)
            return;
        m_lastProgress = double(bytes->done);
        // Timed from growisofs's first line on: the bytes before it are not in the time.
        if (!m_writeClock.isValid()) {
            m_writeClock.start();
            m_firstBytes = bytes->done;
        }
        m_writtenBytes = bytes->done - m_firstBytes;
        m_writtenMs = m_writeClock.elapsed();
        Progress progress{bytes->done, bytes->total};
        progress.activity = Activity::Writing;
        progress.amount = bytes->done;
        progress.amountTotal = bytes->total;
        progress.profile = mmc::profile::DvdRSeq; // every DVD's 1x is the same
        progress.driveBuffer = bytes->driveBuffer;
        progress.readAhead = bytes->readAhead;
        report(progress);
        return;
    }
    const std::optional<double> value = progress::writePercent(text);
    if (!value || *value <= m_lastProgress || *value > 100.0)
        return;
    m_lastProgress = *value;
    report({qint64(*value * 100), 10000});
}

void VideoDvdJob::dispatch(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    const QString text = QString::fromLatin1(zero >= 0 ? bytes.left(zero) : bytes);
    if (m_step == VideoStep::Converting)
        parseTranscodeProgress(text);
    else if (m_step == VideoStep::Writing)
        parseWriteProgress(text);
}

// The source's audio streams as ffprobe lists them: which one is the default (the
// track a player starts with). Empty when it has none; one unknown entry when ffprobe
// cannot say, so that ffmpeg's own choice stands.
static QList<bool> audioStreamDefaults(const QString &path)
{
    const QString ffprobe = tools::programPath(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        return {false};
    tools::ToolProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                          QStringLiteral("a"), QStringLiteral("-show_entries"),
                          QStringLiteral("stream=index:stream_disposition=default"), QStringLiteral("-of"),
                          QStringLiteral("csv=p=0"), path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return {false};
    QList<bool> defaults;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() >= 2)
            defaults << (fields.at(1) == "1");
    }
    return defaults;
}

SourceFacts VideoDvdJob::factsOf(const QString &path) const
{
    SourceFacts facts;
    facts.videoKbps = m_videoKbps;
    const QList<bool> defaults = audioStreamDefaults(path);
    facts.hasAudio = !defaults.isEmpty();
    facts.audioStream = qMax(0, defaults.indexOf(true));
    return facts;
}

bool VideoDvdJob::transcode(const QString &jobFolder, QStringList *outputs)
{
    // Two conversions at once where the machine has the cores: one ffmpeg leaves part
    // of them idle (its MPEG-2 encoder spreads over few threads).
    if (m_params.files.size() >= 2 && QThread::idealThreadCount() >= 2)
        return transcodeTwoAtATime(jobFolder, outputs);
    const qint64 total = playingHundredths();
    qint64 before = 0;
    for (int i = 0; i < m_params.files.size(); ++i) {
        const qint64 length = m_durations.value(i) / 10;
        setTranscodeState(before, total, length);
        before += length;
        if (m_observer)
            m_observer->stageText(Velmora::tr("正在转码 %1/%2：%3")
                                      .arg(i + 1)
                                      .arg(m_params.files.size())
                                      .arg(QFileInfo(m_params.files.at(i)).fileName()));
        const QString name = QStringLiteral("dvd_%1.mpg").arg(i);
        *outputs << jobFolder + QLatin1Char('/') + name;
        const SourceFacts facts = factsOf(m_params.files.at(i));
        const QStringList arguments = m_params.standard == TvStandard::Ntsc
                                          ? buildNtscArguments(m_params.files.at(i), jobFolder, name, facts)
                                          : buildPalArguments(m_params.files.at(i), jobFolder, name, facts);
        m_lastOutput.clear();
        const bool ok = tools::run(m_process, QStringLiteral("ffmpeg"), arguments, "ffmpeg param:", cancelCheck());
        if (!ok && !cancelRequested() && m_observer) {
            // The file that could not be converted is named in its own row.
            // growisofs's complaints start ":-(" or ":-["; what follows (closing the disc) is
            // not the reason.
            QString said;
            for (const QByteArray &line : m_lastOutput.split('\n')) {
                if (line.startsWith(":-(") || line.startsWith(":-["))
                    said = QString::fromLocal8Bit(line).trimmed();
            }
            if (said.isEmpty())
                said = tools::lastMeaningfulLine(m_lastOutput);
            m_observer->itemEnded(i, ItemResult{Status::Failed, Velmora::tr("无法转码此文件"), said, 0});
        }
        // One failed file fails the job: a disc with a title missing or cut short is
        // worse than no disc, and converting the rest would only waste time.
        if (!ok)
            return false;
    }
    return true;
}

bool VideoDvdJob::transcodeTwoAtATime(const QString &jobFolder, QStringList *outputs)
{
    struct Running
    {
        tools::Tool tool;
        int file = -1;
        qint64 done = 0;   // hundredths of a second of this file converted
        QByteArray tail;   // its last words, for a failure
    };
    const int count = m_params.files.size();
    for (int i = 0; i < count; ++i)
        *outputs << jobFolder + QStringLiteral("/dvd_%1.mpg").arg(i);
    Running running[2];
    int next = 0;
    int finished = 0;
    const qint64 total = playingHundredths();
    qint64 finishedLength = 0; // hundredths of a second
    const auto report = [&] {
        qint64 sum = finishedLength;
        for (const Running &r : running)
            if (r.file >= 0)
                sum += r.done;
        if (total > 0 && sum <= total && sum > m_lastProgress) {
            m_lastProgress = double(sum);
            this->report(converted(sum, total));
        }
    };
    const auto start = [&](Running &r) {
        const int i = next++;
        r.file = i;
        r.done = 0;
        r.tail.clear();
        const QString name = QStringLiteral("dvd_%1.mpg").arg(i);
        const SourceFacts facts = factsOf(m_params.files.at(i));
        const QStringList arguments = m_params.standard == TvStandard::Ntsc
                                          ? buildNtscArguments(m_params.files.at(i), jobFolder, name, facts)
                                          : buildPalArguments(m_params.files.at(i), jobFolder, name, facts);
        qCDebug(lcDvd) << "converting" << m_params.files.at(i) << "beside another";
        if (m_observer)
            m_observer->stageText(Velmora::tr("正在转码 %1/%2：%3").arg(i + 1).arg(count).arg(QFileInfo(m_params.files.at(i)).fileName()));
        return r.tool.start(QStringLiteral("ffmpeg"), arguments, "ffmpeg param:");
    };
    const auto stopAll = [&] {
        for (Running &r : running)
            r.tool.stop();
    };
    for (Running &r : running) {
        if (next < count && !start(r)) {
            stopAll();
            return false;
        }
    }
    while (finished < count) {
        for (Running &r : running) {
            if (r.file < 0)
                continue;
            const QByteArray bytes = r.tool.poll(50);
            if (!bytes.isEmpty()) {
                r.tail.append(bytes);
                r.tail = r.tail.right(4096);
                const std::optional<qint64> elapsed = progress::transcodeTime(QString::fromLatin1(bytes));
                if (elapsed)
                    r.done = qMin(*elapsed, m_durations.value(r.file) / 10);
                report();
            }
            if (cancelRequested()) {
                stopAll();
                return false;
            }
            if (r.tool.isRunning())
                continue;
            if (!r.tool.succeeded()) {
                qCWarning(lcDvd) << "ffmpeg failed on" << m_params.files.at(r.file);
                if (m_observer) {
                    const QString said = tools::lastMeaningfulLine(r.tail + r.tool.poll(0));
                    m_observer->itemEnded(r.file, ItemResult{Status::Failed, Velmora::tr("无法转码此文件"), said, 0});
                }
                stopAll();
                return false;
            }
            ++finished;
            finishedLength += m_durations.value(r.file) / 10;
            r.file = -1;
            report();
            if (next < count && !start(r)) {
                stopAll();
                return false;
            }
        }
    }
    return true;
}

void VideoDvdJob::writeAuthoringProject(const QString &projectPath, const QStringList &mpgFiles,
                                        const QList<qint64> &durations, const QList<MenuFile> &menus,
                                        const SubtitleStreams &streams) const
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    const QString format = m_params.standard == TvStandard::Ntsc ? QStringLiteral("ntsc") : QStringLiteral("pal");
    const QString aspect = m_params.aspect == FrameAspect::Wide ? QStringLiteral("16:9") : QStringLiteral("4:3");
    const auto avPair = [&](QDomElement parent) {
        QDomElement video = doc.createElement(QStringLiteral("video"));
        video.setAttribute(QStringLiteral("format"), format);
        video.setAttribute(QStringLiteral("aspect"), aspect);
        // A wide menu's buttons are placed on the whole frame: players are told not to
        // pan and scan it, so the highlights stay on their pictures.
        if (m_params.aspect == FrameAspect::Wide && !menus.isEmpty() && parent.tagName() == QLatin1String("menus"))
            video.setAttribute(QStringLiteral("widescreen"), QStringLiteral("nopanscan"));
        parent.appendChild(video);
        QDomElement audio = doc.createElement(QStringLiteral("audio"));
        audio.setAttribute(QStringLiteral("format"), QStringLiteral("ac3"));
        audio.setAttribute(QStringLiteral("channels"), QStringLiteral("2"));
        parent.appendChild(audio);
    };
    const auto text = [&](QDomElement parent, const QString &tag, const QString &content) {
        QDomElement element = doc.createElement(tag);
        element.appendChild(doc.createTextNode(content));
        parent.appendChild(element);
        return element;
    };
    const auto vobOf = [&](QDomElement pgc, int i) {
        QDomElement vob = doc.createElement(QStringLiteral("vob"));
        vob.setAttribute(QStringLiteral("file"), mpgFiles.at(i));
        if (!durations.isEmpty())
            vob.setAttribute(QStringLiteral("chapters"), chapterTimes(durations.value(i)));
        pgc.appendChild(vob);
    };
    QDomElement root = doc.createElement(QStringLiteral("dvdauthor"));
    doc.appendChild(root);
    QDomElement vmgm = doc.createElement(QStringLiteral("vmgm"));
    root.appendChild(vmgm);
    QDomElement vmgmMenus = doc.createElement(QStringLiteral("menus"));
    vmgm.appendChild(vmgmMenus);
    avPair(vmgmMenus);
    if (m_params.aspect == FrameAspect::Wide && !menus.isEmpty()) {
        QDomElement subpicture = doc.createElement(QStringLiteral("subpicture"));
        const QStringList modes{QStringLiteral("widescreen"), QStringLiteral("letterbox")};
        for (int s = 0; s < modes.size(); ++s) {
            QDomElement stream = doc.createElement(QStringLiteral("stream"));
            stream.setAttribute(QStringLiteral("id"), QString::number(s));
            stream.setAttribute(QStringLiteral("mode"), modes.at(s));
            subpicture.appendChild(stream);
        }
        vmgmMenus.appendChild(subpicture);
    }
    // The menu's registers: g0 is 1 while "全部播放" plays the titles one after another,
    // g1 the page the user chose from, which the first page's pre-commands go back to,
    // g2 the button chosen there (its number times 1024), lit again on the way back.
    for (int m = 0; m < menus.size(); ++m) {
        const dvdmenu::MenuPage &page = menus.at(m).page;
        QDomElement pgc = doc.createElement(QStringLiteral("pgc"));
        if (m == 0) {
            // The title menu: where the disc starts and where titles come back to.
            pgc.setAttribute(QStringLiteral("entry"), QStringLiteral("title"));
        }
        QStringList pre;
        for (int other = 2; m == 0 && other <= menus.size(); ++other)
            pre << QStringLiteral("if (g1 eq %1) jump menu %1;").arg(other);
        pre << QStringLiteral("if (g2 gt 0) button = g2;");
        text(pgc, QStringLiteral("pre"), pre.join(QLatin1Char(' ')));
        for (int b = 0; b < page.buttons.size(); ++b) {
            const dvdmenu::MenuButton &button = page.buttons.at(b);
            const QString chosen = QStringLiteral("g1 = %1; g2 = %2;").arg(page.number).arg((b + 1) * 1024);
            QString commands;
            switch (button.kind) {
            case dvdmenu::ButtonKind::Video:
                commands = QStringLiteral("g0 = 0; %1 jump title %2;").arg(chosen).arg(button.video + 1);
                break;
            case dvdmenu::ButtonKind::PlayAll:
                commands = QStringLiteral("g0 = 1; %1 jump title 1;").arg(chosen);
                break;
            case dvdmenu::ButtonKind::Previous:
            case dvdmenu::ButtonKind::Next: {
                // The cursor comes to the way back on the new page: its 下一页 or 上一页.
                const int to = button.kind == dvdmenu::ButtonKind::Previous ? m - 1 : m + 1;
                const dvdmenu::ButtonKind back = button.kind == dvdmenu::ButtonKind::Previous ? dvdmenu::ButtonKind::Next
                                                                                               : dvdmenu::ButtonKind::Previous;
                const QList<dvdmenu::MenuButton> &there = menus.at(to).page.buttons;
                int lit = 0;
                for (int k = 0; k < there.size(); ++k)
                    if (there.at(k).kind == back)
                        lit = (k + 1) * 1024;
                commands = QStringLiteral("g1 = %1; g2 = %2; jump menu %1;").arg(to + 1).arg(lit);
                break;
            }
            }
            QDomElement element = text(pgc, QStringLiteral("button"), commands);
            element.setAttribute(QStringLiteral("name"), button.name);
        }
        // The still waits for a choice, however long.
        QDomElement vob = doc.createElement(QStringLiteral("vob"));
        vob.setAttribute(QStringLiteral("file"), menus.at(m).mpg);
        vob.setAttribute(QStringLiteral("pause"), QStringLiteral("inf"));
        pgc.appendChild(vob);
        vmgmMenus.appendChild(pgc);
    }
    // "全部播放": a title reaches only the titles of its own set, so each one but the last
    // goes on through a menu of commands alone that plays the next (after the pages).
    for (int i = 0; !menus.isEmpty() && i + 1 < mpgFiles.size(); ++i) {
        QDomElement pgc = doc.createElement(QStringLiteral("pgc"));
        text(pgc, QStringLiteral("pre"), QStringLiteral("jump title %1;").arg(i + 2));
        vmgmMenus.appendChild(pgc);
    }
    // A 16:9 title shows its subtitle picture in every display mode (on a 4:3 set the
    // words sit in the letterbox's lower bar).
    const QStringList modes = m_params.aspect == FrameAspect::Wide
                                  ? QStringList{QStringLiteral("widescreen"), QStringLiteral("letterbox"), QStringLiteral("panscan")}
                                  : QStringList{QStringLiteral("normal")};
    const auto addTitles = [&](const QStringList &languages) {
        QDomElement titleset = doc.createElement(QStringLiteral("titleset"));
        root.appendChild(titleset);
        if (!menus.isEmpty()) {
            // The remote's MENU key during a video: many players ask the title set for its
            // own menu; it leads to the disc's.
            QDomElement own = doc.createElement(QStringLiteral("menus"));
            titleset.appendChild(own);
            QDomElement video = doc.createElement(QStringLiteral("video"));
            video.setAttribute(QStringLiteral("format"), format);
            video.setAttribute(QStringLiteral("aspect"), aspect);
            own.appendChild(video);
            QDomElement pgc = doc.createElement(QStringLiteral("pgc"));
            pgc.setAttribute(QStringLiteral("entry"), QStringLiteral("root"));
            text(pgc, QStringLiteral("pre"), QStringLiteral("jump vmgm menu 1;"));
            own.appendChild(pgc);
        }
        QDomElement titles = doc.createElement(QStringLiteral("titles"));
        titleset.appendChild(titles);
        avPair(titles);
        for (int k = 0; k < languages.size(); ++k) {
            QDomElement subpicture = doc.createElement(QStringLiteral("subpicture"));
            if (!languages.at(k).isEmpty())
                subpicture.setAttribute(QStringLiteral("lang"), languages.at(k));
            for (const QString &mode : modes) {
                QDomElement stream = doc.createElement(QStringLiteral("stream"));
                stream.setAttribute(QStringLiteral("id"), QString::number(k));
                stream.setAttribute(QStringLiteral("mode"), mode);
                subpicture.appendChild(stream);
            }
            titles.appendChild(subpicture);
        }
        return titles;
    };
    // A title with subtitles starts with its first shown (64: shown, plus the stream).
    const auto showFirst = [&](QDomElement pgc, int file) {
        const int stream = streams.shownFirst.value(file, -1);
        if (stream >= 0)
            text(pgc, QStringLiteral("pre"), QStringLiteral("subtitle = %1;").arg(64 + stream));
    };
    if (menus.isEmpty()) {
        QDomElement titles = addTitles(streams.languages);
        QDomElement pgc = doc.createElement(QStringLiteral("pgc"));
        titles.appendChild(pgc);
        const auto firstWith = std::find_if(streams.shownFirst.cbegin(), streams.shownFirst.cend(), [](int s) { return s >= 0; });
        if (firstWith != streams.shownFirst.cend())
            showFirst(pgc, int(firstWith - streams.shownFirst.cbegin()));
        for (int i = 0; i < mpgFiles.size(); ++i)
            vobOf(pgc, i);
        text(pgc, QStringLiteral("post"), QStringLiteral("call vmgm menu;"));
    } else {
        // A title set per file, so each title lists its own subtitles, numbered from one.
        // After it the next one while all play (through the menu's pre-commands: a title
        // reaches only the titles of its own set), else back to the menu.
        for (int i = 0; i < mpgFiles.size(); ++i) {
            QDomElement titles = addTitles(streams.perFile.value(i));
            QDomElement pgc = doc.createElement(QStringLiteral("pgc"));
            titles.appendChild(pgc);
            showFirst(pgc, i);
            vobOf(pgc, i);
            const QString next = i + 1 < mpgFiles.size()
                                     ? QStringLiteral("if (g0 eq 1) call vmgm menu %1; ").arg(menus.size() + i + 1)
                                     : QStringLiteral("g0 = 0; ");
            text(pgc, QStringLiteral("post"), next + QStringLiteral("call vmgm menu 1;"));
        }
    }

    QFile file(projectPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out.setGenerateByteOrderMark(false);
    doc.save(out, 4, QDomNode::EncodingFromTextStream);
}

bool VideoDvdJob::makeMenus(const QString &jobFolder, QList<MenuFile> *menus)
{
    const bool ntsc = m_params.standard == TvStandard::Ntsc;
    QList<dvdmenu::MenuVideo> videos;
    for (int i = 0; i < m_params.files.size(); ++i) {
        if (cancelRequested())
            return false;
        const QString &file = m_params.files.at(i);
        videos << dvdmenu::MenuVideo{dvdmenu::videoTitle(file, m_titleTags.value(i)),
                                     dvdmenu::takeStill(file, m_durations.value(i), [this] { return cancelRequested(); })};
    }
    const QString spumux = tools::programPath(QStringLiteral("spumux"));
    if (spumux.isEmpty())
        return false;
    const QString name = m_params.discName.trimmed().isEmpty() ? Velmora::tr("我的 DVD") : m_params.discName.trimmed();
    for (const dvdmenu::MenuPage &page : dvdmenu::layoutPages(videos.size(), m_params.standard, m_params.aspect)) {
        if (cancelRequested())
            return false;
        const QString base = jobFolder + QStringLiteral("/menu%1").arg(page.number);
        const QImage shown = dvdmenu::drawPage(page, videos, name, m_params.standard, m_params.aspect);
        if (!dvdmenu::stored(shown, m_params.standard).save(base + QStringLiteral(".png")))
            return false;
        // The buttons' highlights: on the whole frame, and on a 16:9 menu also where a 4:3
        // television letterboxes it, each a subpicture stream of its own.
        QList<dvdmenu::MenuPage> streams{page};
        if (m_params.aspect == FrameAspect::Wide)
            streams << dvdmenu::letterboxed(page, m_params.standard);
        for (int s = 0; s < streams.size(); ++s) {
            const QString stream = base + QStringLiteral("-%1").arg(s);
            // The highlight a moved cursor shows, and the flash of a pressed button.
            if (!dvdmenu::drawOutlines(streams.at(s), m_params.standard, QColor(0xff, 0xc0, 0x00)).save(stream + QStringLiteral("-highlight.png"))
                || !dvdmenu::drawOutlines(streams.at(s), m_params.standard, QColor(0xff, 0xff, 0xff)).save(stream + QStringLiteral("-select.png")))
                return false;
            QFile xml(stream + QStringLiteral(".xml"));
            if (!xml.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || xml.write(dvdmenu::spumuxXml(streams.at(s), stream + QStringLiteral("-highlight.png"),
                                                stream + QStringLiteral("-select.png")).toUtf8()) < 0)
                return false;
        }
        // A second of the still with silence, as the players' menu VOBs are.
        const bool made = tools::run(m_process, QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-loop"), QStringLiteral("1"),
             QStringLiteral("-framerate"), ntsc ? QStringLiteral("30000/1001") : QStringLiteral("25"),
             QStringLiteral("-i"), base + QStringLiteral(".png"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc=channel_layout=stereo:sample_rate=48000"),
             QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-target"), ntsc ? QStringLiteral("ntsc-dvd") : QStringLiteral("pal-dvd"),
             QStringLiteral("-aspect"), m_params.aspect == FrameAspect::Wide ? QStringLiteral("16:9") : QStringLiteral("4:3"),
             QStringLiteral("-c:a"), QStringLiteral("ac3"), QStringLiteral("-b:a"), QStringLiteral("192k"),
             QStringLiteral("-y"), base + QStringLiteral("-still.mpg")},
            "menu cmd is:", cancelCheck());
        if (!made)
            return false;
        QString input = base + QStringLiteral("-still.mpg");
        for (int s = 0; s < streams.size(); ++s) {
            const QString output = base + QStringLiteral("-%1.mpg").arg(s);
            if (!runSpumux(base + QStringLiteral("-%1.xml").arg(s), s, input, output, 1))
                return false;
            input = output;
        }
        *menus << MenuFile{input, page};
    }
    return true;
}

bool VideoDvdJob::runSpumux(const QString &xml, int stream, const QString &input, const QString &output, int pictures)
{
    const QString spumux = tools::programPath(QStringLiteral("spumux"));
    if (spumux.isEmpty())
        return false;
    // spumux reads the MPEG on its input and writes it with the subpictures on its
    // output; the shell only connects the files, every name passed as an argument.
    m_lastOutput.clear();
    const bool muxed = tools::run(m_process, QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" -m dvd -s \"$1\" \"$2\" < \"$3\" > \"$4\""), spumux,
         QString::number(stream), xml, input, output},
        "spumux cmd is:", cancelCheck());
    // spumux ends well even when it left pictures out; its last words count them.
    static const QRegularExpression counted(QStringLiteral("(\\d+) subtitles added, (\\d+) subtitles skipped"));
    const QRegularExpressionMatch said = counted.match(QString::fromUtf8(m_lastOutput));
    return muxed && said.hasMatch() && said.captured(1).toInt() == pictures && said.captured(2).toInt() == 0;
}

bool VideoDvdJob::prepareSubtitles(const QString &jobFolder)
{
    m_prepared.clear();
    m_streams = {};
    // With a title set per file (the menu) each file's streams from the first; else a
    // stream per language in the order met, a second one of a language for a file that
    // brings two ("film.srt" and "film.forced.srt").
    QList<QPair<QString, int>> keys;
    const QString format = m_params.standard == TvStandard::Ntsc ? QStringLiteral("NTSC") : QStringLiteral("PAL");
    for (int i = 0; i < m_params.files.size(); ++i) {
        QList<PreparedSubtitles> prepared;
        QStringList ownLanguages;
        QHash<QString, int> seen;
        int first = -1;
        const qint64 lengthMs = m_durations.value(i);
        const QList<subtitles::Track> tracks = m_params.subtitles.value(i);
        for (int t = 0; t < tracks.size(); ++t) {
            if (cancelRequested())
                return false;
            // Lines after the video's end would sit beyond its last picture (in one
            // title, before the next file's).
            QList<subtitles::Cue> cues;
            for (subtitles::Cue cue : subtitles::readFile(tracks.at(t).path)) {
                if (lengthMs > 0 && cue.startMs >= lengthMs)
                    continue;
                if (lengthMs > 0)
                    cue.endMs = qMin(cue.endMs, lengthMs);
                cues << cue;
            }
            if (cues.isEmpty()) {
                qCWarning(lcDvd) << "no subtitles could be read from" << tracks.at(t).path;
                continue;
            }
            int stream = -1;
            if (m_params.menu) {
                stream = ownLanguages.size() < 32 ? int(ownLanguages.size()) : -1; // what a title can hold
            } else {
                const QPair<QString, int> key(tracks.at(t).language, seen[tracks.at(t).language]++);
                stream = int(keys.indexOf(key));
                if (stream < 0 && keys.size() < 32) {
                    keys << key;
                    stream = int(keys.size()) - 1;
                }
            }
            if (stream < 0)
                continue;
            const QString folder = jobFolder + QStringLiteral("/subs%1-%2").arg(i).arg(t);
            if (!QDir().mkpath(folder))
                return false;
            QString xml = QStringLiteral("<subpictures format=\"%1\">\n <stream>\n").arg(format);
            for (int c = 0; c < cues.size(); ++c) {
                if (cancelRequested())
                    return false;
                const QString picture = folder + QStringLiteral("/%1.png").arg(c);
                if (!subtitles::drawCue(cues.at(c).text, m_params.standard, m_params.aspect).save(picture))
                    return false;
                xml += QStringLiteral("  <spu start=\"%1\" end=\"%2\" image=\"%3\"/>\n")
                           .arg(subtitles::spumuxTime(cues.at(c).startMs), subtitles::spumuxTime(cues.at(c).endMs),
                                picture.toHtmlEscaped());
            }
            xml += QStringLiteral(" </stream>\n</subpictures>\n");
            QFile description(folder + QStringLiteral(".xml"));
            if (!description.open(QIODevice::WriteOnly | QIODevice::Truncate) || description.write(xml.toUtf8()) < 0)
                return false;
            prepared << PreparedSubtitles{description.fileName(), stream, int(cues.size())};
            ownLanguages << tracks.at(t).language;
            if (first < 0)
                first = stream;
        }
        m_prepared << prepared;
        m_streams.perFile << ownLanguages;
        m_streams.shownFirst << first;
    }
    for (const auto &key : qAsConst(keys))
        m_streams.languages << key.first;
    return true;
}

bool VideoDvdJob::addSubtitles(QStringList *outputs)
{
    for (int i = 0; i < outputs->size() && i < m_prepared.size(); ++i) {
        for (const PreparedSubtitles &track : m_prepared.at(i)) {
            if (cancelRequested())
                return false;
            const QString input = outputs->at(i);
            const QString output = QFileInfo(track.xml).path() + QLatin1Char('/') + QFileInfo(track.xml).completeBaseName()
                                   + QStringLiteral(".mpg");
            if (!runSpumux(track.xml, track.stream, input, output, track.pictures))
                return false;
            // The step before is not needed any more: at most twice a title's size at once.
            QFile::remove(input);
            (*outputs)[i] = output;
        }
    }
    return true;
}

QString VideoDvdJob::runAuthoring(const QString &jobFolder, const QStringList &mpgFiles, const QList<MenuFile> &menus, bool *ok)
{
    const QString project = jobFolder + QStringLiteral("/dvd.xml");
    writeAuthoringProject(project, mpgFiles, m_durations, menus, m_streams);
    const QString output = jobFolder + QStringLiteral("/dvd");
    *ok = tools::run(m_process, QStringLiteral("dvdauthor"),
                     {QStringLiteral("-o"), output, QStringLiteral("-x"), project}, "dvdauthor cmd is:", cancelCheck());
    return output;
}

bool VideoDvdJob::runWriter(const QString &dvdFolder)
{
    if (m_params.drive.isVirtual) {
        // growisofs cannot write to a regular file: the image recorder gets the same
        // DVD-Video file system as an ISO image in its folder, made under a hidden name
        // of ours and named only when genisoimage finished it.
        const QString folder = virtualRecorderFolder();
        QDir().mkpath(folder);
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        NewFile image;
        if (!image.create(folder, QStringLiteral("dvdvideo-%1.iso").arg(stamp))) {
            m_writerFailure = Result::fromOutputErrno(image.error());
            return false;
        }
        const bool ok = tools::run(m_process, QStringLiteral("genisoimage"),
                                   {QStringLiteral("-V"), QStringLiteral("dvdvideo"), QStringLiteral("-dvd-video"),
                                    QStringLiteral("-o"), image.temporaryPath(), dvdFolder},
                                   "ffmpeg param:", cancelCheck());
        if (!ok) {
            // Asked before the part is removed: removing it frees the room again.
            m_writerFailure = nearlyFull(folder) ? Result::DiskFull : Result::Ok;
            image.discard();
            return false;
        }
        m_virtualImage = image.commit();
        if (m_virtualImage.isEmpty()) {
            m_writerFailure = Result::fromOutputErrno(image.error());
            return false;
        }
        // Every copy's image is named, the earlier ones too.
        m_exportedNames << QFileInfo(m_virtualImage).fileName();
        if (m_observer)
            m_observer->resultAt(folder, m_exportedNames);
        return true;
    }
    // notray: growisofs otherwise opens and shuts the tray at the end to make the kernel
    // read the new disc, and a tray that stays open (a laptop's, a slot-in drive's)
    // leaves the check nothing to read.
    // growisofs is given the drive's device node.
    const QString node = m_params.drive.node;
    QStringList arguments{QStringLiteral("-V"), QStringLiteral("dvdvideo"), QStringLiteral("-dvd-compat"),
                          QStringLiteral("-use-the-force-luke=notray")};
    // growisofs takes the speed in whole x of DVD; the drive takes the nearest it offers
    // at or below it, so a speed such as 2.4x is asked as 3x.
    if (m_speedAsked > 0) {
        const double times = double(m_speedAsked) / mmc::speed::oneX(mmc::profile::DvdRSeq);
        arguments << QStringLiteral("-speed=%1").arg(qMax(1, int(std::ceil(times - 0.05))));
    }
    arguments << QStringLiteral("-Z") << node << QStringLiteral("-dvd-video") << dvdFolder;
    return tools::run(m_process, QStringLiteral("growisofs"), arguments,
                      "ffmpeg param:", cancelCheck(), [this] { return m_lastProgress; }, &m_writerStalled);
}

qint64 VideoDvdJob::discRoomBytes() const
{
    const MediumInfo medium = m_params.drive.valid() ? DriveModel::askMedium(m_params.drive, VirtualTask::VideoDvd)
                                                     : MediumInfo();
    return capacity::roomFor(medium, capacity::Disc::Dvd).sectors * 2048;
}

qint64 VideoDvdJob::folderBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += (it.fileInfo().size() + 2047) / 2048 * 2048;
    }
    return total;
}

Outcome VideoDvdJob::run(JobObserver &observer)
{
    m_observer = &observer;
    std::optional<JobFolderLease> lease;
    const QString jobFolder = makeJobTempDir(&lease);
    // No work folder of our own can be made (the program's and the user's folders not
    // writable, or not ours alone): nothing is started.
    if (jobFolder.isEmpty())
        return failed(Velmora::tr("视频转码失败！"), Result::FolderNotWritable);
    // The process belongs to this thread and to this run; it goes before run() returns.
    const auto process = std::make_unique<tools::ToolProcess>();
    m_process = process.get();
    struct ProcessEnd {
        tools::ToolProcess *&process;
        ~ProcessEnd() { process = nullptr; }
    } processEnd{m_process};
    QObject::connect(m_process, &QProcess::readyReadStandardOutput, m_process,
                     [this] { dispatch(m_process->readAllStandardOutput()); });
    QObject::connect(m_process, &QProcess::readyReadStandardError, m_process, [this] {
        const QByteArray bytes = m_process->readAllStandardError();
        qCDebug(lcDvd) << "tool output:" << bytes.left(200);
        // The tail is kept for the reason of a failure.
        m_lastOutput.append(bytes);
        m_lastOutput = m_lastOutput.right(4096);
        dispatch(bytes);
    });

    // A job that stops, cancelled or failed, leaves nothing behind.
    const auto stop = [&](const QString &text, ResultCode code = Result::Ok) {
        if (cancelRequested() || !keepFailedJobFolders()) {
            lease.reset();
            removeJobFolder(jobFolder);
        }
        return failed(text, code);
    };
    // The recorder is this job's from the first conversion to the last written block.
    const bool toDisc = m_params.authorInto.isEmpty();
    if (toDisc && !m_params.drive.valid())
        return stop(Velmora::tr("刻录DVD失败！"), Result::RecorderNotFound);
    DriveReservation drive(toDisc ? m_params.drive : DriveRef());
    if (toDisc && !drive.valid())
        return stop(Velmora::tr("刻录DVD失败！"), Result::DriveInUse);
    const bool wantsSubtitles = std::any_of(m_params.subtitles.cbegin(), m_params.subtitles.cend(),
                                            [](const QList<subtitles::Track> &tracks) { return !tracks.isEmpty(); });
    for (const char *tool : {"ffmpeg", "dvdauthor", "spumux"}) {
        if (qstrcmp(tool, "spumux") == 0 && !m_params.menu && !wantsSubtitles)
            continue;
        if (tools::programPath(QLatin1String(tool)).isEmpty())
            return stop(Velmora::tr("视频转码失败！"), Result::ToolMissing);
    }
    // Before any conversion: the list's playing time against the disc's room sets the
    // bit rate, lower than usual where that makes it fit, never under the floor.
    qint64 totalMs = 0;
    m_durations.clear();
    m_titleTags.clear();
    for (const QString &file : m_params.files) {
        MediaInfoReader probe;
        probe.probe(file);
        m_durations << qMax(probe.videoDuration(), probe.audioDuration());
        m_titleTags << probe.title();
        totalMs += m_durations.last();
    }
    // A DVD holds at most 99 titles: with the menu each file is one.
    if (m_params.menu && m_params.files.size() > dvdmenu::mostVideos(m_params.aspect))
        return stop(Velmora::tr("有菜单时最多刻录 %1 个视频，请减少文件或选择“无菜单”").arg(dvdmenu::mostVideos(m_params.aspect)));
    const qint64 discRoom = discRoomBytes();
    const qint64 room = discRoom - (m_params.menu ? capacity::dvdMenuBytes(m_params.files.size(), m_params.aspect) : 0);
    m_videoKbps = fitVideoKbps(totalMs, room);
    if (m_videoKbps == 0) {
        return stop(Velmora::tr("视频总时长过长，超出光盘容量约 %1 分钟").arg(excessMinutes(totalMs, room)),
                    Result::NotEnoughSpace);
    }
    // A full disk is the usual reason a conversion stops part-way; the user is told.
    const auto why = [&jobFolder](const QString &folder = QString()) {
        return nearlyFull(folder.isEmpty() ? jobFolder : folder) ? Result::DiskFull : Result::Ok;
    };
    // The menu needs only the files themselves: made first, a fault in it costs no
    // hour of converting.
    QList<MenuFile> menus;
    if (m_params.menu) {
        observer.stageText(Velmora::tr("正在制作菜单"));
        observer.progress({});
        if (!makeMenus(jobFolder, &menus) || cancelRequested()) {
            const QString said = tools::lastMeaningfulLine(m_lastOutput);
            return stop(said.isEmpty() ? Velmora::tr("制作菜单失败！") : Velmora::tr("制作菜单失败：%1").arg(said), why());
        }
    }
    // The subtitles are read and drawn before converting too: put in after it.
    m_prepared.clear();
    m_streams = {};
    if (wantsSubtitles) {
        observer.stageText(Velmora::tr("正在准备字幕"));
        if (!prepareSubtitles(jobFolder) || cancelRequested())
            return stop(Velmora::tr("加入字幕失败！"), why());
    }
    m_step = VideoStep::Converting;
    QStringList outputs;
    if (!transcode(jobFolder, &outputs))
        return stop(Velmora::tr("视频转码失败！"), why());
    // ffmpeg reads a damaged file to where it breaks and still ends well: each title's
    // length is measured against its file's playing time.
    QStringList cut;
    m_acceptedShort.clear();
    m_acceptedShortRows.clear();
    const auto noteAcceptedShort = [this, &observer] {
        for (int k = 0; k < m_acceptedShort.size(); ++k)
            observer.itemEnded(m_acceptedShortRows.at(k), m_acceptedShort.at(k));
    };
    for (int i = 0; i < outputs.size(); ++i) {
        MediaInfoReader probe;
        probe.probe(outputs.at(i));
        const qint64 convertedMs = qMax(probe.videoDuration(), probe.audioDuration());
        const QString &source = m_params.files.at(i);
        if (!cutShort(convertedMs, m_durations.value(i)))
            continue;
        if (m_params.acceptShort.contains(source)) {
            m_acceptedShort.append(cutShortRow(source, convertedMs, m_durations.value(i), true));
            m_acceptedShortRows.append(i);
            continue;
        }
        observer.itemEnded(i, cutShortRow(source, convertedMs, m_durations.value(i)));
        cut << source;
    }
    if (!cut.isEmpty()) {
        Outcome outcome = stop(Velmora::tr("转码失败：有文件已损坏"));
        outcome.cutShort = cut;
        return outcome;
    }
    m_step = VideoStep::Authoring;
    if (wantsSubtitles) {
        observer.stageText(Velmora::tr("正在加入字幕"));
        observer.progress({});
        if (!addSubtitles(&outputs) || cancelRequested()) {
            const QString said = tools::lastMeaningfulLine(m_lastOutput);
            return stop(said.isEmpty() ? Velmora::tr("加入字幕失败！") : Velmora::tr("加入字幕失败：%1").arg(said), why());
        }
    }
    observer.stageText(Velmora::tr("正在生成 DVD 结构"));
    observer.progress({}); // dvdauthor says what it has done, never of how much
    bool authored = false;
    const QString dvdFolder = runAuthoring(jobFolder, outputs, menus, &authored);
    if (!authored || cancelRequested())
        return stop(Velmora::tr("视频转码失败！"), why());
    // The authored folder is what goes on the disc: it must fit before writing starts.
    if (folderBytes(dvdFolder) > discRoom)
        return stop(Velmora::tr("刻录DVD失败！"), Result::NotEnoughSpace);
    if (!toDisc) {
        // Only the folder was wanted (the benchmark): it moves out of the work folder.
        QDir().mkpath(m_params.authorInto);
        const QString target = m_params.authorInto + QStringLiteral("/VIDEO_TS");
        QDir(target).removeRecursively();
        if (!QDir().rename(dvdFolder + QStringLiteral("/VIDEO_TS"), target))
            return stop(Velmora::tr("视频转码失败！"), Result::fromErrno(EXDEV));
        clearTemporaryFolders(lease);
        noteAcceptedShort();
        return Outcome::success(Velmora::tr("完成"));
    }
    // One disc written from the authored folder and read back; a copy after the first
    // is written from the same folder.
    const auto burnOnce = [&]() -> Outcome {
        m_step = VideoStep::Writing;
        m_lastProgress = 0.0;
        observer.progress({});
        observer.stageText(m_params.drive.isVirtual ? Velmora::tr("正在生成光盘映像") : Velmora::tr("正在写入光盘"));
        if (!m_params.drive.isVirtual)
            setStage(Stage::WritingDisc);
        // Awake while growisofs writes and until a stopped disc is closed.
        std::optional<SleepInhibitor> awake;
        if (!m_params.drive.isVirtual)
            awake.emplace(Velmora::tr("正在刻录光盘"));
        m_lastOutput.clear();
        m_writtenAt.reset();
        m_speedNote.clear();
        m_speedAsked = 0;
        m_writeClock.invalidate();
        m_writtenBytes = m_writtenMs = m_firstBytes = 0;
        if (!m_params.drive.isVirtual)
            m_speedAsked = speedToAsk();
        const bool wrote = runWriter(dvdFolder);
        // growisofs reports a failed WRITE (":-[ WRITE@LBA=... failed", ":-( write failed"),
        // closes the disc and still exits 0: what it said decides (read whole, so a line
        // split between two reads is found too).
        m_writeFailed = m_lastOutput.contains(":-( write failed") || m_lastOutput.contains("WRITE@LBA=");
        if (m_writeFailed)
            qCWarning(lcDvd).noquote() << "growisofs:" << tools::lastMeaningfulLine(m_lastOutput);
        if (!wrote || m_writeFailed) {
            // growisofs stopped or died while writing: a started write-once disc is closed
            // so the drive gives it back in a state every reader understands.
            // Only a disc growisofs began writing (it reported progress) is ours to close; one
            // it refused may hold another program's open session.
            if (!m_params.drive.isVirtual && m_lastProgress > 0) {
                ResultCode code = Result::Ok;
                if (std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(m_params.drive, &code))
                    (void)recorder->finishInterruptedWrite(Recorder::Writer::AnotherProgram); // as far as it answers
            }
            if (m_params.drive.isVirtual && m_writerFailure == Result::DiskFull)
                return stop(Velmora::tr("刻录失败：%1 所在的磁盘空间不足").arg(virtualRecorderFolder()),
                            Result::DiskFull);
            if (m_params.drive.isVirtual && m_writerFailure == Result::FolderNotWritable)
                return stop(Velmora::tr("刻录失败：无法写入文件夹 %1").arg(virtualRecorderFolder()),
                            Result::FolderNotWritable);
            Outcome failure = stop(Velmora::tr("刻录DVD失败！"),
                                   m_params.drive.isVirtual ? m_writerFailure
                                   : m_writerStalled        ? Result::ToolStalled
                                                            : Result::Ok);
            // No code of ours says why: growisofs's own last word does.
            const QString said = tools::lastMeaningfulLine(m_lastOutput);
            if (failure.code == Result::Ok && !said.isEmpty())
                failure.because = Velmora::tr("刻录程序报告：%1").arg(said);
            return failure;
        }
        awake.reset();
        // The disc is made: a damaged title burnt as far as it went says so in its row.
        noteAcceptedShort();

        // The disc read back and every file compared with the authored one.
        setStage(Stage::Preparing);
        observer.stageText(Velmora::tr("正在校验"));
        ResultCode unread = Result::Ok;
        QString differs;
        const auto compareWith = [&](DiscReader &disc) {
            if (Result::failed(disc.openError())) {
                unread = disc.openError();
                return;
            }
            differs = compareDvdVideo([&disc](quint32 lba, int count) {
                ResultCode why = Result::Ok;
                return disc.readSectors(lba, count, &why);
            }, dvdFolder + QStringLiteral("/VIDEO_TS"), cancelCheck(), &unread);
        };
        if (m_params.drive.isVirtual) {
            DiscReader image(m_virtualImage);
            compareWith(image);
        } else if (std::unique_ptr<Recorder> reader = openReader(m_params.drive, &unread)) {
            // What growisofs wrote at: its bytes over its time, and what the drive says.
            if (m_writtenBytes > 0 && m_writtenMs > 0) {
                Outcome::WrittenAt at;
                at.profile = mmc::profile::DvdRSeq;
                at.measuredKBps = quint32(m_writtenBytes / m_writtenMs);
                (void)reader->currentProfile(&at.profile);
                (void)reader->currentWriteSpeed(&at.driveKBps);
                m_writtenAt = at;
                // Asked a speed the drive does not offer: it took its nearest, said here.
                if (m_speedAsked > 0 && at.driveKBps > 0
                    && qAbs(qint64(at.driveKBps) - qint64(m_speedAsked)) * 100 > qint64(m_speedAsked))
                    m_speedNote = Velmora::tr("（刻录机不支持 %1，已按 %2刻录）")
                                      .arg(speedText(at.profile, m_speedAsked), speedText(at.profile, at.driveKBps));
            }
            DiscReader disc(*reader);
            compareWith(disc);
        }
        // A success carries how fast the disc was written, and the drive's own speed when it
        // was not the one chosen.
        const auto written = [this](const QString &text) {
            Outcome outcome = m_speedNote.isEmpty() ? Outcome::success(text) : Outcome::successWithNotes(text + m_speedNote);
            outcome.writtenAt = m_writtenAt;
            return outcome;
        };
        if (unread == Result::Cancelled)
            return written(Velmora::tr("刻录成功！（校验已取消）"));
        if (differs.isEmpty() && Result::failed(unread))
            // Written, but the drive could not be asked afterwards: said, not called a failure.
            return written(Velmora::tr("刻录成功！（未能校验：%1）").arg(resultText(unread)));
        if (!differs.isEmpty())
            return Outcome::failure(Velmora::tr("校验失败：%1 与写入的不同").arg(differs), unread);
        return written(Velmora::tr("刻录成功！校验通过"));
    };
    const Outcome result = runCopies(m_params.copies, m_params.drive, (folderBytes(dvdFolder) + 2047) / 2048, observer,
                                     cancelCheck(), [this] { setStage(Stage::Preparing); }, burnOnce,
                                     Velmora::tr("刻录成功！校验通过"), Velmora::tr("刻录DVD失败！"));
    // growisofs's output is no longer read once every copy is written.
    QObject::disconnect(m_process, nullptr, nullptr, nullptr);
    if (result.ok()) {
        clearTemporaryFolders(lease);
    } else if (cancelRequested() || !keepFailedJobFolders()) {
        lease.reset();
        removeJobFolder(jobFolder);
    }
    return result;
}

quint32 VideoDvdJob::speedToAsk() const
{
    if (m_params.writeSpeed > 0)
        return quint32(m_params.writeSpeed);
    if (m_params.writeSpeed != kSafestSpeed)
        return 0;
    // The slowest the drive offers for the disc, asked before growisofs holds it.
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(m_params.drive, &code);
    QVector<quint32> speeds;
    if (!recorder || Result::failed(recorder->writeSpeeds(&speeds)) || speeds.isEmpty())
        return 0;
    return speeds.last();
}

} // namespace jobs
