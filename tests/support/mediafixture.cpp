#include "support/mediafixture.h"
#include <QFile>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace media {

QByteArray runTool(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) {
        process.kill();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

QByteArray sweepSamples(int seconds)
{
    return runTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                    QStringLiteral("-i"), QStringLiteral("aevalsrc=sin(300*t*t)|cos(170*t*t):s=44100:d=%1").arg(seconds),
                    QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
}

QString cdrdaoReading(const QString &sheet)
{
    QProcess cdrdao;
    cdrdao.setWorkingDirectory(QFileInfo(sheet).absolutePath());
    cdrdao.setStandardInputFile(QProcess::nullDevice());
    cdrdao.start(QStringLiteral("cdrdao"), {QStringLiteral("show-toc"), QFileInfo(sheet).fileName()});
    if (!cdrdao.waitForFinished(60000) || cdrdao.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(cdrdao.readAllStandardOutput());
}

QString putFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QString videoCdImage(const QString &folder)
{
    QDir().mkpath(folder);
    const QString clip = folder + QStringLiteral("/clip.mpg");
    const QString sheet = folder + QStringLiteral("/video.cue");
    runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("testsrc=size=352x288:rate=25"), QStringLiteral("-f"),
                                       QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine"),
                                       QStringLiteral("-t"), QStringLiteral("6"), QStringLiteral("-target"),
                                       QStringLiteral("pal-vcd"), clip});
    runTool(QStringLiteral("vcdimager"), {QStringLiteral("-t"), QStringLiteral("vcd2"), QStringLiteral("-c"), sheet,
                                          QStringLiteral("-b"), folder + QStringLiteral("/video.bin"), clip});
    return QFileInfo(folder + QStringLiteral("/video.bin")).size() > 0 && QFileInfo::exists(sheet) ? sheet : QString();
}

static bool ffmpeg(const QStringList &args)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-y")} + args);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

QString makeClip(const QString &path, const QString &size, const QString &rate, double seconds,
                 bool withAudio, const QStringList &codecArgs)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=%1:rate=%2").arg(size, rate)};
    if (withAudio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100");
    args << QStringLiteral("-t") << QString::number(seconds) << codecArgs;
    if (withAudio)
        args << QStringLiteral("-shortest");
    args << path;
    return ffmpeg(args) ? path : QString();
}

QString makeTone(const QString &path, double seconds, int sampleRate)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=523:sample_rate=%1").arg(sampleRate),
                   QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-t"),
                   QString::number(seconds), path})
               ? path
               : QString();
}

QString makeTaggedTone(const QString &path, double seconds, const QMap<QString, QString> &tags)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=44100"), QStringLiteral("-ac"), QStringLiteral("2"),
                     QStringLiteral("-t"), QString::number(seconds)};
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it)
        args << QStringLiteral("-metadata") << it.key() + QLatin1Char('=') + it.value();
    return ffmpeg(args << path) ? path : QString();
}

QVariantMap videoFacts(const QString &file)
{
    const QByteArray json = runTool(QStringLiteral("ffprobe"),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                     QStringLiteral("v:0"), QStringLiteral("-count_packets"),
                                     QStringLiteral("-print_format"), QStringLiteral("json"),
                                     QStringLiteral("-show_streams"), file});
    const QJsonArray streams = QJsonDocument::fromJson(json).object().value(QStringLiteral("streams")).toArray();
    if (streams.isEmpty())
        return {};
    QVariantMap facts = streams.at(0).toObject().toVariantMap();
    facts.insert(QStringLiteral("frames"), facts.value(QStringLiteral("nb_read_packets")).toInt());
    return facts;
}

} // namespace media
