// isobench [--fs iso9660|joliet|udf] SOURCE_FOLDER OUTPUT.iso
// Builds one image with the code the ISO job runs (the file-system choice as the ISO
// page gives it: iso9660 and joliet make ISO 9660 + Joliet + Rock Ridge, udf adds the
// UDF bridge) and prints the elapsed time.
// Exit status: 0 image complete, 1 failed, 2 usage, 3 made but some sources could not
// be read (each is printed on stderr).
#include "iso/isobuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int fileSystem = 0;
    if (args.size() == 4 && args.first() == QLatin1String("--fs")) {
        const QStringList known{QStringLiteral("iso9660"), QStringLiteral("joliet"), QStringLiteral("udf")};
        fileSystem = known.indexOf(args.at(1));
        if (fileSystem < 0) {
            fprintf(stderr, "isobench: --fs takes iso9660, joliet or udf\n");
            return 2;
        }
        args = args.mid(2);
    }
    if (args.size() != 2) {
        fprintf(stderr, "usage: isobench [--fs iso9660|joliet|udf] SOURCE_FOLDER OUTPUT.iso\n");
        return 2;
    }
    const QString source = args.at(0);
    const QString output = args.at(1);
    if (!QFileInfo(source).isDir()) {
        fprintf(stderr, "isobench: %s is not a folder\n", qPrintable(source));
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    IsoReport report;
    const bool ok = buildIsoImage(source, output, {}, &report, {}, DiscFileSystem(fileSystem));
    const double seconds = clock.nsecsElapsed() / 1e9;
    printf("%s %.3f s\n", ok ? "ok" : "failed", seconds);
    for (const LeftOut &entry : qAsConst(report.leftOut))
        fprintf(stderr, "isobench: left out (%d): %s\n", int(entry.why), QFile::encodeName(entry.path).constData());
    if (!ok)
        return 1;
    // Hidden entries and links are left out by choice; an unreadable file is a failure.
    for (const LeftOut &entry : qAsConst(report.leftOut))
        if (entry.why == LeftOutReason::Unreadable)
            return 3;
    return 0;
}
