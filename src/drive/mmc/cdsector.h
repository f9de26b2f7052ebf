#pragma once
#include <QByteArray>

// Whole CD-ROM sectors (2352 bytes) as a drive writes them and gives them to READ CD:
// sync, header, the data, and the error detection and correction codes (the CRC and
// Reed-Solomon product code every CD-ROM drive checks; ECMA-130 defines them).
namespace cdsector {

constexpr int kBytes = 2352;

// A Mode 1 sector at lba (its address in the header, counted from LBA -150 as 00:00:00)
// around 2048 bytes of data: EDC over sync, header and data, eight zero bytes, then the
// P and Q parity.
QByteArray mode1(qint64 lba, const QByteArray &data);
// An XA Mode 2 sector at lba around the 2336 bytes after its header: a form 1 sector's
// EDC and parity made here (its address counted as zeros in the parity, so a sector
// moved elsewhere keeps its codes); a form 2 sector as given, its EDC being optional.
QByteArray mode2(qint64 lba, const QByteArray &afterHeader);
// The sync pattern and the header of a sector at lba in the given mode.
QByteArray syncAndHeader(qint64 lba, int mode);

} // namespace cdsector
