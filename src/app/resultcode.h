#pragma once

#include <QString>

// 32-bit result codes of the recorder layer. 0 is success; failures have the top bit
// set. Three families:
//   0xC0AA00nn  the layer's own conditions (no medium, not blank, ...)
//   0xC1KKAAQQ  a drive's CHECK CONDITION: sense key KK, ASC AA, ASCQ QQ
//   0x8007nnnn  an operating-system error number (errno)
using ResultCode = quint32;

namespace Result {
constexpr ResultCode Ok = 0;
constexpr ResultCode NoMedium = 0xC0AA0001;
constexpr ResultCode MediumNotSupported = 0xC0AA0002;
constexpr ResultCode MediumNotBlank = 0xC0AA0003;
constexpr ResultCode NotEnoughSpace = 0xC0AA0004;
constexpr ResultCode RecorderNotFound = 0xC0AA0005;
constexpr ResultCode PermissionDenied = 0xC0AA0006;
constexpr ResultCode DriveNotResponding = 0xC0AA0007;
constexpr ResultCode ImageUnreadable = 0xC0AA0008;
constexpr ResultCode DriveGone = 0xC0AA0009;
constexpr ResultCode Unexpected = 0xC0AA000A;
constexpr ResultCode DriveBusy = 0xC0AA000B;          // mounted, or another program holds it
constexpr ResultCode Cancelled = 0xC0AA000C;          // the user stopped the job
constexpr ResultCode ToolMissing = 0xC0AA000D;        // ffmpeg, dvdauthor... not installed
constexpr ResultCode SourceChanged = 0xC0AA000E;      // a source file changed while it was read
constexpr ResultCode SourceMissing = 0xC0AA000F;      // a source folder is gone
constexpr ResultCode TooManyFolders = 0xC0AA0010;     // more folders than ISO 9660 can number
constexpr ResultCode DiskFull = 0xC0AA0011;           // no room left where output or work goes
constexpr ResultCode DriveInUse = 0xC0AA0012;         // another job of this program holds the recorder
constexpr ResultCode SourceUnreadable = 0xC0AA0013;   // a file to burn has no stream the task can use
constexpr ResultCode CueSheetRefused = 0xC0AA0014;    // the recorder takes no disc-at-once cue sheet of ours
constexpr ResultCode ToolStalled = 0xC0AA0015;        // a tool showed no progress for minutes and was stopped
constexpr ResultCode NameTaken = 0xC0AA0016;          // the folder of the image already has that name
constexpr ResultCode SourceReadFailed = 0xC0AA0017;   // a source file could not be read (failed mount, disk error)
constexpr ResultCode FolderNotWritable = 0xC0AA0018;  // no file can be made in the chosen output folder
constexpr ResultCode NotADiscImage = 0xC0AA0019;      // a file to burn as an image holds no disc's file system
constexpr ResultCode CueSheetUnusable = 0xC0AA001A;   // a CUE sheet names what is not there or cannot be written
constexpr ResultCode NoDiscAtOnce = 0xC0AA001B;       // the recorder cannot write the loaded CD disc at once

inline bool failed(ResultCode code) { return code & 0x80000000u; }
// The drive's sense key 3: the medium could not be read (or written) there.
inline bool isMediumError(ResultCode code) { return (code & 0xFF0F0000u) == 0xC1030000u; }
[[nodiscard]] ResultCode fromErrno(int error);
// Why a file could not be made or written in a folder the user chose: DiskFull,
// FolderNotWritable (no permission, a read-only place, not a folder), else fromErrno.
[[nodiscard]] ResultCode fromOutputErrno(int error);
} // namespace Result

// What a result code means, from one table: the short words a log line or a detail uses
// ("刻录机已断开"), and the plain reason with what to do that a failed job shows under its
// outcome. A drive's sense reads as its words with the sense bytes, an errno as the
// system's text; a code nobody knows as "Unknown error 0x..." ("IDispatch error #n" for
// 0x80040201..0x8004FFFF, as logs from the first release read).
QString resultText(ResultCode code);
QString resultAdvice(ResultCode code);
