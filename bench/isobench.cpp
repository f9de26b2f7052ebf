// isobench SOURCE_FOLDER OUTPUT.iso
// Builds one image with the code the ISO job runs and prints the elapsed time. Exit
// status: 0 image complete, 1 failed, 2 usage, 3 made but some sources could not be read
// (each is printed on stderr).
#include "iso/isobuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: isobench SOURCE_FOLDER OUTPUT.iso\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    if (!QFileInfo(source).isDir()) {
        fprintf(stderr, "isobench: %s is not a folder\n", argv[1]);
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    IsoReport report;
    const bool ok = buildIsoImage(source, output, {}, &report);
    const QStringList &skipped = report.skipped;
    const double seconds = clock.nsecsElapsed() / 1e9;
    printf("%s %.3f s\n", ok ? "ok" : "failed", seconds);
    for (const QString &path : qAsConst(skipped))
        fprintf(stderr, "isobench: not readable, left out: %s\n", QFile::encodeName(path).constData());
    if (!ok)
        return 1;
    return skipped.isEmpty() ? 0 : 3;
}
