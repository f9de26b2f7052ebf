/*
 * Probes one media file through the MediaInfo library, which is loaded at run time. It fills the
 * reader's members with picture size, display aspect, durations, bit rates, a codec code, tags,
 * and the file's name and size. loadLibrary, shared by probe and libraryAvailable, runs under a
 * mutex and first tries a copy beside the program. simulateMissingLibrary makes every load report
 * absence. Without the library each query returns kUnableToLoad, which number() turns into 0, so
 * numeric fields are zero while the file's name and size are still filled.
 */
#include "media/mediainforeader.h"

#include "app/paths.h"

#include "app/logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <dlfcn.h>

// Wide-character interface: paths reach the library as UTF-32, whatever the locale.
#define UNICODE
#include <MediaInfoDLL/MediaInfoDLL.h>

namespace {
std::atomic<bool> g_simulateMissing{false};
QMutex g_loadMutex;

// The library from the application folder wins: once loaded under its soname, the
// loader of MediaInfoDLL.h finds that copy instead of the system one.
bool loadLibrary()
{
    // Checked before the mutex, so a simulated absence never touches the loader.
    if (g_simulateMissing)
        return false;
    QMutexLocker lock(&g_loadMutex);
    if (MediaInfoDLL_IsLoaded())
        return true;
    // The application folder is tried at most once per process. It is tried only when a
    // QCoreApplication exists, since applicationDirPath needs one.
    static bool triedAppFolder = false;
    if (!triedAppFolder && QCoreApplication::instance()) {
        triedAppFolder = true;
        const QByteArray local = QFile::encodeName(QCoreApplication::applicationDirPath()
                                                   + QStringLiteral("/" MEDIAINFODLL_NAME));
        // The copy must exist and pass trustedBesideProgram; dlopen's result is unchecked, and
        // MediaInfoDLL_Load below decides success.
        if (QFileInfo::exists(QFile::decodeName(local)) && trustedBesideProgram(QFile::decodeName(local)))
            dlopen(local.constData(), RTLD_LAZY | RTLD_GLOBAL);
    }
    // A failed load is tried again on the next probe.
    return MediaInfoDLL_Load() == 1;
}

const QString kUnableToLoad = QStringLiteral("Unable to load MediaInfo.dll");
} // namespace



MediaInfoReader::MediaInfoReader(QObject *parent) : QObject(parent) {}

void MediaInfoReader::simulateMissingLibrary(bool missing)
{
    g_simulateMissing = missing;
}

int MediaInfoReader::codecCode(const QString &format)
{
    static const struct { const char *text; int code; } table[] = {
        {"H.263", 0}, {"AVC", 1}, {"H.264", 1}, {"HEVC", 2}, {"H.265", 2}, {"XVID", 3},
        {"DIVX", 4}, {"MSMPEGV3", 5}, {"MJPEG", 6}, {"WMV1", 7}, {"WMV2", 8}, {"WMV3", 9},
        {"MPEG-1", 10}, {"MPEG-2", 11}, {"MPEG-4", 12}, {"VP8", 13}, {"OGV", 14}, {"FLV", 15}};
    // Matching ignores case: "avc" and "H.264" both give 1. Any format not in the table, including
    // kUnableToLoad, gives 50.
    const QString upper = format.toUpper();
    for (const auto &row : table)
        if (upper == QLatin1String(row.text))
            return row.code;
    return 50;
}

QString MediaInfoReader::durationText(qint64 milliseconds)
{
    // Sub-second parts are dropped and hours are not capped: 3725000 ms gives "01:02:05", and
    // 360000000 ms gives "100:00:00".
    const qint64 s = milliseconds / 1000;
    const auto two = [](qint64 v) { return v < 10 ? QStringLiteral("0%1").arg(v) : QString::number(v); };
    return two(s / 3600) + QLatin1Char(':') + two((s % 3600) / 60) + QLatin1Char(':') + two(s % 60);
}

double MediaInfoReader::number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Empty, unparsable or kUnableToLoad text all read as 0.0.
    return ok ? value : 0.0;
}

bool MediaInfoReader::libraryAvailable()
{
    return loadLibrary();
}

void MediaInfoReader::probe(const QString &path)
{
    const bool loaded = loadLibrary();
    void *handle = loaded ? MediaInfo_New() : nullptr;
    const std::wstring widePath = path.toStdWString();
    if (handle) {
        MediaInfo_Open(handle, widePath.c_str());
        MediaInfo_Option(handle, L"Complete", L"1");
    }
    // Only stream 0 of each kind is asked, so a file with several audio tracks reports its first.
    const auto get = [handle](MediaInfo_stream_C kind, const wchar_t *parameter) -> QString {
        if (!handle)
            return kUnableToLoad;
        const wchar_t *answer = MediaInfo_Get(handle, kind, 0, parameter, MediaInfo_Info_Text,
                                              MediaInfo_Info_Name);
        return answer ? QString::fromWCharArray(answer) : QString();
    };

    m_width = get(MediaInfo_Stream_Video, L"Width").toInt();
    m_height = get(MediaInfo_Stream_Video, L"Height").toInt();
    // The shape the picture is shown in (anamorphic DVDs and HDV store 720 or 1440 wide
    // pixels for a 16:9 picture), turned as a phone filmed it.
    m_displayAspect = number(get(MediaInfo_Stream_Video, L"DisplayAspectRatio"));
    // Without a stated aspect, square pixels are assumed: 1920x1080 gives 1.778.
    if (m_displayAspect <= 0 && m_height > 0)
        m_displayAspect = double(m_width) / m_height;
    const int rotation = qRound(number(get(MediaInfo_Stream_Video, L"Rotation")));
    // A picture turned 90 degrees shows upright, so 1.778 becomes 0.5625.
    if (m_displayAspect > 0 && (rotation == 90 || rotation == 270 || rotation == -90))
        m_displayAspect = 1.0 / m_displayAspect;
    const double videoDuration = number(get(MediaInfo_Stream_Video, L"Duration"));
    m_videoDuration = qint64(videoDuration);
    const double videoBitRate = number(get(MediaInfo_Stream_Video, L"BitRate"));
    // Rates are divided by 1024: 5,000,000 becomes 4882.
    m_videoBitRate = int(videoBitRate / 1024);
    const double totalBitRate = number(get(MediaInfo_Stream_General, L"BitRate"));
    m_totalBitRate = int(totalBitRate / 1024);
    const QString format = get(MediaInfo_Stream_Video, L"Format");
    m_videoCodec = codecCode(format);
    m_audioDuration = qint64(number(get(MediaInfo_Stream_Audio, L"Duration")));
    const double audioBitRate = number(get(MediaInfo_Stream_Audio, L"BitRate"));
    m_audioBitRate = int(audioBitRate / 1024);
    // Tags are read only with a handle; otherwise they keep whatever they held before.
    if (handle) {
        // Tags: the track's own title ("Title", or "Track" in some containers).
        m_title = get(MediaInfo_Stream_General, L"Title").trimmed();
        if (m_title.isEmpty())
            m_title = get(MediaInfo_Stream_General, L"Track").trimmed();
        m_performer = get(MediaInfo_Stream_General, L"Performer").trimmed();
        m_album = get(MediaInfo_Stream_General, L"Album").trimmed();
        m_albumPerformer = get(MediaInfo_Stream_General, L"Album/Performer").trimmed();
    }
    qCDebug(lcMedia) << "======================获取到的codec为：" << format;

    m_videoDurationText += durationText(m_videoDuration);
    m_audioDurationText += durationText(m_audioDuration);
    qCDebug(lcMedia) << "total bit rate:" << totalBitRate << ",width:" << m_width << ",height:" << m_height
             << ",video dur:" << videoDuration << ",audio dur:" << m_audioDurationText
             << ",audio bit rate:" << audioBitRate;
    if (handle)
        MediaInfo_Close(handle);

    // Name, size and suffix come from the file system, whether or not the library loaded.
    const QFileInfo info(path);
    m_fileName = info.fileName();
    m_fileSize = info.size();
    // 2,147,483,648 bytes gives "2.00G" and "2048.00M".
    m_sizeGbText = QString::number(double(m_fileSize) / 1024 / 1024 / 1024, 'f', 2) + QLatin1Char('G');
    m_sizeMbText = QString::number(double(m_fileSize) / 1024 / 1024, 'f', 2) + QLatin1Char('M');
    m_suffix = info.suffix();
    // The handle is deleted only after MediaInfo_Close above, and only when one was created.
    if (handle)
        MediaInfo_Delete(handle);
}
