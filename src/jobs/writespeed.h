#pragma once
#include "jobs/job.h"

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

// A speed measured, to a tenth: "15.8x（21.9 MB/秒）"; without a disc's 1x (profile 0)
// only "21.9 MB/秒".
QString measuredSpeedText(quint16 profile, double kBps);
// The speed of a write under way, from its rate of user bytes, in the drive's measure.
QString writingSpeedText(const Progress &progress);

// After a write: how fast the recorder really wrote (its bytes over its writing time)
// and what the drive says it writes at. Empty before anything was written.
std::optional<Outcome::WrittenAt> writtenAt(Recorder &recorder);

// The words for it under a result: "实际写入速度 15.8x（21.9 MB/秒），刻录机报告 16x".
QString writtenAtText(const Outcome::WrittenAt &at);
// The same for an outcome; "" when it wrote no disc.
QString writtenAtText(const Outcome &outcome);

} // namespace jobs
