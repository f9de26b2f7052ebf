// velmora-simdrive: puts a disc into a simulated drive kept in a folder, shows what is
// on it, or ejects it. Programs reach the drive through libvelmora-simdrive.so:
//
//   velmora-simdrive load /tmp/drive dvd+r
//   LD_PRELOAD=.../libvelmora-simdrive.so VELMORA_SIMDRIVE_DIR=/tmp/drive
//       VELMORA_SIMDRIVE_NODE=/dev/sr7 growisofs -Z /dev/sr7=image.iso
//   velmora-simdrive show /tmp/drive
#include "simdrivestate.h"

#include "drive/mmc/mmc.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
int usage()
{
    fprintf(stderr,
            "usage: velmora-simdrive load <folder> <medium> [--strict]\n"
            "       velmora-simdrive show <folder>\n"
            "       velmora-simdrive eject <folder>\n"
            "       velmora-simdrive dump <folder> <track> <file>\n"
            "       velmora-simdrive settle <folder>         (the kernel's polling after a tray reload: ready)\n"
            "       velmora-simdrive mount|umount <folder>   (the desktop mounted the disc: no exclusive open)\n"
            "       velmora-simdrive unplug|plug <folder>    (unplugged: the next command is lost, later ones find no device)\n"
            "       velmora-simdrive fault <folder> write-error <n> [KK/AA/QQ]   (the nth WRITE from now fails)\n"
            "       velmora-simdrive fault <folder> busy-writes <n>              (n WRITEs answered 02/04/08)\n"
            "       velmora-simdrive pace <folder> <n>       (writes take time: the buffer drains at n times the speed; 0 at once)\n"
            "media: %s\n",
            qPrintable(simdrive::mediumNames().join(QLatin1Char(' '))));
    return 2;
}
} // namespace

// The kernel polls a drive for media changes (and udisks with it) long before a user
// starts a program on a disc just put in, or on one whose tray a burner just reloaded:
// those TEST UNIT READYs take the load's unit attention and wait out the spin-up. A
// program then meets the drive as it would, ready.
static void settle(SimulatedDrive &drive)
{
    for (int poll = 0; poll < 500; ++poll) {
        const ScsiResult r = drive.execute(mmc::testUnitReady());
        if (r.ok() || r.sense.asc == 0x3A) // ready, or no disc to wait for
            break;
        QThread::msleep(10);
    }
}

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 2)
        return usage();
    const QString command = args[0];
    const QString dir = QFileInfo(args[1]).absoluteFilePath();
    QTextStream out(stdout);

    if (command == QLatin1String("load") && args.size() >= 3) {
        const auto medium = simdrive::mediumByName(args[2]);
        if (!medium)
            return usage();
        const bool strict = args.contains(QStringLiteral("--strict"));
        simdrive::withDrive(dir, [&](SimulatedDrive &drive) {
            SimulatedDrive::Quirks quirks = strict ? SimulatedDrive::strictQuirks() : SimulatedDrive::Quirks();
            // A drive that calls a blank CD's next address -150 refuses a write there
            // (libburn moves it to 0; wodim writes where it is told and fails on such a
            // drive too): a property of a few models, not of drives that make programs
            // wait. Our recorder meets it in its own tests.
            quirks.negativeCdNwa = false;
            drive.setQuirks(quirks);
            drive.plugIn(); // a drive a disc is put into is connected
            drive.loadMedium(*medium);
            settle(drive);
            drive.saveState();
            return 0;
        });
        QFile backing(simdrive::backingFile(dir));
        if (!backing.exists() && !backing.open(QIODevice::WriteOnly)) {
            fprintf(stderr, "cannot create %s\n", qPrintable(backing.fileName()));
            return 1;
        }
        out << "loaded " << args[2] << " into " << dir << "\n";
        return 0;
    }
    if (command == QLatin1String("settle")) {
        return simdrive::withDrive(dir, [&](SimulatedDrive &drive) {
            settle(drive);
            return 0;
        });
    }
    if (command == QLatin1String("mount") || command == QLatin1String("umount")) {
        return simdrive::withDrive(dir, [&](SimulatedDrive &drive) {
            drive.setMounted(command == QLatin1String("mount"));
            return 0;
        });
    }
    if (command == QLatin1String("unplug") || command == QLatin1String("plug")) {
        return simdrive::withDrive(dir, [&](SimulatedDrive &drive) {
            if (command == QLatin1String("plug"))
                drive.plugIn();
            else
                drive.unplug();
            return 0;
        });
    }
    if (command == QLatin1String("fault") && args.size() >= 4) {
        bool number = false;
        const int n = args[3].toInt(&number);
        if (!number || n < 0)
            return usage();
        if (args[2] == QLatin1String("write-error")) {
            // The sense as KK/AA/QQ in hex; a medium error (03/0C/00) unless told.
            const QStringList sense = args.value(4, QStringLiteral("03/0C/00")).split(QLatin1Char('/'));
            if (sense.size() != 3)
                return usage();
            return simdrive::withDrive(dir, [&](SimulatedDrive &drive) {
                drive.setWriteFault(n, quint8(sense[0].toUInt(nullptr, 16)), quint8(sense[1].toUInt(nullptr, 16)),
                                    quint8(sense[2].toUInt(nullptr, 16)));
                return 0;
            });
        }
        if (args[2] == QLatin1String("busy-writes"))
            return simdrive::withDrive(dir, [&](SimulatedDrive &drive) {
                drive.setBusyWrites(n);
                return 0;
            });
        return usage();
    }
    if (command == QLatin1String("pace") && args.size() >= 3) {
        bool number = false;
        const int n = args[2].toInt(&number);
        if (!number || n < 0)
            return usage();
        return simdrive::withDrive(dir, [&](SimulatedDrive &drive) {
            drive.setPace(n);
            return 0;
        });
    }
    if (command == QLatin1String("eject")) {
        simdrive::withDrive(dir, [&](SimulatedDrive &drive) {
            drive.loadMedium(SimulatedDrive::Medium::None);
            return 0;
        });
        return 0;
    }
    if (command == QLatin1String("show")) {
        // No program holds the node (see the preload library's users file): the door
        // is unlocked, as the kernel does on the last close.
        const int users = ::open(QFile::encodeName(dir + QStringLiteral("/users")).constData(), O_RDWR | O_CLOEXEC);
        const bool nobody = users < 0 || flock(users, LOCK_EX | LOCK_NB) == 0;
        if (users >= 0)
            ::close(users);
        return simdrive::withDrive(dir, [&](SimulatedDrive &drive) {
            if (nobody)
                drive.lastHostClosed();
            out << "medium: " << mmc::profile::name(drive.profile()) << "\n"
                << "disc status: " << drive.discStatus() << " (0 blank, 1 appendable, 2 complete)\n"
                << "complete for players: " << (drive.discComplete() ? "yes" : "no") << "\n"
                << "tray locked: " << (drive.trayLocked() ? "yes" : "no") << "\n"
                << "mounted: " << (drive.mounted() ? "yes" : "no") << "\n"
                << "unplugged: " << (drive.unplugged() ? "yes" : "no") << "\n";
            if (drive.writeSpeedAsked())
                out << "write speed: asked " << drive.writeSpeedAsked() << " kB/s by "
                    << drive.lastSpeedCommand() << ", writing at " << drive.writeSpeedUsed() << " kB/s\n";
            else
                out << "write speed: the fastest (none asked)\n";
            if (drive.pace() > 0)
                out << "pace: " << drive.pace() << " times the speed, buffer " << drive.bufferLevel() << " of "
                    << SimulatedDrive::kBufferBytes << " bytes, ran empty " << drive.underruns() << " times\n";
            for (const SimulatedDrive::Track &t : drive.tracks())
                out << "track " << t.number << ": session " << t.session << ", start " << t.start
                    << ", " << t.blocks << " blocks of " << t.blockSize << ", "
                    << (t.trackMode == 0 ? "audio" : "data") << (t.closed ? ", closed" : ", open") << "\n";
            return 0;
        });
    }
    if (command == QLatin1String("dump") && args.size() >= 4) {
        return simdrive::withDrive(dir, [&](SimulatedDrive &drive) {
            const int number = args[2].toInt();
            for (const SimulatedDrive::Track &t : drive.tracks()) {
                if (t.number != number)
                    continue;
                QFile::remove(args[3]);
                QFile source(t.file);
                QFile target(args[3]);
                if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
                    return 1;
                target.write(source.read(qint64(t.blocks) * t.blockSize));
                return 0;
            }
            fprintf(stderr, "no track %d\n", number);
            return 1;
        });
    }
    return usage();
}
