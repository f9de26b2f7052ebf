#pragma once
#include "jobs/capacity.h"
#include "drive/drivemodel.h"
#include "jobs/job.h"
#include "jobs/dvdformat.h"
#include "jobs/dvdmenu.h"
#include "jobs/subtitles.h"

namespace tools {
class ToolProcess;
}

#include <QElapsedTimer>
#include <QStringList>

#include <atomic>
#include <functional>


namespace jobs {

using capacity::excessMinutes;
using capacity::fitVideoKbps;
using capacity::kDvdFloorKbps;
using capacity::kDvdVideoKbps;
// dvdauthor's chapters for one file: its start, then every five minutes.
QString chapterTimes(qint64 durationMs);

// Reads a written DVD-Video disc's VIDEO_TS folder through read and compares every file
// with the authored folder's; the name of the first file that differs or is missing,
// "" when all are alike. why gets a reason when the disc could not be read at all.
QString compareDvdVideo(const std::function<QByteArray(quint32 lba, int count)> &read, const QString &videoTs,
                        const std::function<bool()> &cancelled, ResultCode *why);

// What the conversion of one file needs to know of it.
struct SourceFacts
{
    bool hasAudio = true;
    int audioStream = 0;          // which of its audio streams (the default one)
    int videoKbps = kDvdVideoKbps;
};

enum class VideoStep { Converting, Authoring, Writing };

struct VideoDvdParams
{
    TvStandard standard = TvStandard::Ntsc;
    FrameAspect aspect = FrameAspect::Standard;
    DriveRef drive;     // a recorder, or the virtual recorder
    QStringList files;
    QString authorInto; // set: convert and author into this folder (VIDEO_TS), write no disc
    QStringList acceptShort; // damaged files whose convertible part the user accepted
    // The write speed chosen (0 the fastest, kSafestSpeed the slowest the drive offers,
    // else kB/s), given to growisofs.
    qint64 writeSpeed = 0;
    int copies = 1; // discs written one after another, each checked
    // A title menu the disc starts in, each file a title of its own (else one title of
    // all the files that plays at once), headed by discName.
    bool menu = false;
    QString discName;
    // Each file's subtitle files (by its place in files; none where the list is short),
    // each a subpicture stream of the title, the first shown from the start.
    QList<QList<subtitles::Track>> subtitles;
};

// One video DVD: every file converted to DVD MPEG-2 (progress in hundredths of a second
// of video converted), one DVD-Video folder authored from them (not counted), written to
// the disc (bytes, as growisofs counts them). Succeeds with "刻录成功！"; where it failed
// is its step() when it ends.
class VideoDvdJob : public Job
{
public:
    explicit VideoDvdJob(VideoDvdParams params);
    ~VideoDvdJob() override;

    Outcome run(JobObserver &observer) override;

    // Where the job is (or stopped); read from any thread.
    VideoStep step() const { return m_step; }

    QStringList buildNtscArguments(const QString &input, const QString &jobFolder, const QString &fileName,
                                   const SourceFacts &facts = SourceFacts()) const;
    QStringList buildPalArguments(const QString &input, const QString &jobFolder, const QString &fileName,
                                  const SourceFacts &facts = SourceFacts()) const;
    // The dvdauthor project: one title holding every file, in order, each with its
    // chapters (durations in ms, by file; none known: one chapter each).
    // With menus (a menu MPEG with its buttons for each page): the disc starts in the
    // first page, each file is a title of its own, and the buttons lead to them.
    struct MenuFile
    {
        QString mpg;
        dvdmenu::MenuPage page;
    };
    // Subtitles: the subpicture streams by language ("" none given), of the one title or
    // of each file's title, and the stream each file shows from its start (-1: none).
    struct SubtitleStreams
    {
        QStringList languages;         // one title of all the files: its streams
        QList<QStringList> perFile;    // a title set per file (with menus): each one's
        QList<int> shownFirst;
    };
    void writeAuthoringProject(const QString &projectPath, const QStringList &mpgFiles,
                               const QList<qint64> &durations = {}, const QList<MenuFile> &menus = {},
                               const SubtitleStreams &streams = {}) const;

    // The stage parsers; they report progress to the observer.
    void setObserver(JobObserver *observer) { m_observer = observer; }
    void parseTranscodeProgress(const QString &text);
    void parseWriteProgress(const QString &text);
    // Parser state, set by the stages between tool runs (tests set it directly): the
    // playing time of the files already converted, of all, and of the one converting,
    // in hundredths of a second.
    void setTranscodeState(qint64 convertedBefore, qint64 total, qint64 fileLength);
    void setStep(VideoStep step) { m_step = step; }

private:
    bool transcode(const QString &jobFolder, QStringList *outputs);
    bool transcodeTwoAtATime(const QString &jobFolder, QStringList *outputs);
    SourceFacts factsOf(const QString &path) const;
    // The room on the disc the job writes to (the usual 4.7 GB when none is known).
    qint64 discRoomBytes() const;
    static qint64 folderBytes(const QString &folder);
    qint64 playingHundredths() const;
    QString runAuthoring(const QString &jobFolder, const QStringList &mpgFiles, const QList<MenuFile> &menus, bool *ok);
    // The title menu's pages as menu MPEGs with their buttons (ffmpeg, then spumux).
    bool makeMenus(const QString &jobFolder, QList<MenuFile> *menus);
    // Every file's subtitles read and drawn, with spumux's descriptions, before any
    // converting (m_prepared, m_streams); then put into each converted file, outputs
    // naming the files with them.
    bool prepareSubtitles(const QString &jobFolder);
    bool addSubtitles(QStringList *outputs);
    // Runs spumux on input with the description xml for stream, into output; false when
    // it failed or did not add all its pictures.
    bool runSpumux(const QString &xml, int stream, const QString &input, const QString &output, int pictures);
    struct PreparedSubtitles
    {
        QString xml;
        int stream;
        int pictures;
    };
    QList<QList<PreparedSubtitles>> m_prepared; // by file
    bool runWriter(const QString &dvdFolder);
    void dispatch(const QByteArray &bytes);
    void report(Progress progress);

    VideoDvdParams m_params;
    JobObserver *m_observer = nullptr;
    tools::ToolProcess *m_process = nullptr;
    qint64 m_convertedBefore = 0; // hundredths of a second
    qint64 m_convertTotal = 0;
    qint64 m_fileLength = 0;
    double m_lastProgress = 0.0;  // the current step's last count: only forwards
    // The disc's write: the speed asked of growisofs (kB/s, 0 its fastest), the bytes it
    // said it wrote and when, what the drive said afterwards.
    quint32 m_speedAsked = 0;
    QElapsedTimer m_writeClock;
    qint64 m_firstBytes = 0; // growisofs's count at its first line, where the clock starts
    qint64 m_writtenBytes = 0;
    qint64 m_writtenMs = 0;
    std::optional<Outcome::WrittenAt> m_writtenAt;
    QString m_speedNote;
    QStringList m_exportedNames; // the virtual recorder's images, one per copy
    quint32 speedToAsk() const;
    static Progress converted(qint64 done, qint64 total);
    bool m_writerStalled = false; // growisofs stopped for showing no progress
    bool m_writeFailed = false;   // growisofs said a WRITE failed (its exit code does not)
    std::atomic<VideoStep> m_step{VideoStep::Converting};
    QByteArray m_lastOutput; // the running tool's last words
    QList<qint64> m_durations; // each file's playing time, ms
    QStringList m_titleTags;   // each file's title tag, where it has one
    SubtitleStreams m_streams; // the titles' subtitle streams, once put in
    int m_videoKbps = kDvdVideoKbps;
    QString m_virtualImage; // the image the virtual recorder made
    ResultCode m_writerFailure = Result::Ok; // why the virtual recorder's image was not made
    // Damaged files the user accepted, and their rows' words once the disc is made.
    QList<ItemResult> m_acceptedShort;
    QList<int> m_acceptedShortRows;
};

} // namespace jobs
