// dvdbench [--pal] [--wide] [--no-menu] OUTPUT_FOLDER FILE...
// Runs the video DVD job's own conversion and authoring (no disc is written) into
// OUTPUT_FOLDER, which then holds VIDEO_TS, as the page makes it by default: a title
// menu with a still of each file, each file a title (--no-menu: one title of all), the
// subtitles beside each file on it. Then
// plain ffmpeg with the standard DVD arguments on the same files one after another, and
// prints both times and their ratio. The job's fixed one-second pause after converting
// is not counted; the menu's making is (users wait for it).
#include "jobs/videodvdjob.h"
#include "tools/toolrunner.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// ffmpeg as one conversion is usually written for a DVD: the standard's frame, rate and
// colours, 6000k video, 192k AC-3.
QStringList plainArguments(const QString &input, const QString &output, bool pal, bool wide)
{
    const QString frame = pal ? QStringLiteral("720:576") : QStringLiteral("720:480");
    const QString rate = pal ? QStringLiteral("25") : QStringLiteral("30000/1001");
    const QString sar = pal ? (wide ? QStringLiteral("16/11") : QStringLiteral("12/11"))
                            : (wide ? QStringLiteral("40/33") : QStringLiteral("10/11"));
    const QString space = pal ? QStringLiteral("bt470bg") : QStringLiteral("smpte170m");
    return {QStringLiteral("-y"), QStringLiteral("-i"), input, QStringLiteral("-target"),
            pal ? QStringLiteral("pal-dvd") : QStringLiteral("ntsc-dvd"), QStringLiteral("-vf"),
            QStringLiteral("scale=%1,setsar=%2,fps=%3").arg(frame, sar, rate), QStringLiteral("-aspect"),
            wide ? QStringLiteral("16:9") : QStringLiteral("4:3"), QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
            QStringLiteral("-b:v"), QStringLiteral("6000k"), QStringLiteral("-maxrate"), QStringLiteral("8000k"),
            QStringLiteral("-bufsize"), QStringLiteral("1835k"), QStringLiteral("-c:a"), QStringLiteral("ac3"),
            QStringLiteral("-b:a"), QStringLiteral("192k"), QStringLiteral("-ar"), QStringLiteral("48000"),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-colorspace"), space,
            QStringLiteral("-color_primaries"), space, QStringLiteral("-color_trc"),
            pal ? QStringLiteral("gamma28") : space, QStringLiteral("-color_range"), QStringLiteral("tv"), output};
}
} // namespace

int main(int argc, char **argv)
{
    // The menu's pages are drawn with fonts, which need a GUI application; no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool pal = false, wide = false, menu = true;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--pal"))
            pal = true;
        else if (option == QLatin1String("--wide"))
            wide = true;
        else if (option == QLatin1String("--no-menu"))
            menu = false;
        else
            args.clear();
    }
    if (args.size() < 2) {
        fprintf(stderr, "usage: dvdbench [--pal] [--wide] [--no-menu] OUTPUT_FOLDER FILE...\n");
        return 2;
    }
    // The job runs its tools from the program's folder: every path absolute.
    const QString output = QFileInfo(args.takeFirst()).absoluteFilePath();
    for (QString &file : args)
        file = QFileInfo(file).absoluteFilePath();

    jobs::JobObserver quiet;
    jobs::VideoDvdParams params;
    params.standard = pal ? jobs::TvStandard::Pal : jobs::TvStandard::Ntsc;
    params.aspect = wide ? jobs::FrameAspect::Wide : jobs::FrameAspect::Standard;
    params.files = args;
    params.authorInto = output;
    params.menu = menu;
    // The subtitles beside each file, as the page finds them when a file is added.
    for (const QString &file : qAsConst(args))
        params.subtitles << jobs::subtitles::tracksBeside(file);
    jobs::VideoDvdJob job(params);
    QElapsedTimer clock;
    clock.start();
    const jobs::Outcome outcome = job.run(quiet);
    const double jobSeconds = clock.nsecsElapsed() / 1e9 - 1.0;
    if (!outcome.ok()) {
        fprintf(stderr, "dvdbench: the job failed: %s\n", qPrintable(outcome.text));
        return 1;
    }

    QTemporaryDir scratch;
    clock.restart();
    for (int i = 0; i < args.size(); ++i) {
        QProcess ffmpeg;
        ffmpeg.setStandardInputFile(QProcess::nullDevice());
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.setStandardOutputFile(QProcess::nullDevice());
        ffmpeg.start(tools::programPath(QStringLiteral("ffmpeg")),
                     QStringList{QStringLiteral("-v"), QStringLiteral("error")}
                         + plainArguments(args.at(i), scratch.filePath(QStringLiteral("%1.mpg").arg(i)), pal, wide));
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            fprintf(stderr, "dvdbench: plain ffmpeg failed on %s\n", qPrintable(args.at(i)));
            return 1;
        }
    }
    const double plainSeconds = clock.nsecsElapsed() / 1e9;
    printf("job (convert + author) %.2f s   plain ffmpeg one after another %.2f s   job/ffmpeg %.2f\n",
           jobSeconds, plainSeconds, jobSeconds / plainSeconds);
    return 0;
}
