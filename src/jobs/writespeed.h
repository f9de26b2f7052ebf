#pragma once
#include <QString>
#include <QVector>

class Recorder;

namespace jobs {

// The write speed a user chose: 0 the drive's fastest, kSafestSpeed the slowest it offers
// for the disc (for old players, car radios, game consoles), else kB/s.
constexpr qint64 kSafestSpeed = -1;

// A speed as users know it: "16x（22.2 MB/秒）", with the medium's 1x.
QString speedText(quint16 profile, quint32 kBps);

// Tells the recorder the speed chosen before it writes. Returns what the user should
// know besides the result: "" when the drive took the speed (or the fastest was asked),
// else that it writes at its nearest.
QString applyWriteSpeed(Recorder &recorder, qint64 choice);

} // namespace jobs
