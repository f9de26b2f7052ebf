#pragma once
#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// The simulated drive's fixed descriptions of itself: mode pages, feature descriptors,
// disc structures and ATIP, as a multi-format DVD/BD recorder reports them. Pure
// functions of the loaded medium, so they are easy to read next to the standard.
namespace simpages {

struct MediumState
{
    quint16 profile = 0;
    quint32 capacity = 0;
    bool formatted = true;
    bool incremental = true;
    bool present = false;
    bool sessionAtOnce = true; // the drive writes CDs disc at once
    bool css = false;          // the disc's copyright information says CSS, as a film's does
};

// Mode page 2Ah (capabilities and mechanical status) with its write speed descriptors.
// underrunFree: the BUF bit, buffer-underrun-free recording.
// Page 2Ah: the write speeds offered for the loaded medium (fastest first, kB/s) as its
// descriptors, and the one selected now.
QByteArray capabilitiesPage(bool trayLocked, bool underrunFree = true, const QVector<quint32> &speeds = {},
                            quint32 current = 0);
// The write speeds a drive of today offers for a medium of this profile, fastest first,
// in kB/s; a CD drive's when nothing is loaded.
QVector<quint32> writeSpeedsFor(quint16 profile);
// Mode page 01h (read/write error recovery).
QByteArray errorRecoveryPage();
// Feature descriptors from `start` on; rt 0: all, 1: current only, 2: just `start`.
QByteArray features(const MediumState &m, int rt, quint16 start);
// READ DISC STRUCTURE format 00h for DVD media (physical format information) and BD
// (disc information); empty when the medium has no such structure.
QByteArray discStructure(const MediumState &m, quint8 format);
// READ TOC format 4 (ATIP) of a blank CD-R/RW.
QByteArray atip(const MediumState &m);
// Where the lead-in of the simulated CD media starts (the ATIP's start time).
qint64 leadInStart();

// Minutes/seconds/frames of an LBA (2 s of lead-in offset) and back.
void toMsf(qint64 lba, quint8 *m, quint8 *s, quint8 *f);

} // namespace simpages
