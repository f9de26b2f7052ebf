// isobench SOURCE_FOLDER OUTPUT.iso
// Builds one image with the code the ISO job runs and prints the elapsed time.
#include "iso/isobuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    const bool ok = buildIsoImage(source, output);
    const double seconds = clock.nsecsElapsed() / 1e9;
    printf("%s %.3f s\n", ok ? "ok" : "failed", seconds);
    return ok ? 0 : 1;
}
