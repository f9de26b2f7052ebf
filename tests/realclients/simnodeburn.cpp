// simnode-burn: our own recorder layer, with the real SG_IO transport, on a device
// node given on the command line. Under the simulated drive's preload library it burns
// the same discs the other programs burn, so the same readers can check them.
//
//   simnode-burn /dev/sr7 data image.iso
//   simnode-burn /dev/sr7 audio [--pause 0|2] [--text ALBUM/ARTIST] a.wav b.wav
//     (CD-TEXT: the album and artist, each track titled by its file's base name)
//   simnode-burn /dev/sr7 erase quick|full
//   simnode-burn /dev/sr7 cue sheet.cue       (a CUE sheet burnt as the data tab burns it)
//   simnode-burn /dev/sr7 save folder [wav]   (the disc saved as the disc copy tab saves it)
//   simnode-burn /dev/sr7 files [--append] [--open] source...
//     (files and folders burnt as the data tab burns them: added to what the disc holds,
//      and the disc left open for more)
#include "audiocd/audiocdengine.h"
#include "drive/drivemodel.h"
#include "drive/recorder.h"
#include "erase/erasedisc.h"
#include "jobs/cdimagejob.h"
#include "jobs/datadiscjob.h"
#include "jobs/savediscjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        fprintf(stderr, "usage: simnode-burn <node> data <image> | audio <wav>... | erase quick|full\n");
        return 2;
    }
    const QString node = args[0];
    Recorder::setPollInterval(5);
    // The discovery lists drives from sysfs; a small tree names the node as an optical
    // drive (SCSI type 5) under the real /dev.
    QTemporaryDir sys;
    const QString name = node.mid(node.lastIndexOf(QLatin1Char('/')) + 1);
    const QString device = sys.filePath(QStringLiteral("devices/simulated/0:0:0:0"));
    QDir().mkpath(device);
    QFile type(device + QStringLiteral("/type"));
    if (!type.open(QIODevice::WriteOnly) || type.write("5\n") != 2)
        return 2;
    type.close();
    QDir().mkpath(sys.filePath(QStringLiteral("class/block/") + name));
    QFile::link(device, sys.filePath(QStringLiteral("class/block/%1/device").arg(name)));
    DriveModel::Seams seams;
    seams.sysfsRoot = sys.path();
    seams.devRoot = node.left(node.lastIndexOf(QLatin1Char('/')));
    DriveModel model(seams);
    DriveModel::setCurrent(&model);
    const DriveRef drive = model.find(node);

    const QString what = args[1];
    bool ok = false;
    if (what == QLatin1String("data")) {
        ResultCode code = Result::Ok;
        if (std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code)) {
            QFile image(args[2]);
            code = image.open(QIODevice::ReadOnly) ? recorder->writeDataImage(image, {}) : Result::ImageUnreadable;
        }
        ok = !Result::failed(code);
        fprintf(stderr, "%s\n", resultText(code).toUtf8().constData());
    } else if (what == QLatin1String("audio")) {
        QStringList wavs = args.mid(2);
        audiocd::DiscOptions options;
        while (wavs.size() >= 2 && wavs.first().startsWith(QLatin1String("--"))) {
            const QString option = wavs.takeFirst(), value = wavs.takeFirst();
            if (option == QLatin1String("--pause")) {
                options.pauseSectors = value.toInt() * 75;
            } else if (option == QLatin1String("--text")) {
                options.text.disc = {value.section(QLatin1Char('/'), 0, 0), value.section(QLatin1Char('/'), 1)};
                for (const QString &wav : wavs)
                    options.text.tracks.append({QFileInfo(wav).completeBaseName(), options.text.disc.performer});
            }
        }
        ok = audiocd::writeAudioTracks(wavs, drive, {}, nullptr, {}, options);
    } else if (what == QLatin1String("cue")) {
        jobs::CdImageParams params;
        params.drive = drive;
        params.cueSheet = args[2];
        jobs::JobObserver quiet;
        const jobs::Outcome outcome = jobs::CdImageJob(params).run(quiet);
        fprintf(stderr, "%s\n", outcome.text.toUtf8().constData());
        ok = outcome.ok();
    } else if (what == QLatin1String("save")) {
        jobs::SaveDiscParams params;
        params.drive = drive;
        params.folder = args[2];
        params.audio = args.value(3) == QLatin1String("wav") ? jobs::AudioImage::WavCue : jobs::AudioImage::BinCue;
        // Where the files went: printed one a line, for the test to read them.
        struct Named : jobs::JobObserver
        {
            void resultAt(const QString &folder, const QStringList &files) override
            {
                for (const QString &file : files)
                    printf("%s/%s\n", folder.toUtf8().constData(), file.toUtf8().constData());
            }
        } named;
        const jobs::Outcome outcome = jobs::SaveDiscJob(params).run(named);
        fprintf(stderr, "%s\n", outcome.text.toUtf8().constData());
        ok = outcome.ok();
    } else if (what == QLatin1String("files")) {
        jobs::DataDiscParams params;
        params.drive = drive;
        QStringList sources = args.mid(2);
        while (!sources.isEmpty() && sources.first().startsWith(QLatin1String("--"))) {
            const QString option = sources.takeFirst();
            params.append = params.append || option == QLatin1String("--append");
            params.closeDisc = params.closeDisc && option != QLatin1String("--open");
        }
        params.sources = sources;
        jobs::JobObserver quiet;
        const jobs::Outcome outcome = jobs::DataDiscJob(params).run(quiet);
        fprintf(stderr, "%s\n", outcome.text.toUtf8().constData());
        ok = outcome.ok();
    } else if (what == QLatin1String("erase")) {
        ok = eraseMedium(drive, args[2] == QLatin1String("full") ? EraseType::Full : EraseType::Quick);
    }
    return ok ? 0 : 1;
}
